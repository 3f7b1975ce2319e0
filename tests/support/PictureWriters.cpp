/*
 * Makes a synthetic picture and encodes pictures with encoders of several origins: Qt's image
 * plugins, libjpeg called directly, command-line tools, and a PNG put together chunk by chunk. Two
 * helpers carry most of it: one runs QImageWriter into memory, the other runs a program in a
 * temporary folder and reads back the file it leaves. Tool inputs are first encoded by Qt, so
 * those paths need both the Qt plugin and the program. A failed write or run comes back as an
 * empty QByteArray, not as an exception, so callers have to check for it.
 */
#include "support/PictureWriters.h"

#include "support/PictureFixtures.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace skyvane::test {

// Mixes ramps, hard-edged blocks and noise, all computed from x and y, so the same size and format
// give the same pixels on every run. Formats without a case of their own are written as QRgb and
// so must take 32 bits a pixel; a narrower one would be written past its rows. An empty size skips
// the loops, and with them the divisions by width and height.
QImage photoLike(QSize size, QImage::Format format) {
    QImage image(size, format);
    const int width = size.width();
    const int height = size.height();
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        const quint32 yRamp = quint32(y) * 160 / quint32(height);
        for (int x = 0; x < width; ++x) {
            // An integer hash of the position stands in for a random generator: its low four bits
            // give grain from -8 to 7, its top eight fill in the 16-bit samples.
            quint32 h = quint32(x) * 0x9E3779B1u ^ quint32(y) * 0x85EBCA77u;
            h ^= h >> 15;
            h *= 0x2C1B3C6Du;
            h ^= h >> 12;
            const int grain = int(h & 15) - 8;
            // Blocks of 37 x 23 pixels step through 0, 18, 36 and 54 along x and y: at (40, 30)
            // both quotients are 1, which gives 36.
            const int edge = ((x / 37 + y / 23) & 3) * 18;
            const int r = std::clamp(int(quint32(x) * 200 / quint32(width)) + edge + grain, 0, 255);
            const int g = std::clamp(int(yRamp) + 60 - edge / 2 + grain, 0, 255);
            const int b = std::clamp(int((x ^ y) & 63) + 120 + grain, 0, 255);
            // Falls from 255 at the top left towards the bottom right but not below 56, so no
            // pixel is fully transparent and loses its colour.
            const int a = std::clamp(255 - int(quint32(x + y) * 200 / quint32(width + height)), 0, 255);
            // Multiplying by 257 repeats the byte (100 becomes 0x6464); the XOR then changes only
            // the low byte. The samples thus use all 16 bits while the high byte stays the 8-bit
            // value.
            const auto deepen = [&](int v) { return quint16(v * 257 ^ int(h >> 24)); };
            switch (format) {
            case QImage::Format_Grayscale8:
                row[x] = uchar((r + g + b) / 3);
                break;
            case QImage::Format_Grayscale16:
                reinterpret_cast<quint16*>(row)[x] = deepen((r + g + b) / 3);
                break;
            case QImage::Format_RGBX64:
            case QImage::Format_RGBA64:
                reinterpret_cast<QRgba64*>(row)[x] =
                    QRgba64::fromRgba64(deepen(r), deepen(g), deepen(b),
                                        format == QImage::Format_RGBA64 ? quint16(a * 257) : 65535);
                break;
            case QImage::Format_ARGB32:
                reinterpret_cast<QRgb*>(row)[x] = qRgba(r, g, b, a);
                break;
            default:
                reinterpret_cast<QRgb*>(row)[x] = qRgb(r, g, b);
            }
        }
    }
    return image;
}

// `configure` may be empty; otherwise it runs before the write, as the place to set quality or
// compression.
QByteArray qtWritten(const QImage& image, const char* format,
                     const std::function<void(QImageWriter&)>& configure) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (configure)
        configure(writer);
    return writer.write(image) ? bytes : QByteArray();
}

