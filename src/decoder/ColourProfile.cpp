#include "decoder/ColourProfile.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include <zlib.h>

namespace skyvane::decoder {

namespace {

// A profile's header and tag table, whose every read lies within its bytes.
class IccProfile {
public:
    explicit IccProfile(const QByteArray& bytes) : bytes_(bytes) {
        // The header, the tag count, and the size the header says no more than the bytes.
        constexpr qint64 kHeader = 128;
        valid_ = bytes_.size() >= kHeader + 4 && field(36) == "acsp" && u32(0) >= kHeader + 4 &&
                 u32(0) <= quint64(bytes_.size()) && u32(kHeader) <= (u32(0) - kHeader - 4) / 12;
    }

    bool valid() const { return valid_; }
    // A four-byte signature of the header: the device class at 12, the data colour space at 16,
    // the connection space at 20.
    QByteArrayView field(qint64 at) const {
        return has(at, 4) ? QByteArrayView(bytes_.constData() + at, 4) : QByteArrayView();
    }
    // The data of the tag whose signature starts with `signature`, when it lies within the profile.
    std::optional<QByteArrayView> tag(QByteArrayView signature) const {
        for (quint32 i = 0; valid_ && i < u32(128); ++i) {
            const qint64 entry = 132 + 12 * qint64(i);
            if (!field(entry).startsWith(signature))
                continue;
            const qint64 at = u32(entry + 4);
            const qint64 size = u32(entry + 8);
            if (at < 128 || !has(at, size) || at + size > qint64(u32(0)))
                return std::nullopt;
            return QByteArrayView(bytes_.constData() + at, size);
        }
        return std::nullopt;
    }

private:
    bool has(qint64 at, qint64 count) const { return at >= 0 && count >= 0 && at <= bytes_.size() - count; }
    quint32 u32(qint64 at) const { return has(at, 4) ? qFromBigEndian<quint32>(bytes_.constData() + at) : 0; }

