#include "upload/MacImageProcessor.h"

#include "net/Localization.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <array>

namespace skyvane::MacImageProcessor {

namespace {

constexpr std::array kJPEGQualities{92, 84, 76, 68};
constexpr double kShrinkFactor = 0.85;
constexpr int kCompressionRounds = 12;

// The size that keeps the picture within kMaxImageSide on its longer side; smaller pictures keep theirs.
QSize boundedSize(const QSize& size) {
    const int longest = std::max(size.width(), size.height());
    if (longest <= kMaxImageSide)
        return size;
    const double scale = double(kMaxImageSide) / double(longest);
    return QSize(std::max(1, qRound(size.width() * scale)), std::max(1, qRound(size.height() * scale)));
}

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
    case Kind::Compression:
        break;
    }
    return localizedText(QStringLiteral("处理失败"));
}

QString FileReadError::description() const {
    return localizedText(QStringLiteral("无法读取所选文件，请检查文件权限后重试。"));
}

Imported importFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        throw FileReadError(info.fileName(), QStringLiteral("No such file"));
    // Folders, devices and pipes are refused before anything is read.
    if (!info.isFile() || info.size() > kMaxInputBytes)
        throw Failure(Failure::Kind::TooLarge);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileReadError(info.fileName(), file.errorString());
    // Reads what was checked, at most the limit, even when the file grows meanwhile.
    QByteArray data = file.read(std::min(file.size(), kMaxInputBytes));
    if (file.error() != QFileDevice::NoError)
        throw FileReadError(info.fileName(), file.errorString());
    return decode(std::move(data), info.fileName());
}

Imported decode(QByteArray data, QString filename) {
    if (data.isEmpty() || data.size() > kMaxInputBytes)
        throw Failure(Failure::Kind::TooLarge);

    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        throw Failure(Failure::Kind::Invalid);
    // Asking the reader for the bounded size lets the JPEG decoder skip most of a huge picture.
    // The bound holds on either side, so it does not matter that the size is before rotation.
    const QSize stored = reader.size();
    if (stored.isValid() && boundedSize(stored) != stored)
        reader.setScaledSize(boundedSize(stored));

    QImage image = reader.read();
    if (image.isNull())
        throw Failure(Failure::Kind::Invalid);
    if (const QSize bounded = boundedSize(image.size()); bounded != image.size())
        image = image.scaled(bounded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return Imported{std::move(image), std::move(data), std::move(filename)};
}

QByteArray compressJPEG(const QImage& image, qint64 limit) {
    QImage current = image;
    for (int round = 1;; ++round) {
        for (const int quality : kJPEGQualities) {
            QByteArray encoded;
            QBuffer buffer(&encoded);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, QByteArrayLiteral("jpeg"));
            if (!writer.canWrite())
                throw Failure(Failure::Kind::Compression);
            writer.setQuality(quality);
            if (writer.write(current) && encoded.size() <= limit)
                return encoded;
        }
        if (round == kCompressionRounds || current.isNull())
            throw Failure(Failure::Kind::Compression);
        current = current.scaled(shrunk(current.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (current.isNull())
            throw Failure(Failure::Kind::Compression);
    }
}

} // namespace skyvane::MacImageProcessor
