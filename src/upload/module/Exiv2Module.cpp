// EXIF reading with exiv2.

#include "upload/UploadModules.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QtPlugin>

#include <exiv2/exiv2.hpp>

#include <array>
#include <charconv>
#include <cmath>

namespace skyvane {

namespace {

Q_LOGGING_CATEGORY(lcExif, "skyvane.exif")

// What exiv2 says of a picture's metadata ("XMP Toolkit error 203", "Failed to decode XMP
// metadata."): to the client's log under a category of its own, rather than to stderr unlabelled.
// Only what exiv2's own level lets through (warnings and errors) arrives here.
void logExiv2Message(int level, const char* message) {
    const QString text = QString::fromUtf8(message).trimmed();
    if (text.isEmpty())
        return;
    switch (level) {
    case Exiv2::LogMsg::debug:
        qCDebug(lcExif, "%s", qUtf8Printable(text));
        break;
    case Exiv2::LogMsg::info:
        qCInfo(lcExif, "%s", qUtf8Printable(text));
        break;
    default:
        qCWarning(lcExif, "%s", qUtf8Printable(text));
        break;
    }
}

// The shortest decimal that reads back as the same number, without exponent: 2.8, 0.004, 50.
QString shortestDecimal(double value) {
    if (!std::isfinite(value))
        return QString::number(value);
    std::array<char, 400> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

// A stored value as text: texts unchanged, numbers in their shortest decimal.
QString exifValueText(const Exiv2::Value& value, long index = 0) {
    switch (value.typeId()) {
    case Exiv2::asciiString:
    case Exiv2::string:
    case Exiv2::comment:
    case Exiv2::undefined:
        return QString::fromStdString(value.toString());
    case Exiv2::unsignedRational:
    case Exiv2::signedRational: {
        const Exiv2::Rational r = value.toRational(index);
        if (r.second == 0)
            return QString::fromStdString(value.toString(index));
        return shortestDecimal(double(r.first) / double(r.second));
    }
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
        return shortestDecimal(double(value.toFloat(index)));
    default:
        return QString::number(value.toLong(index));
    }
}

} // namespace

class Exiv2Module final : public QObject, public ExifModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.skyvane.ExifModule/1")
    Q_INTERFACES(skyvane::ExifModule)
public:
    // Made once, when the module is first loaded, before exiv2 reads any picture.
    Exiv2Module() { Exiv2::LogMsg::setHandler(&logExiv2Message); }

    QMap<QString, QString> exifValues(const QByteArray& data, const QStringList& keys) const override {
        QMap<QString, QString> values;
        try {
            auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(data.constData()),
                                                   long(data.size()));
            if (!image.get())
                return values;
            image->readMetadata();
            const Exiv2::ExifData& exif = image->exifData();
            for (const QString& key : keys) {
                const auto it = exif.findKey(Exiv2::ExifKey(key.toStdString()));
                if (it != exif.end() && it->count() != 0)
                    values.insert(key, exifValueText(it->value()));
            }
        } catch (const Exiv2::AnyError&) {
            // Pictures without readable metadata simply have no values.
        }
        return values;
    }
};

} // namespace skyvane

#include "Exiv2Module.moc"