    const QByteArray& bytes_;
    bool valid_ = false;
};

quint32 u32(QByteArrayView data, qint64 at) {
    return qFromBigEndian<quint32>(data.data() + at);
}
quint16 u16(QByteArrayView data, qint64 at) {
    return qFromBigEndian<quint16>(data.data() + at);
}
double s15Fixed16(QByteArrayView data, qint64 at) {
    return qint32(u32(data, at)) / 65536.0;
}

// A tone curve from a stored value (0 to 1) to its linear light (0 to 1).
using Curve = std::function<double(double)>;

// A curve tag (curveType or parametricCurveType) as ICC.1 defines it. A table of values is read in
// place, however long: the curve lives no longer than the profile's bytes.
std::optional<Curve> curveOf(QByteArrayView tag) {
    if (tag.size() >= 12 && tag.startsWith("curv")) {
        const quint32 count = u32(tag, 8);
        if (count == 0)
            return Curve([](double value) { return value; });
        if ((tag.size() - 12) / 2 < qint64(count))
            return std::nullopt;
        if (count == 1) {
            const double gamma = u16(tag, 12) / 256.0;
            return Curve([gamma](double value) { return std::pow(value, gamma); });
        }
        const QByteArrayView table = tag.sliced(12, 2 * qint64(count));
        return Curve([table, count](double value) {
            const double at = value * double(count - 1);
            const qint64 below = std::min(qint64(at), qint64(count) - 2);
            const double mix = at - double(below);
            return (u16(table, 2 * below) * (1 - mix) + u16(table, 2 * below + 2) * mix) / 65535.0;
        });
    }
    if (tag.size() >= 12 && tag.startsWith("para")) {
        static constexpr std::array<int, 5> kParameters{1, 3, 4, 5, 7};
        const quint16 type = u16(tag, 8);
        if (type >= kParameters.size() || tag.size() < 12 + 4 * kParameters[type])
            return std::nullopt;
        std::array<double, 7> p{};
        for (int i = 0; i < kParameters[type]; ++i)
            p[size_t(i)] = s15Fixed16(tag, 12 + 4 * i);
        const auto [g, a, b, c, d, e, f] = p;
        // The point where the power segment starts: -b/a for types 1 and 2, d for 3 and 4.
        const double start = type >= 3 ? d : (a != 0 ? -b / a : 0);
        return Curve([=](double x) {
            if (type == 0)
                return std::pow(x, g);
            if (x < start)
                return type == 1 ? 0.0 : type == 2 ? c : type == 3 ? c * x : c * x + f;
            const double power = std::pow(std::max(a * x + b, 0.0), g);
            return type == 1 || type == 3 ? power : power + (type == 2 ? c : e);
        });
    }
    return std::nullopt;
}

// Whether a device class is one of a device's, whose profile describes a picture's values.
bool ofADevice(QByteArrayView deviceClass) {
    return deviceClass == "mntr" || deviceClass == "scnr" || deviceClass == "prtr" || deviceClass == "spac";
}

// The grey curve of a grey device profile whose connection space is XYZ.
std::optional<Curve> greyCurve(const IccProfile& profile) {
    if (!profile.valid() || !ofADevice(profile.field(12)) || profile.field(20) != "XYZ ")
        return std::nullopt;
    const std::optional<QByteArrayView> tag = profile.tag("kTRC");
    return tag ? curveOf(*tag) : std::nullopt;
}

// Whether an RGB profile is a plain matrix and curves, which is all Qt reads of any: no table of a
// device-to-connection transform stands beside them, which a viewer would take before them.
bool plainMatrixAndCurves(const IccProfile& profile) {
    if (!profile.valid() || profile.field(20) != "XYZ ")
        return false;
    for (const char* tag : {"rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"})
        if (!profile.tag(tag))
            return false;
    for (const char* tables : {"A2B", "B2A", "D2B", "B2D"})
        if (profile.tag(tables))
            return false;
    return true;
}

// The colour space of an RGB profile as Qt reads it; a camera's, scanner's, printer's or colour
// space's profile that is a plain matrix and curves as the display profile it would be, Qt
// reading only those. Invalid when it cannot be read.
QColorSpace rgbSpace(const QByteArray& bytes) {
    const QColorSpace space = QColorSpace::fromIccProfile(bytes);
    const IccProfile profile(bytes);
    if (space.isValid() || profile.field(12) == "mntr" || !ofADevice(profile.field(12)) ||
        !plainMatrixAndCurves(profile))
        return space;
    QByteArray asDisplay = bytes;
    std::memcpy(asDisplay.data() + 12, "mntr", 4);
    // Its ID (an MD5 of the header with the class) no longer holds: none is said.
    std::memset(asDisplay.data() + 84, 0, 16);
    return QColorSpace::fromIccProfile(asDisplay);
}

double sRgbEncoded(double linear) {
    linear = std::isnan(linear) ? 0 : std::clamp(linear, 0.0, 1.0);
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// The sRGB value of a stored value of `levels` (256 or 65536): white stays white, as a viewer maps a
// grey profile's white to the display's.
template <typename Level> Level greyLevel(const Curve& curve, int level, int levels) {
    const double most = levels - 1;
    return Level(std::lround(sRgbEncoded(curve(level / most)) * most));
}

// The same of each stored value.
template <typename Level> std::vector<Level> greyTable(const Curve& curve, int levels) {
    std::vector<Level> table(size_t(levels), 0);
    for (int level = 0; level < levels; ++level)
        table[size_t(level)] = greyLevel<Level>(curve, level, levels);
    return table;
}

void turnGrey(QImage& image, const Curve& curve) {
    if (image.format() == QImage::Format_Grayscale16) {
        // A table of every value would take longer to make than a small picture's pixels each take
        // to turn: those are turned one by one.
        constexpr int kLevels = 65536;
        if (qint64(image.width()) * image.height() < kLevels) {
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<quint16*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    line[x] = greyLevel<quint16>(curve, line[x], kLevels);
            }
            return;
        }
        const std::vector<quint16> table = greyTable<quint16>(curve, kLevels);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<quint16*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = table[line[x]];
        }
        return;
    }
    const std::vector<uchar> table = greyTable<uchar>(curve, 256);
    if (image.format() == QImage::Format_Grayscale8) {
        for (int y = 0; y < image.height(); ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x)
                line[x] = table[line[x]];
        }
        return;
    }
    // Grey values brought to four bytes a pixel: each of the three the same, and not premultiplied.
    const QImage::Format format = image.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            line[x] = qRgba(table[qRed(pixel)], table[qGreen(pixel)], table[qBlue(pixel)], qAlpha(pixel));
        }
    }
    if (format == QImage::Format_ARGB32_Premultiplied)
        image.convertTo(format);
}

