// Lists what the picture decoder refuses among the pictures of some folders, and why: what got no
// data when cut, else what its reader said. Each file the client's header reader takes for a
// picture is decoded as the decoder decodes it, whole and as a gallery tile. What no header reader
// takes is counted apart; the client never decodes it.

#include "decoder/PictureDecode.h"
#include "picture/ImageAllocationLimit.h"
#include "picture/PictureHeader.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QTextStream>

#include <cstdio>

using namespace skyvane;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The decoder's own limit: a picture the client shows is never called undecodable here.
    applyImageAllocationLimit();
    QStringList folders = app.arguments().mid(1);
    if (folders.isEmpty()) {
        std::fprintf(stderr, "usage: picture-verdicts FOLDER...\n");
        return 2;
    }
    // A gallery tile: a JPEG is then reduced by libjpeg as it decodes.
    constexpr int kTileLimit = 256;
    QTextStream out(stdout);
    int pictures = 0;
    int cut = 0;
    int undecodable = 0;
    int others = 0;
    for (const QString& folder : folders) {
        QDirIterator files(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            const std::optional<PictureHeader> header = readPictureHeader(bytes);
            if (!header) {
                ++others;
                continue;
            }
            ++pictures;
            const decoder::Decoded whole = decoder::decodePicture(bytes, header->format, 0, true, false);
            const decoder::Decoded tile =
                decoder::decodePicture(bytes, header->format, kTileLimit, true, true);
            const decoder::Decoded& refused = whole.image.isNull() ? whole : tile;
            if (!whole.image.isNull() && !tile.image.isNull())
                continue;
            if (refused.cut) {
                ++cut;
                out << "cut\t" << header->format << '\t' << path << '\t' << refused.reason << '\n';
            } else {
                ++undecodable;
                out << "undecodable\t" << header->format << '\t' << path << '\t' << refused.reason << '\n';
            }
            out.flush();
        }
    }
    out << "pictures " << pictures << ", refused " << cut + undecodable << " (" << cut << " cut, "
        << undecodable << " undecodable); " << others << " other files\n";
    return 0;
}
