// Compares what two decoder programs make of every picture of some folders, through the client's
// own picture path (the server's pictures' queue and budgets): each picture as a gallery tile (256)
// and at full size. Lists every picture whose pixels move by more than 2 levels, or that one decodes
// and the other does not, and counts them by what the file stores, beside how many pictures of each
// kind the folders hold:
//   decoder-compare [--jobs N] DECODER_BEFORE DECODER_AFTER FOLDER...
// What the file stores is read from its own bytes, not from what a reader makes of it: a PNG's
// colour type and depth (a palette's greys or colours, alpha by tRNS), a JPEG's components, a TIFF's
// photometric tag and extra samples, a WebP's kind and alpha, and each one's colour profile (the
// profile's own colour space) or, for a PNG, its sRGB or gAMA chunk.

#include "decoder/ColourProfile.h"
#include "picture/BoundedImageDecode.h"
#include "picture/DecoderProcess.h"
#include "picture/PictureDecoder.h"
#include "picture/PictureHeader.h"

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace skyvane;

namespace {

// How far a value may move before the picture is listed.
constexpr int kLevels = 2;
// Passed to decodeBoundedImage in the same place as a picture's longer side for the full-size
// decode.
constexpr int kTileLimit = 256;
// The pixels held at once of one decoder's full-size decodes, before the other's are made.
constexpr qint64 kBatchPixels = 96LL << 20;

// An offset past the end gives 0 instead of an outside read, so the parsers below can follow
// offsets from a truncated file. With 8 bytes, a read at 4 works and a read at 5 returns 0, as 5 +
// 4 is more than 8.
quint32 be32(const QByteArray& bytes, qsizetype at) {
    return at >= 0 && at + 4 <= bytes.size() ? qFromBigEndian<quint32>(bytes.constData() + at) : 0;
}
quint32 be16(const QByteArray& bytes, qsizetype at) {
    return at >= 0 && at + 2 <= bytes.size() ? qFromBigEndian<quint16>(bytes.constData() + at) : 0;
}
quint32 le32(const QByteArray& bytes, qsizetype at) {
    return at >= 0 && at + 4 <= bytes.size() ? qFromLittleEndian<quint32>(bytes.constData() + at) : 0;
}
quint32 u8(const QByteArray& bytes, qsizetype at) {
    return at >= 0 && at < bytes.size() ? quint8(bytes.at(at)) : 0;
}

// The data colour space a profile's header names ("RGB", "GRAY", "CMYK", …), or "unreadable".
QString profileSpace(const QByteArray& profile) {
    // An ICC header is 128 bytes long with the signature "acsp" at byte 36. The colour space at
    // byte 16 is padded to four characters, so "RGB " is trimmed to "RGB".
    if (profile.size() < 128 || profile.mid(36, 4) != "acsp")
        return QStringLiteral("unreadable");
    return QString::fromLatin1(profile.mid(16, 4)).trimmed();
}

// A PNG, WebP or TIFF's profile as the client's header reader finds it, and its colour space.
QString storedProfileSpace(const QByteArray& bytes) {
    const StoredColourProfile stored = storedColourProfile(bytes);
    // An empty string means that no profile is carried, which the TIFF and WebP callers print as
    // untagged. A carried profile that cannot be understood gives "unreadable" instead.
    if (!stored.carried)
        return {};
    return profileSpace(
        decoder::inflatedProfile(QByteArrayView(bytes).sliced(stored.at, stored.length), stored.deflated));
}

QString pngKind(const QByteArray& bytes) {
    // IHDR is the first chunk, so its fields have fixed places: 8 bytes of signature, 8 of chunk
    // length and name, then 4 each for width and height put the depth at 24 and the colour type at
    // 25.
    const quint32 depth = u8(bytes, 24);
    const quint32 type = u8(bytes, 25);
    QString kind = QStringLiteral("PNG type %1, %2-bit").arg(type).arg(depth);
    bool transparency = false;
    // Holds until one entry has unequal red, green and blue; a single coloured entry makes it a
    // palette of colours.
    bool greyPalette = true;
    QString tag = QStringLiteral("untagged");
    for (qsizetype at = 8; at + 8 <= bytes.size();) {
        const qsizetype length = be32(bytes, at);
        const QByteArray chunk = bytes.mid(at + 4, 4);
        // Entries are three bytes each. The walk stops at the chunk's stated length or at the end
        // of the file, whichever comes first, as a damaged length may reach past the file.
        if (chunk == "PLTE")
            for (qsizetype entry = at + 8; entry + 3 <= at + 8 + length && entry + 3 <= bytes.size();
                 entry += 3)
                greyPalette = greyPalette && u8(bytes, entry) == u8(bytes, entry + 1) &&
                              u8(bytes, entry) == u8(bytes, entry + 2);
        if (chunk == "tRNS")
            transparency = true;
        // libpng takes the first of an sRGB and an iCCP; a gAMA speaks only when neither does.
        if (chunk == "sRGB" && !tag.startsWith(QLatin1String("iCCP")) &&
            !tag.startsWith(QLatin1String("sRGB")))
            tag = QStringLiteral("sRGB");
        if (chunk == "iCCP" && tag != QLatin1String("sRGB"))
            tag = QStringLiteral("iCCP ") + storedProfileSpace(bytes);
        // A gAMA only fills an empty place, and a later sRGB or iCCP still replaces it, so the
        // order of the chunks does not matter here.
        if (chunk == "gAMA" && tag == QLatin1String("untagged"))
            tag = QStringLiteral("gAMA");
        // Palette, transparency and colour chunks all have to stand before the image data, so
        // nothing after the first IDAT is needed.
        if (chunk == "IDAT" || chunk == "IEND")
            break;
        // The 12 bytes are length, name and checksum, which the stated length leaves out: IHDR at
        // 8 with length 13 leads to 8 + 12 + 13 = 33. Even an empty chunk moves the walk on.
        at += 12 + length;
    }
    if (type == 3)
        kind += greyPalette ? QStringLiteral(", palette of greys") : QStringLiteral(", palette of colours");
    // Types 4 and 6 have an alpha channel of their own; the other types get transparency from a
    // tRNS chunk.
    if (type == 4 || type == 6 || transparency)
        kind += QStringLiteral(", alpha");
    return kind + QStringLiteral(", ") + tag;
}

// Walks the segments after the two-byte start marker until a frame header gives the component
// count or the scan begins. If neither a frame header nor a count is found, the kind reads "0
// components".
QString jpegKind(const QByteArray& bytes) {
    int components = 0;
    QString tag = QStringLiteral("untagged");
    for (qsizetype at = 2; at + 4 <= bytes.size() && components == 0;) {
        // Not at a marker: steps on a byte at a time until the next 0xFF.
        if (u8(bytes, at) != 0xFF) {
            ++at;
            continue;
        }
        const quint32 marker = u8(bytes, at + 1);
        // These have no length field to skip by. A second 0xFF is padding, so only one byte is
        // passed and the next may be the real marker; 0x01 and the restart markers are two bytes
        // on their own.
        if (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        const qsizetype length = be16(bytes, at + 2);
        // A profile may be split over several segments. Only the one numbered 1 is read, since the
        // profile starts at byte 18 of it and its first 128 bytes hold all that profileSpace looks
        // at. The 12 compared bytes include the name's closing zero.
        if (marker == 0xE2 && bytes.mid(at + 4, 12) == QByteArray("ICC_PROFILE", 12) &&
            u8(bytes, at + 16) == 1 && tag == QLatin1String("untagged"))
            tag = QStringLiteral("ICC ") + profileSpace(bytes.mid(at + 18, 128));
        // The frame headers are 0xC0 to 0xCF without 0xC4, 0xC8 and 0xCC, which mean other things.
        // The count follows marker (2), length (2), precision (1), height (2) and width (2), hence
        // byte 9.
        if ((marker >= 0xC0 && marker <= 0xC3) || (marker >= 0xC5 && marker <= 0xCB && marker != 0xC8) ||
            (marker >= 0xCD && marker <= 0xCF))
            components = int(u8(bytes, at + 9));
        if (marker == 0xDA)
            break;
        // The length counts its own two bytes but not the marker's: a segment of length 16 takes
        // 18 bytes.
        at += 2 + length;
    }
    const QString stored = components == 1   ? QStringLiteral("grey")
                           : components == 3 ? QStringLiteral("colour")
                           : components == 4 ? QStringLiteral("CMYK")
                                             : QStringLiteral("%1 components").arg(components);
    return QStringLiteral("JPEG %1, %2").arg(stored, tag);
}

// Reads only the first image directory, in the byte order the file's first two letters give: "II"
// for little-endian, otherwise big-endian.
QString tiffKind(const QByteArray& bytes) {
    const bool little = bytes.startsWith("II");
    const auto u16 = [&](qsizetype at) {
        return little ? (at + 2 <= bytes.size() ? qFromLittleEndian<quint16>(bytes.constData() + at) : 0u)
                      : be16(bytes, at);
    };
    const auto u32 = [&](qsizetype at) { return little ? le32(bytes, at) : be32(bytes, at); };
    const qsizetype directory = u32(4);
    // 99 is this tool's own mark for a missing tag and has its own text in the table below.
    // Samples and bits start at 1, the values TIFF assumes when their tags are absent.
    quint32 photometric = 99;
    quint32 samples = 1;
    quint32 extra = 0;
    quint32 bits = 1;
    // A directory is a two-byte count followed by 12-byte entries: tag at 0, type at 2, number of
    // values at 4, value or offset at 8. The second condition stops the walk when the count
    // promises more entries than the file holds.
    for (quint32 i = 0; i < u16(directory) && directory + 2 + 12 * (i + 1) <= bytes.size(); ++i) {
        const qsizetype entry = directory + 2 + 12 * i;
        const quint32 tag = u16(entry);
        if (tag == 262)
            photometric = u16(entry + 8);
        if (tag == 277)
            samples = u16(entry + 8);
        // Takes the number of values, not a value: how many extra samples there are, whatever they
        // mean.
        if (tag == 338)
            extra = u32(entry + 4);
        // A single depth sits in the entry itself. Three depths, as for RGB, do not fit in its
        // four bytes, so the field holds an offset and the first depth found there stands for all
        // samples.
        if (tag == 258)
            bits = u32(entry + 4) == 1 ? u16(entry + 8) : u16(qsizetype(u32(entry + 8)));
    }
    static const QMap<quint32, QString> kPhotometric{{0, QStringLiteral("grey, white is zero")},
                                                     {1, QStringLiteral("grey")},
                                                     {2, QStringLiteral("RGB")},
                                                     {3, QStringLiteral("palette")},
                                                     {5, QStringLiteral("inks")},
                                                     {6, QStringLiteral("YCbCr")},
                                                     {8, QStringLiteral("CIE Lab")},
                                                     {99, QStringLiteral("no photometric")}};
    // A photometric value without a name in the table is printed as its number, so unusual files
    // still form a group of their own.
    const QString space = storedProfileSpace(bytes);
    return QStringLiteral("TIFF %1, %2 samples of %3 bits%4, %5")
        .arg(kPhotometric.value(photometric, QString::number(photometric)))
        .arg(samples)
        .arg(bits)
        .arg(extra > 0 ? QStringLiteral(", extra samples") : QString())
        .arg(space.isEmpty() ? QStringLiteral("untagged") : QStringLiteral("ICC ") + space);
}

QString webpKind(const QByteArray& bytes) {
    // The first chunk's name follows "RIFF", the size and "WEBP", four bytes each. For VP8X the
    // flags are at byte 20, after the chunk's name and length, and 0x10 is the alpha flag.
    const QByteArray chunk = bytes.mid(12, 4);
    QString kind = chunk == "VP8L"   ? QStringLiteral("WebP lossless")
                   : chunk == "VP8X" ? QStringLiteral("WebP extended")
                                     : QStringLiteral("WebP lossy");
    if (chunk == "VP8X" && (u8(bytes, 20) & 0x10))
        kind += QStringLiteral(", alpha");
    const QString space = storedProfileSpace(bytes);
    return kind + QStringLiteral(", ") +
           (space.isEmpty() ? QStringLiteral("untagged") : QStringLiteral("ICC ") + space);
}

// What the file stores, as the comparison groups it.
QString storedKind(const QByteArray& bytes, const QByteArray& format) {
    // The returned text is the key of the groups in main, so any change in wording splits or
    // merges rows of the summary.
    if (format == "png")
        return pngKind(bytes);
    if (format == "jpeg")
        return jpegKind(bytes);
    if (format == "tiff")
        return tiffKind(bytes);
    if (format == "webp")
        return webpKind(bytes);
    return QString::fromLatin1(format).toUpper();
}

// Holds no file bytes: decoded() reads the file again, so memory does not grow with the contents
// of the folders.
struct Picture {
    QString path;
    QString kind;
    QSize size;
};

struct Decodes {
    QImage tile;
    QImage whole;
    bool tileUnread = false;
    bool wholeUnread = false;
};

// A file that cannot be opened gives the same empty bytes as an empty file.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs on the pool's threads, once per picture for each decoder program. The program is not an
// argument: main sets it before the batch starts.
Decodes decoded(const Picture& picture) {
    const QByteArray bytes = bytesOf(picture.path);
    Decodes decodes;
    decodes.tile = decodeBoundedImage(bytes, kTileLimit);
    // Taken before the full-size decode, because the report speaks of the last decode only.
    decodes.tileUnread = lastDecodeReport().profileUnread;
    // With the longer side as the limit nothing has to be reduced: a 4000x3000 picture is decoded
    // with 4000.
    decodes.whole = decodeBoundedImage(bytes, std::max(picture.size.width(), picture.size.height()));
    decodes.wholeUnread = lastDecodeReport().profileUnread;
    return decodes;
}

// How two decodes of a picture differ: "" when within kLevels.
struct Difference {
    QString said;
    // The largest move of a channel, 0 to 255. A decode on one side only or a change of size gets
    // 256, which ranks above any difference of pixels.
    int levels = 0;
};

QString valuesAt(const QImage& image, int x, int y) {
    const QRgb pixel = image.pixel(x, y);
    return QStringLiteral("(%1,%2,%3,%4)")
        .arg(qRed(pixel))
        .arg(qGreen(pixel))
        .arg(qBlue(pixel))
        .arg(qAlpha(pixel));
}

Difference difference(const QImage& before, const QImage& after) {
    if (before.isNull() && after.isNull())
        return {};
    if (before.isNull() != after.isNull())
        return {before.isNull() ? QStringLiteral("decodes after only")
                                : QStringLiteral("decodes before only"),
                256};
    // Has to be settled before the pixels are compared, as the loop below uses the first image's
    // width and height for both.
    if (before.size() != after.size())
        return {QStringLiteral("size %1x%2, then %3x%4")
                    .arg(before.width())
                    .arg(before.height())
                    .arg(after.width())
                    .arg(after.height()),
                256};
    // Premultiplied: what a transparent pixel's colour was does not show.
    const QImage a = before.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = after.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int most = 0;
    int mostX = 0;
    int mostY = 0;
    qint64 moved = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* lineA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lineB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (lineA[x] == lineB[x])
                continue;
            // A pixel's move is that of its worst channel, alpha included: (10,20,30,255) against
            // (12,20,25,255) moves by 2, 0, 5 and 0, so by 5, and counts as past kLevels.
            const int levels = std::max(
                {std::abs(qRed(lineA[x]) - qRed(lineB[x])), std::abs(qGreen(lineA[x]) - qGreen(lineB[x])),
                 std::abs(qBlue(lineA[x]) - qBlue(lineB[x])), std::abs(qAlpha(lineA[x]) - qAlpha(lineB[x]))});
            moved += levels > kLevels;
            // Strictly greater, so among equal moves the first in reading order is the one
            // reported.
            if (levels > most) {
                most = levels;
                mostX = x;
                mostY = y;
            }
        }
    }
    if (most <= kLevels)
        return {QString(), most};
    // The values are printed without premultiplying, so at partly transparent pixels they can lie
    // further apart than the level beside them, which was measured on premultiplied values.
    const QImage shownA = before.convertToFormat(QImage::Format_ARGB32);
    const QImage shownB = after.convertToFormat(QImage::Format_ARGB32);
    return {QStringLiteral("%1 levels at %2,%3: %4, then %5; %6 of %7 pixels past %8")
                .arg(most)
                .arg(mostX)
                .arg(mostY)
                .arg(valuesAt(shownA, mostX, mostY), valuesAt(shownB, mostX, mostY))
                .arg(moved)
                .arg(qint64(a.width()) * a.height())
                .arg(kLevels),
            most};
}