// Inputs are written under bare names into a fresh folder that is also the tool's working
// directory, so `arguments` and `output` can use the same names. The folder and all in it go when
// the function returns.
QByteArray toolWritten(const QString& program, const QStringList& arguments,
                       const QList<QPair<QString, QByteArray>>& inputs, const QString& output) {
    QTemporaryDir folder;
    for (const auto& [name, bytes] : inputs) {
        QFile file(folder.filePath(name));
        // The file closes at the end of each turn, which flushes it before the tool starts.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
    }
    QProcess tool;
    tool.setWorkingDirectory(folder.path());
    // One thread, so that what a writer costs is what one core of a busy machine gives it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(program, arguments);
    // Also false when the program could not be started, or still runs after 300 seconds; `tool` is
    // then destroyed, and its process killed, before the folder is removed.
    if (!tool.waitForFinished(300'000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    QFile written(folder.filePath(output));
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
}

namespace {

// PPM has no alpha, so the conversion drops it first.
QByteArray ppm(const QImage& image) {
    return qtWritten(image.convertToFormat(QImage::Format_RGB32), "ppm");
}

} // namespace

QByteArray plainPNG(const QImage& image) {
    // PNG is lossless: quality 100 only asks for the least compression, which saves time and
    // leaves the pixels alone.
    return qtWritten(image, "png", [](QImageWriter& writer) { writer.setQuality(100); });
}

// `grey`, and `alpha` unless null, must hold one byte a pixel, and `alpha` must cover the size of
// `grey`. Only colour types 0, 3 and 4 match the samples written here. `chunks` are whole chunks,
// placed after the palette and before the image data.
QByteArray greyPNG(const QImage& grey, int colourType, const QByteArray& chunks, const QImage& alpha) {
    QByteArray header;
    // QDataStream is big-endian by default, as PNG's fields are.
    QDataStream fields(&header, QIODevice::WriteOnly);
    fields << quint32(grey.width()) << quint32(grey.height()) << quint8(8) << quint8(colourType) << quint8(0)
           << quint8(0) << quint8(0);
    QByteArray palette;
    // Entry n is the grey n, n, n, so the grey bytes serve unchanged as palette indices.
    for (int level = 0; colourType == 3 && level < 256; ++level)
        palette.append(3, char(level));
    QByteArray rows;
    for (int y = 0; y < grey.height(); ++y) {
        rows.append('\0'); // no filter
        for (int x = 0; x < grey.width(); ++x) {
            rows.append(char(grey.constScanLine(y)[x]));
            if (colourType == 4)
                rows.append(char(alpha.isNull() ? 255 : alpha.constScanLine(y)[x]));
        }
    }
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           (palette.isEmpty() ? QByteArray() : pngChunk("PLTE", palette)) + chunks +
           // qCompress puts the inflated length before the zlib stream.
           pngChunk("IDAT", qCompress(rows).mid(4)) + pngChunk("IEND", {});
}

namespace {

// Deriving from jpeg_error_mgr lets the error handler get from libjpeg's `err` pointer back to the
// jump buffer.
struct WriterErrors : jpeg_error_mgr {
    std::jmp_buf jump;
};

// libjpeg's JPEG at quality 90 of `pixels`, rows of `components` samples in `space`, set up further
// by `configure`.
QByteArray libjpegCompressed(const QImage& pixels, int components, J_COLOR_SPACE space,
                             const std::function<void(jpeg_compress_struct&)>& configure) {
    jpeg_compress_struct info{};
    WriterErrors errors{};
    info.err = jpeg_std_error(&errors);
    // libjpeg's own error_exit ends the process, and a replacement must not return; the jump leads
    // to the cleanup below with `written` still empty.
    errors.error_exit = [](j_common_ptr common) {
        std::longjmp(static_cast<WriterErrors*>(common->err)->jump, 1);
    };
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    QByteArray written;
    if (setjmp(errors.jump) == 0) {
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = JDIMENSION(pixels.width());
        info.image_height = JDIMENSION(pixels.height());
        info.input_components = components;
        info.in_color_space = space;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 90, TRUE);
        // Has to come after the defaults and the quality, which would overwrite its settings, and
        // before compression starts.
        configure(info);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            auto* row = const_cast<JSAMPLE*>(pixels.constScanLine(int(info.next_scanline)));
            (void)jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        written = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    }
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest allocates the output with malloc and leaves it to the caller, hence the copy
    // into `written` before this.
    std::free(buffer);
    return written;
}

} // namespace

QByteArray libjpegWritten(const QImage& image, bool arithmetic, bool progressive) {
    return libjpegCompressed(image.convertToFormat(QImage::Format_RGB888), 3, JCS_RGB,
                             [&](jpeg_compress_struct& info) {
                                 info.arith_code = arithmetic ? TRUE : FALSE;
                                 if (progressive)
                                     jpeg_simple_progression(&info);
                             });
}

QByteArray libjpegCmykWritten(const QImage& image) {
    // Inverted, as Adobe's writers store CMYK: red, green and blue as they are, black at 255.
    const QImage inks = image.convertToFormat(QImage::Format_RGBX8888);
    // The format's bytes lie in memory as R, G, B, 255 on any platform, and libjpeg keeps CMYK
    // input as CMYK, so they become the four components without a colour conversion.
    return libjpegCompressed(inks, 4, JCS_CMYK, [](jpeg_compress_struct&) {});
}

QByteArray cjpeg(const QImage& image, const QStringList& options) {
    return toolWritten(
        QStringLiteral("cjpeg"),
        QStringList{QStringLiteral("-quality"), QStringLiteral("90")} + options +
            QStringList{QStringLiteral("-outfile"), QStringLiteral("out.jpg"), QStringLiteral("in.ppm")},
        {{QStringLiteral("in.ppm"), ppm(image)}}, QStringLiteral("out.jpg"));
}

// Works on the coefficients without decoding to pixels, and `-copy all` keeps the extra markers.
// `more` holds further files that `options` may name.
QByteArray jpegtran(const QByteArray& jpeg, const QStringList& options,
                    const QList<QPair<QString, QByteArray>>& more) {
    return toolWritten(
        QStringLiteral("jpegtran"),
        QStringList{QStringLiteral("-copy"), QStringLiteral("all")} + options +
            QStringList{QStringLiteral("-outfile"), QStringLiteral("out.jpg"), QStringLiteral("in.jpg")},
        more + QList<QPair<QString, QByteArray>>{{QStringLiteral("in.jpg"), jpeg}},
        QStringLiteral("out.jpg"));
}

QByteArray cwebp(const QImage& image, const QStringList& options) {
    return toolWritten(
        QStringLiteral("cwebp"),
        QStringList{QStringLiteral("-quiet")} + options +
            QStringList{QStringLiteral("in.png"), QStringLiteral("-o"), QStringLiteral("out.webp")},
        {{QStringLiteral("in.png"), plainPNG(image)}}, QStringLiteral("out.webp"));
}

QByteArray tiffcp(const QImage& image, const QString& compression) {
    // Qt writes the TIFF uncompressed, so the compression of the result is tiffcp's work alone.
    const QByteArray plain = qtWritten(image, "tiff", [](QImageWriter& writer) { writer.setCompression(0); });
    return toolWritten(
        QStringLiteral("tiffcp"),
        {QStringLiteral("-c"), compression, QStringLiteral("in.tif"), QStringLiteral("out.tif")},
        {{QStringLiteral("in.tif"), plain}}, QStringLiteral("out.tif"));
}

// The frames come first on the command line, in list order, because convert applies operators to
// the images read so far.
QByteArray magickWritten(const QList<QImage>& frames, const QStringList& options, const QString& output) {
    QStringList arguments;
    QList<QPair<QString, QByteArray>> inputs;
    for (int i = 0; i < frames.size(); ++i) {
        const QString name = QStringLiteral("frame%1.png").arg(i);
        inputs.append({name, plainPNG(frames.at(i))});
        arguments.append(name);
    }
    QString file = output;
    // `output` may start with a format prefix that is not part of the file's name: for
    // "PNG48:out.png" the file to read back is "out.png". Only capitals and digits are taken as a
    // prefix.
    file.remove(QRegularExpression(QStringLiteral("^[A-Z0-9]+:")));
    return toolWritten(QStringLiteral("convert"), arguments + options + QStringList{output}, inputs, file);
}

} // namespace skyvane::test
