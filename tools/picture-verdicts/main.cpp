// Lists what the client refuses among the pictures of some folders, and why. Each file the client's
// header reader takes for a picture is judged as the client's queue judges a server's picture: by
// the queue's own size checks, then decoded in its decoder processes, whole and as a gallery tile.
// What the queue refuses is explained by its size check, by the memory any one decode is given, or
// by what got no data when cut, else what the picture's reader said. What no header reader takes is
// counted apart; the client never decodes it.

#include "decoder/PictureDecode.h"
#include "picture/BoundedImageDecode.h"
#include "picture/DecodeBudgets.h"
#include "picture/DecoderProcess.h"
#include "picture/ImageAllocationLimit.h"
#include "picture/PictureHeader.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

using namespace skyvane;

namespace {

// The sizes a server's picture is decoded at: a photo at actual pixels, and a gallery tile (a JPEG
// is then reduced by libjpeg as it decodes).
constexpr int kWholeLimit = kLargestDecodedImageSide;
constexpr int kTileLimit = 256;

bool shows(const QByteArray& bytes, int limit) {
    QFuture<DecodedPicture> decoding = queueServerPicture(bytes, limit);
    decoding.waitForFinished();
    return decoding.resultCount() > 0 && !decoding.result().image.isNull();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The decoder's own limit, for the reasons read in this process: a picture the client shows is
    // never called undecodable here.
    applyImageAllocationLimit();
    QStringList folders = app.arguments().mid(1);
    if (folders.isEmpty()) {
        std::fprintf(stderr, "usage: picture-verdicts FOLDER...\n");
        return 2;
    }
    // The build's decoder, unless the modules' folder is named.
    if (!std::getenv("SKYVANE_MODULE_DIR"))
        setDecoderProgram(QStringLiteral(SKYVANE_DECODER_PROGRAM));
    QTextStream out(stdout);
    int pictures = 0;
    int cut = 0;
    int undecodable = 0;
    int tooLarge = 0;
    int others = 0;
    const auto say = [&](const char* verdict, const QByteArray& format, const QString& path,
                         const QString& reason) {
        out << verdict << '\t' << format << '\t' << path << '\t' << reason << '\n';
        out.flush();
    };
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
            if (const ServerPictureSizing sizing = sizeServerPicture(bytes, kTileLimit);
                !sizing.refused.isEmpty()) {
                ++tooLarge;
                say("too-large", header->format, path, sizing.refused);
                continue;
            }
            const bool whole = shows(bytes, kWholeLimit);
            if (whole && shows(bytes, kTileLimit))
                continue;
            const int limit = whole ? kTileLimit : kWholeLimit;
            const ServerPictureSizing sizing = sizeServerPicture(bytes, limit);
            if (sizing.fullMemoryBytes > largestServerDecodeBytes()) {
                ++tooLarge;
                say("too-large", header->format, path,
                    QStringLiteral(
                        "not decoded within the %1 MiB any one decode is given, where its size asks for "
                        "%2 MiB")
                        .arg(largestServerDecodeBytes() >> 20)
                        .arg(sizing.fullMemoryBytes >> 20));
                continue;
            }
            // Why, as the decoder's reader says it; the decoder itself ends a decode that passes its
            // limits, which this process does not keep.
            const decoder::Decoded refused =
                decoder::decodePicture(bytes, header->format, whole ? kTileLimit : 0, true, whole);
            if (refused.cut) {
                ++cut;
                say("cut", header->format, path, refused.reason);
            } else {
                ++undecodable;
                say("undecodable", header->format, path,
                    refused.image.isNull()
                        ? refused.reason
                        : QStringLiteral("not decoded within the processor time or memory of "
                                         "its decode"));
            }
        }
    }
    out << "pictures " << pictures << ", refused " << cut + undecodable + tooLarge << " (" << cut << " cut, "
        << undecodable << " undecodable, " << tooLarge << " too large); " << others << " other files\n";
    return 0;
}
