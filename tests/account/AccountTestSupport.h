#pragma once

// Helpers shared by the account tests: a member signed in without the network, and a reader for
// the multipart bodies the fake server recorded.

#include "model/User.h"
#include "net/MacSession.h"
#include "support/FakeServer.h"

#include <QBuffer>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QTest>

Q_DECLARE_METATYPE(skyvane::test::ScriptedReply)

namespace skyvane::test {

inline User member(qint64 id, const QString& email = {}) {
    User user;
    user.id = id;
    user.username = QStringLiteral("member%1").arg(id);
    user.email = email;
    return user;
}

// Signs `user` in as if a sign-in reply had arrived, replacing whoever was signed in.
inline void signInLocally(const User& user, const QString& token = {}) {
    LoginResponse reply;
    reply.success = true;
    reply.token = token.isEmpty() ? QStringLiteral("local-%1").arg(user.id) : token;
    reply.user = user;
    MacSession::shared().applyLogin(reply, std::nullopt);
}

// A JSON reply that the server holds back for `delayMs`, to land after something else happened.
inline ScriptedReply delayedJsonReply(const QByteArray& body, int delayMs) {
    ScriptedReply reply = ScriptedReply::json(body);
    reply.delayMs = delayMs;
    return reply;
}

inline QByteArray loginReply(qint64 id, const QByteArray& token, const QByteArray& extra = {}) {
    return R"({"success":true,"message":"ok","token":")" + token + R"(","user":{"id":)" +
           QByteArray::number(id) + R"(,"username":"u)" + QByteArray::number(id) +
           R"(","email":"u@x.example")" + extra + "}}";
}

inline QByteArray smallJPEG() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x60, 0xa0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

struct MultipartPart {
    QByteArray disposition; // the Content-Disposition line's value
    QByteArray contentType; // empty for text fields
    QByteArray body;
    QByteArray name;
    QByteArray filename;
};

// Splits a recorded multipart body at its boundary. Fails the test (and returns nothing) when the
// body does not have the layout the client writes.
inline QList<MultipartPart> parseMultipart(const RecordedRequest& request) {
    const QByteArray prefix = "multipart/form-data; boundary=";
    const QByteArray contentType = request.header("Content-Type");
    if (!contentType.startsWith(prefix)) {
        QTest::qFail("not multipart", __FILE__, __LINE__);
        return {};
    }
    const QByteArray boundary = contentType.mid(prefix.size());
    const QByteArray closing = "\r\n--" + boundary + "--\r\n";
    const QByteArray delimiter = "--" + boundary + "\r\n";
    QByteArray body = request.body;
    if (!body.endsWith(closing) || !body.startsWith(delimiter)) {
        QTest::qFail("multipart body not closed or opened by its boundary", __FILE__, __LINE__);
        return {};
    }
    body.chop(closing.size());
    QList<MultipartPart> parts;
    qsizetype at = delimiter.size();
    while (at <= body.size()) {
        qsizetype next = body.indexOf("\r\n" + delimiter, at);
        const bool last = next < 0;
        const QByteArray chunk = body.mid(at, last ? -1 : next - at);
        const qsizetype split = chunk.indexOf("\r\n\r\n");
        MultipartPart part;
        const QList<QByteArray> headers = chunk.left(split).split('\n');
        for (QByteArray line : headers) {
            line = line.trimmed();
            if (line.startsWith("Content-Disposition: "))
                part.disposition = line.mid(21);
            else if (line.startsWith("Content-Type: "))
                part.contentType = line.mid(14);
        }
        part.body = chunk.mid(split + 4);
        const qsizetype nameAt = part.disposition.indexOf("name=\"");
        part.name = part.disposition.mid(nameAt + 6, part.disposition.indexOf('"', nameAt + 6) - nameAt - 6);
        const qsizetype fileAt = part.disposition.indexOf("filename=\"");
        if (fileAt >= 0)
            part.filename =
                part.disposition.mid(fileAt + 10, part.disposition.indexOf('"', fileAt + 10) - fileAt - 10);
        parts.append(part);
        if (last)
            break;
        at = next + 2 + delimiter.size();
    }
    return parts;
}

} // namespace skyvane::test
