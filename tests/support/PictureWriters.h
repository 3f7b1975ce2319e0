#pragma once

// Pictures as a member's camera, phone or editor writes them: by Qt's writers and by the programs
// a photographer's tools are built on (scripts/setup installs them), for the tests of decoding.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QImageWriter;

namespace skyvane::test {

// A photograph's worth of detail: gradients, edges and a fine grain, so that the encoders spend as
// many bits on it as on a real photo and the decoders as much time. The grain reaches the low byte of
// a 16-bit sample, as a raw converter's export does.
QImage photoLike(QSize size, QImage::Format format);

// What Qt's own writer makes of `image` as `format`, set up by `configure`; empty when it fails.
QByteArray qtWritten(const QImage& image, const char* format,
                     const std::function<void(QImageWriter&)>& configure = {});

// A PNG only for a writer to read: stored, not deflated.
QByteArray plainPNG(const QImage& image);

// An 8-bit PNG of the grey values of `grey` (Format_Grayscale8) of `colourType` 0 (grey), 4 (grey and
// alpha: the values of `alpha`, of the same format, or opaque) or 3 (a palette of the 256 greys, each
// value its own index), as an editor or an optimiser writes it; `chunks` come before its image data.
QByteArray greyPNG(const QImage& grey, int colourType, const QByteArray& chunks = {},
                   const QImage& alpha = {});

// What `program` writes to `output` in a folder of its own that holds `inputs` (name, bytes);
// `arguments` name those files. Empty when the program fails.
QByteArray toolWritten(const QString& program, const QStringList& arguments,
                       const QList<QPair<QString, QByteArray>>& inputs, const QString& output);

// The JPEG of `image` at quality 90 that the libjpeg the decoder links writes through its own API,
// colour sampled 4:2:0: arithmetic-coded when `arithmetic`, in libjpeg's progressive script when
// `progressive`. Needs no program installed. Empty when it fails.
QByteArray libjpegWritten(const QImage& image, bool arithmetic, bool progressive);
// libjpeg's CMYK JPEG of `image` at quality 90, its inks stored inverted as Adobe's writers store
// them, so that a reader that turns them into RGB as Qt's does gives `image` back. Needs no program
// installed. Empty when it fails.
QByteArray libjpegCmykWritten(const QImage& image);

// cjpeg's JPEG of `image` at quality 90 with `options` (sampling, progressive, arithmetic coding, …).
QByteArray cjpeg(const QImage& image, const QStringList& options);

// jpegtran's lossless rewrite of `jpeg` with `options`, keeping every marker (EXIF, ICC); `more`
// are files its options name.
QByteArray jpegtran(const QByteArray& jpeg, const QStringList& options,
                    const QList<QPair<QString, QByteArray>>& more = {});

// cwebp's WebP of `image` with `options`.
QByteArray cwebp(const QImage& image, const QStringList& options);

// tiffcp's copy of Qt's uncompressed TIFF of `image`, compressed by `compression` ("lzw", "zip:2", …).
QByteArray tiffcp(const QImage& image, const QString& compression);

// ImageMagick's rewrite of Qt's PNGs of `frames` by `options` into `output` (its suffix, or a
// "FORMAT:" prefix, says the format).
QByteArray magickWritten(const QList<QImage>& frames, const QStringList& options, const QString& output);

} // namespace skyvane::test