ColourTurned turnedBy(QImage& image, const QColorSpace& space) {
    static const QColorSpace sRgb(QColorSpace::SRgb);
    image.setColorSpace(QColorSpace());
    if (!space.isValid())
        return ColourTurned::ProfileUnread;
    if (space == sRgb)
        return ColourTurned::AsStored;
    image.setColorSpace(space);
    image.convertToColorSpace(sRgb);
    image.setColorSpace(QColorSpace());
    return ColourTurned::ToSRgb;
}

} // namespace

ColourTurned turnProfileToSRgb(QImage& image, StoredColour stored, const QByteArray& bytes) {
    image.setColorSpace(QColorSpace());
    const IccProfile profile(bytes);
    const QByteArrayView data = profile.field(16);
    // A profile of another colour space than the picture's values would be applied to values it
    // does not describe: a grey curve to each of red, green and blue, RGB primaries to CMYK inks.
    if (stored == StoredColour::Grey && data == "GRAY") {
        const std::optional<Curve> curve = greyCurve(profile);
        if (!curve)
            return ColourTurned::ProfileUnread;
        turnGrey(image, *curve);
        return ColourTurned::ToSRgb;
    }
    if (stored == StoredColour::Rgb && data == "RGB ")
        return turnedBy(image, rgbSpace(bytes));
    return ColourTurned::ProfileUnread;
}

ColourTurned turnSpaceToSRgb(QImage& image, StoredColour stored, const QColorSpace& space) {
    // Grey has no primaries: its curve is all there is to turn.
    if (stored == StoredColour::Grey) {
        switch (space.transferFunction()) {
        case QColorSpace::TransferFunction::SRgb:
            image.setColorSpace(QColorSpace());
            return ColourTurned::AsStored;
        case QColorSpace::TransferFunction::Gamma: {
            image.setColorSpace(QColorSpace());
            const double gamma = double(space.gamma());
            turnGrey(image, [gamma](double value) { return std::pow(value, gamma); });
            return ColourTurned::ToSRgb;
        }
        default:
            break;
        }
    }
    return turnedBy(image, space);
}

QByteArray inflatedProfile(QByteArrayView stored, bool deflated) {
    if (!deflated)
        return stored.toByteArray();
    // No more than libpng takes of any chunk (its default user_chunk_malloc_max).
    constexpr qsizetype kMost = 8'000'000;
    if (stored.size() > kMost)
        return {};
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(stored.data()));
    stream.avail_in = uInt(stored.size());
    QByteArray profile;
    int result = Z_OK;
    while (result == Z_OK && profile.size() < kMost) {
        const qsizetype had = profile.size();
        profile.resize(std::min(kMost, std::max<qsizetype>(2 * had, 4096)));
        stream.next_out = reinterpret_cast<Bytef*>(profile.data() + had);
        stream.avail_out = uInt(profile.size() - had);
        result = inflate(&stream, Z_NO_FLUSH);
        profile.resize(qsizetype(stream.total_out));
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? profile : QByteArray();
}

} // namespace skyvane::decoder
