#include "decoder/ColourProfile.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>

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

// Whether a device class is one of a device's, whose profile describes a picture's values.
bool ofADevice(QByteArrayView deviceClass) {
    return deviceClass == "mntr" || deviceClass == "scnr" || deviceClass == "prtr" || deviceClass == "spac";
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
    if (stored == StoredColour::Grey && data == "GRAY")
        return turnedBy(image, QColorSpace::fromIccProfile(bytes));
    if (stored == StoredColour::Rgb && data == "RGB ")
        return turnedBy(image, rgbSpace(bytes));
    return ColourTurned::ProfileUnread;
}

ColourTurned turnSpaceToSRgb(QImage& image, StoredColour, const QColorSpace& space) {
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
