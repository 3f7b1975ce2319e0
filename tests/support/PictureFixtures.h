#pragma once

// Pictures made byte by byte for the tests of decoding.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace skyvane::test {

// One PNG chunk: the data's length, the type, the data and their CRC.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data);

// Pictures of a few kilobytes whose headers declare a huge size, as a hostile or broken server may
// hand out: the 46-byte GIF of 16385 x 13569; a deflate TIFF, a PNG and a progressive JPEG of
// 16000 x 16000; an icon whose directory says 16 x 16 while the PNG inside is 16000 x 16000. Decoded
// whole, each takes from 850 MiB to a few GiB. Name and bytes of each, made once per process.
const QList<QPair<QString, QByteArray>>& hugeDeclaredPictures();

} // namespace skyvane::test
