/*
 * Assembles ICC profiles in memory as byte arrays and splices them into JPEG streams. Small
 * writers append big-endian numbers, tag builders use them to make one self-contained block for
 * each tag, and profile() joins the blocks behind a header and a tag table. The public builders
 * differ mainly in which signature and data pairs they pass to profile(). The JPEG functions treat
 * a profile as opaque bytes and only cut and frame it. Nothing is kept between calls.
 */
#include "support/IccProfiles.h"

#include <QtEndian>

#include <cmath>

namespace skyvane::test {

namespace {

void put32(QByteArray& into, quint32 value) {
    const quint32 stored = qToBigEndian(value);
    into.append(reinterpret_cast<const char*>(&stored), 4);
}

void put16(QByteArray& into, quint16 value) {
    const quint16 stored = qToBigEndian(value);
    into.append(reinterpret_cast<const char*>(&stored), 2);
}

// Signed fixed point with 16 fraction bits: 0.9642 * 65536 rounds to 63190, stored as 0x0000F6D6.
// Going through qint32 keeps a negative value as two's complement.
void putS15Fixed16(QByteArray& into, double value) {
    put32(into, quint32(qint32(std::lround(value * 65536))));
}

QByteArray xyzTag(IccXyz value) {
    // The explicit length keeps the four reserved zero bytes, at which a plain C string would end.
    QByteArray tag("XYZ \0\0\0\0", 8);
    putS15Fixed16(tag, value.x);
    putS15Fixed16(tag, value.y);
    putS15Fixed16(tag, value.z);
    return tag;
}

QByteArray gammaCurve(double gamma) {
    QByteArray tag("curv\0\0\0\0", 8);
    // A count of 1 means that a single gamma follows, with 8 fraction bits, instead of a table:
    // 2.2 is stored as 563.
    put32(tag, 1);
    put16(tag, quint16(std::lround(gamma * 256)));
    return tag;
}

// The sRGB curve as a parametricCurveType of type 3: (a x + b)^g from d, c x below it.
QByteArray sRgbCurve() {
    QByteArray tag("para\0\0\0\0", 8);
    put16(tag, 3);
    put16(tag, 0);
    for (const double parameter : {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045})
        putS15Fixed16(tag, parameter);
    return tag;
}

// A version 2 textDescriptionType: the ASCII description, and no Unicode or ScriptCode one.
QByteArray descriptionTag(const QByteArray& text) {
    QByteArray tag("desc\0\0\0\0", 8);
    put32(tag, quint32(text.size() + 1));
    tag.append(text);
    tag.append('\0');
    put32(tag, 0);
    put32(tag, 0);
    put16(tag, 0);
    // Covers the ScriptCode count byte and its fixed 67-byte field, which is present even when
    // unused.
    tag.append(QByteArray(68, '\0'));
    return tag;
}

constexpr IccXyz kD50{0.9642, 1.0, 0.8249};

// The whole profile: its header, its tag table, and each tag's data on a four-byte boundary.
QByteArray profile(const QByteArray& deviceClass, const QByteArray& colourSpace,
                   const QList<std::pair<QByteArray, QByteArray>>& tags,
                   const QByteArray& connectionSpace = "XYZ ") {
    constexpr int kHeader = 128;
    const int tableSize = 4 + 12 * int(tags.size());
    QByteArray table;
    put32(table, quint32(tags.size()));
    QByteArray data;
    for (const auto& [signature, tag] : tags) {
        table.append(signature.left(4));
        // Offsets count from the start of the profile, and data.size() is this tag's start only
        // until the tag is appended. With nine tags the table takes 112 bytes, so the first tag
        // lies at 240.
        put32(table, quint32(kHeader + tableSize + data.size()));
        put32(table, quint32(tag.size()));
        data.append(tag);
        // A 14-byte gamma curve gets two zeros; the outer remainder makes it none when already
        // aligned. The size in the table leaves the padding out.
        data.append(QByteArray((4 - data.size() % 4) % 4, '\0'));
    }
    QByteArray header;
    // The total size comes first in the header, so the header is built after the data is complete.
    put32(header, quint32(kHeader + tableSize + data.size()));
    put32(header, 0);          // preferred colour management module
    put32(header, 0x02100000); // version 2.1
    header.append(deviceClass.left(4));
    header.append(colourSpace.left(4));
    header.append(connectionSpace.left(4));
    for (const quint16 part : {2024, 5, 1, 12, 0, 0})
        put16(header, part);
    header.append("acsp");
    header.append(QByteArray(24, '\0')); // platform, flags, maker, model, attributes
    put32(header, 0);                    // perceptual
    putS15Fixed16(header, kD50.x);
    putS15Fixed16(header, kD50.y);
    putS15Fixed16(header, kD50.z);
    // The fields above fill 80 bytes when each signature has four characters, leaving 48 zeros.
    // left(4) does not pad, so a shorter signature would shift the fields after it.
    header.append(QByteArray(kHeader - header.size(), '\0'));
    return header + table + data;
}

} // namespace

QByteArray matrixRgbProfile(const QByteArray& deviceClass, const std::array<IccXyz, 3>& colorants,
                            double gamma, const QList<std::pair<QByteArray, QByteArray>>& extraTags) {
    QList<std::pair<QByteArray, QByteArray>> tags{
        {"desc", descriptionTag("Camera RGB Profile")},
        {"cprt", QByteArray("text\0\0\0\0Public Domain", 21) + '\0'},
        {"wtpt", xyzTag(kD50)},
        {"rXYZ", xyzTag(colorants[0])},
        {"gXYZ", xyzTag(colorants[1])},
        {"bXYZ", xyzTag(colorants[2])},
        {"rTRC", gammaCurve(gamma)},
        {"gTRC", gammaCurve(gamma)},
        {"bTRC", gammaCurve(gamma)},
    };
    tags.append(extraTags);
    return profile(deviceClass, "RGB ", tags);
}

// 563 / 256 is exact in binary, so gammaCurve() stores 563 again.
QByteArray adobeLikeProfile(const QByteArray& deviceClass) {
    // Adobe RGB's primaries adapted to D50 (Bradford), as its own profile holds them.
    return matrixRgbProfile(deviceClass,
                            {IccXyz{0.60974, 0.31111, 0.01947}, IccXyz{0.20528, 0.62567, 0.06087},
                             IccXyz{0.14919, 0.06322, 0.74457}},
                            563.0 / 256);
}

QByteArray greyProfile(double gamma, const QByteArray& connectionSpace) {
    return profile(
        "mntr", "GRAY",
        {{"desc", descriptionTag("Grey Gamma")}, {"wtpt", xyzTag(kD50)}, {"kTRC", gammaCurve(gamma)}},
        connectionSpace);
}

QByteArray greyTableProfile(double gamma, int entries) {
    QByteArray curve("curv\0\0\0\0", 8);
    put32(curve, quint32(entries));
    curve.reserve(curve.size() + 2 * qsizetype(entries));
    // Needs at least two entries, as the step divides by entries - 1. Three entries at gamma 2
    // give 0, 16384 and 65535.
    for (int i = 0; i < entries; ++i)
        put16(curve, quint16(std::lround(65535 * std::pow(i / double(entries - 1), gamma))));
    return profile("mntr", "GRAY",
                   {{"desc", descriptionTag("Grey Table")}, {"wtpt", xyzTag(kD50)}, {"kTRC", curve}});
}

QByteArray greySRgbCurveProfile() {
    return profile(
        "mntr", "GRAY",
        {{"desc", descriptionTag("Grey sRGB Curve")}, {"wtpt", xyzTag(kD50)}, {"kTRC", sRgbCurve()}});
}

QByteArray jpegWithProfileSegment(const QByteArray& jpeg, const QByteArray& data, int sequence, int count) {
    // The 12 bytes include the literal's closing zero, which is part of the signature.
    const QByteArray body = QByteArray("ICC_PROFILE", 12) + char(sequence) + char(count) + data;
    QByteArray segment("\xFF\xE2", 2);
    // The length counts its own two bytes but not the marker, so the body may hold at most 65533
    // bytes.
    put16(segment, quint16(body.size() + 2));
    return jpeg.left(2) + segment + body + jpeg.mid(2);
}

QByteArray jpegWithProfile(const QByteArray& jpeg, const QByteArray& profile) {
    // What a segment holds past its length, the signature and the two counts.
    constexpr qsizetype kMost = 65535 - 2 - 14;
    // Rounds up: 65519 bytes fit one segment, 65520 need two. An empty profile gives 0, and the
    // JPEG comes back unchanged.
    const int count = int((profile.size() + kMost - 1) / kMost);
    QByteArray tagged = jpeg;
    // Each put right after the start, the last first.
    for (int sequence = count; sequence >= 1; --sequence)
        tagged = jpegWithProfileSegment(tagged, profile.mid((sequence - 1) * kMost, kMost), sequence, count);
    return tagged;
}

} // namespace skyvane::test
