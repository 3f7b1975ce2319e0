#pragma once

// The loopback image server of the benchmarks that scroll through photos: every "img/<id>.jpg"
// answers with a distinct 320 × 213 JPEG, as the sample server's thumbnails; the server is the
// API base for the whole process.

#include "support/FakeServer.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace skyvane::bench {

inline QByteArray benchThumbnail(qint64 id) {
    QImage image(320, 213, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 213);
    sky.setColorAt(0, QColor::fromHsv(int(id * 37 % 360), 120, 200));
    sky.setColorAt(1, QColor::fromHsv(int(id * 53 % 360), 60, 250));
    painter.fillRect(image.rect(), sky);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(id));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// The server, made on first use; `routes` answers what is not an image (none: 404).
inline test::FakeServer& benchImageServer(test::FakeServer::Handler routes = {}) {
    static test::FakeServer* server = [&routes] {
        auto* s = new test::FakeServer();
        s->setRecordingRequests(false);
        s->setHandler([routes](const test::RecordedRequest& request) -> std::optional<test::ScriptedReply> {
            if (!request.path.startsWith(QLatin1String("img/")))
                return routes ? routes(request) : std::nullopt;
            const qint64 id = request.path.mid(4).section(u'.', 0, 0).toLongLong();
            return test::ScriptedReply::bytes(benchThumbnail(id), "image/jpeg");
        });
        s->useAsApiBase();
        return s;
    }();
    return *server;
}

} // namespace skyvane::bench
