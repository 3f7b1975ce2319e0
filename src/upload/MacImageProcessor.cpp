/*
 * Turns a picked file into an image with camera labels, paints the wordmark and a caption band
 * onto it, and encodes the result as JPEG under a byte limit. Both decode paths share the same
 * checks: byte count and header before the decode, a null image and the decoded size after it. The
 * layout and tint helpers are pure functions working in photo pixels, so renderWatermark() only
 * paints what they return. Rendering shares one wordmark mask that is made once and then only
 * read. Refusals are thrown as Failure, and no partial result is returned.
 */
#include "upload/MacImageProcessor.h"

#include "model/UploadFormData.h"
#include "net/Localization.h"
#include "picture/BoundedImageDecode.h"
#include "picture/PictureHeader.h"
#include "ui/FeatureModule.h"
#include "ui/PickedFile.h"
#include "upload/BackgroundJob.h"
#include "upload/UploadModules.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QPainter>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace skyvane::MacImageProcessor {

namespace {

// Tried from best to worst at each size, so up to 48 encodings can happen over 12 rounds.
constexpr std::array kJPEGQualities{92, 84, 76, 68};
// Applies to each side, so one round leaves about 72% of the pixels.
constexpr double kShrinkFactor = 0.85;
// Counts the sizes tried, the original included: at most 11 shrinks, which take a side of 6000
// down to about 1000.
constexpr int kCompressionRounds = 12;

// Truncates each side but keeps it at 1 or more: 1001x1 becomes 850x1, where 0.85 would otherwise
// turn into 0 and make the size empty.
QSize shrunk(const QSize& size) {
    return QSize(std::max(1, int(double(size.width()) * kShrinkFactor)),
                 std::max(1, int(double(size.height()) * kShrinkFactor)));
}

} // namespace

QString Failure::description() const {
    switch (kind_) {
    case Kind::Invalid:
        return localizedText(QStringLiteral("图片数据无效，无法保存"));
    case Kind::TooLarge:
        return localizedText(QStringLiteral("无法读取照片，请选择不超过 50MB 的有效图片。"));
    case Kind::MissingLogo:
        return localizedText(QStringLiteral("水印资源加载失败"));
    case Kind::Compression:
        break;
    }
    return localizedText(QStringLiteral("处理失败"));
}

QString FileReadError::description() const {
    return localizedText(QStringLiteral("无法读取所选文件，请检查文件权限后重试。"));
}

// Sorts read problems into two errors. A folder or an oversized file is a wrong choice and gets
// the text asking for another picture; a missing or unreadable file gets the one about
// permissions.
QByteArray readFile(const QString& path) {
    try {
        return readPickedFile(path, kMaxInputBytes);
    } catch (const PickedFileError& error) {
        switch (error.problem()) {
        case PickedFileProblem::NotARegularFile:
        case PickedFileProblem::TooLarge:
            throw Failure(Failure::Kind::TooLarge);
        case PickedFileProblem::Missing:
        case PickedFileProblem::Unreadable:
            break;
        }
        throw FileReadError(QFileInfo(path).fileName(), error.detail());
    }
}

// Both steps run on the calling thread, so the rule that decode() stays off the shared pool holds
// here too.
Imported importFile(const QString& path) {
    return decode(readFile(path), QFileInfo(path).fileName());
}

namespace {

// A picture that declares more pixels than any camera makes is refused, from its header where the
// client reads it before anything is decoded, and in any case by the size its reader decoded (a
// GIF's whole screen, not the first frame it reports).
bool declaresTooManyPixels(QSize size) {
    // Widened before multiplying: 50000x50000 is 2.5 billion and would overflow an int. A picture
    // of exactly 250 million pixels still passes.
    return qint64(size.width()) * size.height() > kMaxDeclaredPixels;
}

// What decode() refuses before decoding.
void refuseBeforeDecoding(const QByteArray& data) {
    // Empty data shares TooLarge because that text also asks for a valid picture. The size is
    // tested again here since the bytes need not have come through readFile().
    if (data.isEmpty() || data.size() > kMaxInputBytes)
        throw Failure(Failure::Kind::TooLarge);
    // A header that cannot be read is no refusal; such data goes on to the decoder, and
    // importedOf() checks the size it reports.
    if (const std::optional<PictureHeader> header = readPictureHeader(data);
        header && declaresTooManyPixels(header->size))
        throw Failure(Failure::Kind::Invalid);
}

Imported importedOf(DecodedPicture decoded, QByteArray data, QString filename) {
    if (decoded.image.isNull() || declaresTooManyPixels(decoded.decodedSize))
        throw Failure(Failure::Kind::Invalid);
    // Read before `data` is moved into the result; afterwards there would be no bytes left to
    // read.
    QMap<QString, QString> exif = exifLabels(data);
    return Imported{std::move(decoded.image), std::move(data), std::move(filename), std::move(exif)};
}

} // namespace