// The totals of one stored kind. The moved and unread fields count pictures, not pixels, and the
// tile and the full size are counted apart only for moves.
struct Group {
    int pictures = 0;
    int tilesMoved = 0;
    int wholesMoved = 0;
    int mostLevels = 0;
    int unreadBefore = 0;
    int unreadAfter = 0;
};

} // namespace

int main(int argc, char** argv) {
    // Has to be set before the application object is built, which picks the platform then. A
    // platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int jobs = 1;
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("--jobs")) {
        // Text that is not a number converts to 0, so "--jobs x", "--jobs 0" and negative counts
        // all run one job.
        jobs = std::max(1, arguments.at(1).toInt());
        arguments = arguments.mid(2);
    }
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: decoder-compare [--jobs N] DECODER_BEFORE DECODER_AFTER FOLDER...\n");
        return 2;
    }
    const QString before = arguments.at(0);
    const QString after = arguments.at(1);
    std::vector<Picture> pictures;
    int others = 0;
    for (const QString& folder : arguments.mid(2)) {
        QDirIterator files(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QByteArray bytes = bytesOf(path);
            const std::optional<PictureHeader> header = readPictureHeader(bytes);
            // Multiplied in 64 bits, since a header may claim 50000x50000, or 2,500,000,000
            // pixels, which a 32-bit int cannot hold. Pictures above the limit are counted with
            // the other files and never decoded.
            if (!header || qint64(header->size.width()) * header->size.height() > kMostDecodedPixels) {
                ++others;
                continue;
            }
            pictures.push_back({path, storedKind(bytes, header->format), header->size});
        }
    }
    // Directory iteration has no fixed order; sorting by path keeps the batches and the listing
    // the same from run to run.
    std::sort(pictures.begin(), pictures.end(),
              [](const Picture& a, const Picture& b) { return a.path < b.path; });
    std::map<QString, Group> groups;
    // Counted before any decode, so a kind in which nothing moves still has its row in the
    // summary.
    for (const Picture& picture : pictures)
        ++groups[picture.kind].pictures;
    std::printf("%zu pictures (%d other files); before %s, after %s\n", pictures.size(), others,
                qPrintable(before), qPrintable(after));
    // The decodes wait on threads of their own, never on the shared pool's.
    QThreadPool threads;
    threads.setMaxThreadCount(jobs);
    for (size_t first = 0; first < pictures.size();) {
        size_t end = first;
        // The first picture is always taken, however large, or the outer loop would never advance.
        // The sum is tested before each addition, so the last picture may pass the limit: of
        // pictures of 40,000,000 pixels, three go into a batch limited to 100,663,296.
        for (qint64 pixels = 0; end < pictures.size() && (end == first || pixels < kBatchPixels); ++end)
            pixels += qint64(pictures[end].size.width()) * pictures[end].size.height();
        const QList<Picture> batch(pictures.begin() + long(first), pictures.begin() + long(end));
        // The decoder program is one setting for all threads. It is changed only here and after
        // the first map, both times when blockingMapped has returned and no decode of this tool is
        // running.
        setDecoderProgram(before);
        const QList<Decodes> a = QtConcurrent::blockingMapped<QList<Decodes>>(&threads, batch, decoded);
        setDecoderProgram(after);
        // Both result lists keep the order of the batch, so index i is the same picture in batch,
        // a and b.
        const QList<Decodes> b = QtConcurrent::blockingMapped<QList<Decodes>>(&threads, batch, decoded);
        for (qsizetype i = 0; i < batch.size(); ++i) {
            Group& group = groups[batch[i].kind];
            // Adds at most one per picture, even when both of its decodes left the profile unread.
            group.unreadBefore += a.at(i).tileUnread || a.at(i).wholeUnread;
            group.unreadAfter += b.at(i).tileUnread || b.at(i).wholeUnread;
            const Difference tile = difference(a.at(i).tile, b.at(i).tile);
            const Difference whole = difference(a.at(i).whole, b.at(i).whole);
            group.tilesMoved += !tile.said.isEmpty();
            group.wholesMoved += !whole.said.isEmpty();
            for (const auto& [size, moved] : {std::pair{"256", tile}, std::pair{"full", whole}}) {
                if (moved.said.isEmpty())
                    continue;
                // Reached only by listed differences, so a kind whose pixels move by 2 at most
                // shows 0 here.
                group.mostLevels = std::max(group.mostLevels, moved.levels);
                std::printf("moved\t%s\t%s\t%s\t%s\n", qPrintable(batch[i].kind), size,
                            qPrintable(batch[i].path), qPrintable(moved.said));
            }
        }
        // Shows each batch's lines as soon as it is done, even when the output goes to a file or a
        // pipe.
        std::fflush(stdout);
        first = end;
    }
    std::printf("\nwhat the file stores\tpictures\tmoved at 256\tmoved at full size\tmost levels\t"
                "profile unread before\tafter\n");
    int moved = 0;
    for (const auto& [kind, group] : groups) {
        std::printf("%s\t%d\t%d\t%d\t%d\t%d\t%d\n", qPrintable(kind), group.pictures, group.tilesMoved,
                    group.wholesMoved, group.mostLevels, group.unreadBefore, group.unreadAfter);
        // The sum is taken before the comparison, so a kind adds one, whether its tiles, its full
        // sizes or both moved.
        moved += group.tilesMoved + group.wholesMoved > 0;
    }
    std::printf("pictures %zu, kinds %zu, kinds that moved %d\n", pictures.size(), groups.size(), moved);
    // Differences do not change the exit status; only the printed lines tell of them.
    return 0;
}
