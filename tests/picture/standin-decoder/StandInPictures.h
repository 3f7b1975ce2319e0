#pragma once

#include "support/PictureFixtures.h"

#include <QByteArray>

namespace skyvane::test {

// What a stand-in decoder's hang reaches, never what decides a result.
inline constexpr int kStandInHangMs = 120'000;

// The PNG with a text chunk that names what the stand-in decoder is to attempt, right after its
// header: the client's own reading of the header takes it as the picture it is.
inline QByteArray withAttempt(const QByteArray& png, const QByteArray& attempt) {
    constexpr int kAfterHeader = 8 + 25;
    return png.first(kAfterHeader) + pngChunk("tEXt", QByteArray("Comment\0standin:", 16) + attempt + ';') +
           png.mid(kAfterHeader);
}

} // namespace skyvane::test