Imported decode(QByteArray data, QString filename) {
    refuseBeforeDecoding(data);
    DecodedPicture decoded = decodePickedPicture(data, kMaxImageSide);
    return importedOf(std::move(decoded), std::move(data), std::move(filename));
}

// Runs in three awaited stages: the checks on the pool, the decode in its queue, then the labels
// on the pool again. An exception in one stage ends the flow before the next is started.
QCoro::Task<Imported> decodeQueued(QByteArray data, QString filename, int priority, int session) {
    // Taken before the checks: a sign-out while they run ends the flow, whose decode would otherwise
    // be queued in the next member's session.
    if (session < 0)
        session = decoderSession();
    QThreadPool* pool = QThreadPool::globalInstance();
    // The job gets its own copy of `data`, which shares the bytes, because the later stages still
    // need it. The returned true carries nothing; a refusal leaves as an exception.
    auto refusing = runBackgroundJob<bool>(pool, priority, [data] {
        refuseBeforeDecoding(data);
        return true;
    });
    co_await std::move(refusing);
    auto decoding = queuePickedPicture(data, kMaxImageSide, session);
    DecodedPicture decoded = co_await std::move(decoding);
    // The session can end during the wait for the decode. Without this test the picture would
    // still be delivered to the next member's session.
    if (decoderSession() != session)
        throw CancelledError();
    // The EXIF read opens its module and goes over the file's bytes.
    auto reading = runBackgroundJob<Imported>(
        pool, priority,
        [decoded = std::move(decoded), data = std::move(data), filename = std::move(filename)] {
            // The lambda is not mutable, so its captures are const and are copied here. QImage and
            // QByteArray share their contents, so this does not duplicate the pixels or the file.
            return importedOf(decoded, data, filename);
        });
    co_return co_await std::move(reading);
}

QMap<QString, QString> exifLabels(const QByteArray& data) {
    static const std::pair<const char*, const char*> kPlainLabels[] = {
        {"拍摄时间", "Exif.Photo.DateTimeOriginal"},
        {"镜头", "Exif.Photo.LensModel"},
        {"光圈", "Exif.Photo.FNumber"},
        {"快门", "Exif.Photo.ExposureTime"},
        {"焦距", "Exif.Photo.FocalLength"},
        {"ISO", "Exif.Photo.ISOSpeedRatings"},
    };
    static const char* const kBodyKeys[] = {"Exif.Image.Make", "Exif.Image.Model"};
    QMap<QString, QString> labels;
    QStringList body;
    // Without the EXIF module a picture reads as one without metadata: only "机身", empty.
    if (const ExifModule* module = FeatureModule::load<ExifModule>(kExifModuleName)) {
        // The keys of both tables go into one call, so the module is asked once per picture.
        QStringList keys;
        for (const auto& [label, key] : kPlainLabels)
            keys.append(QString::fromLatin1(key));
        for (const char* key : kBodyKeys)
            keys.append(QString::fromLatin1(key));
        const QMap<QString, QString> values = module->exifValues(data, keys);
        for (const auto& [label, key] : kPlainLabels) {
            // A tag that is absent gets no entry at all, unlike "机身", which is inserted even when
            // empty.
            if (const auto found = values.constFind(QString::fromLatin1(key)); found != values.constEnd())
                labels.insert(QString::fromUtf8(label), *found);
        }
        for (const char* key : kBodyKeys) {
            if (const auto found = values.constFind(QString::fromLatin1(key)); found != values.constEnd())
                body.append(*found);
        }
    }
    labels.insert(QStringLiteral("机身"), body.join(u' '));
    return labels;
}

