#pragma once

// Declarations the photo tests share (the folder builds as one unit).

#include "support/FakeServer.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <QString>
#include <QUrlQuery>

Q_DECLARE_METATYPE(skyvane::test::ScriptedReply)

#include "model/MyPhotos.h"
#include "model/PhotoDetail.h"
#include "model/PhotoItem.h"

Q_DECLARE_METATYPE(skyvane::PhotoDetail)
Q_DECLARE_METATYPE(skyvane::PhotoItem)
Q_DECLARE_METATYPE(skyvane::MyPhotoItem)

// One field of a form body as the server read it.
inline QString photoFormField(const QByteArray& body, const QString& name) {
    return QUrlQuery(QString::fromUtf8(body)).queryItemValue(name, QUrl::FullyDecoded);
}

// A PNG of one colour, `size` pixels.
inline QByteArray photoTestPNG(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
