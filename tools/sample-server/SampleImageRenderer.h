#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>

namespace skyvane::sample {

// Draws the sample server's pictures, so that the client has real image files to decode: photos
// (a sky with an aircraft seen from below and the photo id), avatars and frame icons.
// Text drawing needs a QGuiApplication.
class SampleImageRenderer {
public:
    static QByteArray photoJpeg(qint64 photoID, QSize size);
    static QByteArray avatarJpeg(const QString& initials, const QColor& colour);
    static QByteArray defaultAvatarPng();
    static QByteArray frameIconPng(const QColor& colour);
};

} // namespace skyvane::sample