std::optional<QImage> makeWordmarkMask(const QImage& artwork) {
    if (artwork.isNull())
        return std::nullopt;
    QImage grey(artwork.size(), QImage::Format_Grayscale8);
    // White goes under the artwork, so its transparent parts count as light and end up clear in
    // the mask.
    grey.fill(255);
    {
        // The inner block ends the painting before the pixels are read below.
        QPainter painter(&grey);
        painter.drawImage(0, 0, artwork);
    }
    // The bounds start inside out, so the first dark pixel sets all four. `right` stays at -1 when
    // there is none.
    int left = grey.width(), top = grey.height(), right = -1, bottom = -1;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            // This threshold only decides the crop. Paler pixels inside the box keep a partial
            // alpha, which preserves soft edges.
            if (row[x] < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return std::nullopt;
    // A QRect made from two corners includes both: left 10 and right 19 give a width of 10.
    const QRect box(QPoint(left, top), QPoint(right, bottom));
    QImage mask(box.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < box.height(); ++y) {
        const uchar* row = grey.constScanLine(box.top() + y) + box.left();
        auto* out = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < box.width(); ++x) {
            const int g = row[x];
            // Maps darkness to coverage, with near-black and near-white snapped to the ends: 10
            // gives 255, 11 gives 253, 128 gives 126, and 245 and up give 0.
            const int alpha = g < 11 ? 255 : g >= 246 ? 0 : (245 - g) * 255 / 235;
            out[x] = qRgba(0, 0, 0, alpha); // black: premultiplied it stays black
        }
    }
    return mask;
}

// A failed load is kept as well: the artwork is not tried again, and later renders that use this
// mask throw MissingLogo.
const std::optional<QImage>& wordmarkMask() {
    // A function-local static: made once, safe when several threads render at the same moment.
    static const std::optional<QImage> mask =
        makeWordmarkMask(QImage(QStringLiteral(":/Skyvane-wing-wordmark-v4.png")));
    return mask;
}

// The floors keep the caption legible on small photos. 4000x3000 gives a band of 105, a font of
// 50.4 and a padding of 80; 400x300 gives 18, 11 and 10.
CaptionLayout captionLayout(const QSize& photo) {
    CaptionLayout layout;
    layout.band = std::max(18, int(std::round(0.035 * photo.height())));
    layout.fontSize = std::max(0.48 * layout.band, 11.0);
    layout.padding = std::max(0.02 * photo.width(), 10.0);
    return layout;
}

// The margins are 4% of the width and 6% of the height. On a 4000x3000 photo with aspect 4 and
// size 800, the mark is 800x200 and BottomRight puts it at (3040, 2620).
QRectF wordmarkRect(const QSize& photo, double aspect, const UploadFormData& form) {
    const double W = photo.width();
    const double H = photo.height();
    // The comparisons are negated so that a NaN aspect is refused too.
    if (!(W > 0) || !(H > 0) || !(aspect > 0) || !std::isfinite(aspect))
        return {};
    const double wanted = std::isnan(form.watermarkSize) ? 0 : std::clamp(form.watermarkSize, 0.0, W);
    // Also limited by height, which keeps the proportions: at aspect 4 a photo 100 high allows a
    // width of at most 400.
    const double w = std::min(wanted, aspect * H);
    const double h = w / aspect;
    const double mx = 0.04 * W;
    const double my = 0.06 * H;
    const double right = W - w - mx;
    const double bottom = H - h - my;
    double x = 0;
    double y = 0;
    switch (form.watermarkPosition) {
    case WatermarkPosition::TopLeft:
        x = mx, y = my;
        break;
    case WatermarkPosition::TopRight:
        x = right, y = my;
        break;
    case WatermarkPosition::BottomLeft:
        x = mx, y = bottom;
        break;
    case WatermarkPosition::BottomRight:
        x = right, y = bottom;
        break;
    case WatermarkPosition::Custom:
        // Each axis falls back by itself, so a missing x with a valid y still uses that y.
        x = form.watermarkCustomX && std::isfinite(*form.watermarkCustomX) ? *form.watermarkCustomX : right;
        y = form.watermarkCustomY && std::isfinite(*form.watermarkCustomY) ? *form.watermarkCustomY : bottom;
        break;
    }
    // Keeps the mark inside the photo, even when the margins do not fit. A custom x of 3900 with a
    // mark 800 wide on 4000 becomes 3200.
    x = std::max(0.0, std::min(W - w, x));
    y = std::max(0.0, std::min(H - h, y));
    return QRectF(x, y, w, h);
}

WordmarkTint wordmarkTint(const UploadFormData& form) {
    WordmarkTint tint;
    tint.white = form.watermarkColorHex.toUpper() == u"#FFFFFF";
    // NaN has to be caught first, since std::max(0.0, NaN) yields 0 and would make the mark
    // invisible. Otherwise 40 gives 0.4.
    tint.opacity = std::isnan(form.watermarkOpacity) || form.watermarkOpacity >= 100
                       ? 1.0
                       : std::max(0.0, form.watermarkOpacity) / 100.0;
    return tint;
}

QImage tintedWordmark(const QImage& mask, bool white) {
    if (!white || mask.isNull())
        return mask;
    // The mask is premultiplied black: white of the same coverage has every channel at alpha.
    QImage tinted = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < tinted.height(); ++y) {
        // The non-const scanLine() detaches the copy, so the shared mask stays black for other
        // renders.
        auto* row = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < tinted.width(); ++x) {
            const int a = qAlpha(row[x]);
            row[x] = qRgba(a, a, a, a);
        }
    }
    return tinted;
}

QImage renderWatermark(const QImage& source, const UploadFormData& form, const QString& ownerName) {
    return renderWatermark(source, form, ownerName, wordmarkMask());
}

QImage renderWatermark(const QImage& source, const UploadFormData& form, const QString& ownerName,
                       const std::optional<QImage>& mask) {
    if (!mask || mask->isNull())
        throw Failure(Failure::Kind::MissingLogo);
    if (source.isNull())
        throw Failure(Failure::Kind::Invalid);
    const int W = source.width();
    const int H = source.height();
    const CaptionLayout caption = captionLayout(source.size());
    const int band = caption.band;
    // The band is added below the photo rather than covering it: 4000x3000 becomes 4000x3105.
    QImage output(W, H + band, QImage::Format_ARGB32_Premultiplied);
    if (output.isNull())
        throw Failure(Failure::Kind::Invalid);
    // 72 dots per inch: a point of the caption's font is one pixel of the image.
    output.setDotsPerMeterX(2835);
    output.setDotsPerMeterY(2835);
    // Only a picture with transparency shows the background; filling under an opaque one would
    // write the whole picture's worth of memory for nothing.
    if (source.hasAlphaChannel())
        output.fill(Qt::white);

    QPainter painter(&output);
    if (!painter.isActive())
        throw Failure(Failure::Kind::Invalid);
    // The photo and the band together cover the whole canvas, which is why an opaque photo needs
    // no fill first.
    painter.drawImage(0, 0, source);
    painter.fillRect(QRect(0, H, W, band), Qt::black);

    const double aspect = double(mask->width()) / double(mask->height());
    const QRectF place = wordmarkRect(source.size(), aspect, form);
    if (!place.isEmpty()) {
        const WordmarkTint tint = wordmarkTint(form);
        const QImage tinted = tintedWordmark(*mask, tint.white);
        // Saved and restored so that the mark's opacity does not carry over to the caption text.
        painter.save();
        painter.setOpacity(tint.opacity);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(place, tinted);
        painter.restore();
    }

    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setFamilies({font.family(), QStringLiteral("Noto Sans CJK SC")});
    font.setBold(true);
    font.setPointSizeF(caption.fontSize);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Measured against `output`, so the resolution set above applies and not the screen's.
    const QFontMetricsF metrics(font, &output);
    const double padding = caption.padding;
    // Centres the text's height in the band. With a band of 105, ascent 50 and descent 12, 43
    // pixels are spare, so the baseline lies 33.5 above the bottom edge.
    const double baseline =
        (H + band) - (metrics.descent() + (band - metrics.ascent() - metrics.descent()) / 2.0);
    painter.drawText(QPointF(padding, baseline), QStringLiteral("Skyvane"));
    // The pattern is translated before the name goes in, since the lookup needs the unchanged
    // text.
    QString credit = localizedText(QStringLiteral("版权归属@%@"));
    credit.replace(QStringLiteral("%@"), ownerName);
    painter.drawText(QPointF(W - padding - metrics.horizontalAdvance(credit), baseline), credit);
    painter.end();
    return output;
}

// Returns the first encoding that fits, so size is given up only after all four qualities have
// failed at the current one.
QByteArray compressJPEG(const QImage& image, qint64 limit) {
    QImage current = image;
    for (int round = 1;; ++round) {
        for (const int quality : kJPEGQualities) {
            QByteArray encoded;
            QBuffer buffer(&encoded);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, QByteArrayLiteral("jpeg"));
            // Without a JPEG writer no quality or size can help, so this fails at once.
            if (!writer.canWrite())
                throw Failure(Failure::Kind::Compression);
            writer.setQuality(quality);
            if (writer.write(current) && encoded.size() <= limit)
                return encoded;
        }
        // Tested after the qualities, so the last size still gets its attempts. A null image fails
        // its writes and stops here in the first round.
        if (round == kCompressionRounds || current.isNull())
            throw Failure(Failure::Kind::Compression);
        // Shrinks the previous round's image, not the original: 6000x4000, 5100x3400, 4335x2890.
        current = current.scaled(shrunk(current.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (current.isNull())
            throw Failure(Failure::Kind::Compression);
    }
}

} // namespace skyvane::MacImageProcessor
