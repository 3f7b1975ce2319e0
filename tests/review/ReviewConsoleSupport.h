#pragma once

// Helpers the staff console tests share (the folder builds as one unit): a staff member signed in
// without the network, queue rows and detail replies as the server writes them, and the actions
// of the "api/admin.php" requests a fake server recorded.

#include "model/User.h"
#include "net/MacSession.h"
#include "support/FakeServer.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

namespace skyvane::test {

inline void signInStaff(qint64 id, const QString& role, const QString& username = {}) {
    User user;
    user.id = id;
    user.username = username.isEmpty() ? QStringLiteral("staff%1").arg(id) : username;
    user.role = role;
    LoginResponse reply;
    reply.success = true;
    reply.token = QStringLiteral("staff-token-%1").arg(id);
    reply.user = user;
    MacSession::shared().applyLogin(reply, std::nullopt);
}

inline QByteArray queueRowJSON(qint64 id, const QByteArray& title, const QByteArray& queue = "first",
                               const QByteArray& extra = {}) {
    QByteArray row = R"({"id":)" + QByteArray::number(id) + R"(,"title":")" + title + R"(","username":"u)" +
                     QByteArray::number(id) + R"(","status":"pending")";
    if (!queue.isEmpty())
        row += R"(,"review_queue":")" + queue + '"';
    return row + extra + '}';
}

inline QByteArray queueReplyJSON(const QList<QByteArray>& rows) {
    QByteArray out = R"({"success":true,"photos":[)";
    for (qsizetype i = 0; i < rows.size(); ++i)
        out += (i ? "," : "") + rows.at(i);
    return out + "]}";
}

inline QByteArray reviewDetailJSON(qint64 id, const QByteArray& extra = {}) {
    return R"({"success":true,"photo":{"id":)" + QByteArray::number(id) +
           R"(,"title":"detail","user_id":77,"file_path":"uploads/x.jpg")" + extra + "}}";
}

// The "action" of every form POST to "api/admin.php", in order, with its photo id.
inline QStringList adminActions(const FakeServer& server) {
    QStringList out;
    for (const RecordedRequest& request : server.requestsTo(QStringLiteral("api/admin.php"))) {
        const QUrlQuery form(QString::fromUtf8(request.body));
        out.append(form.queryItemValue(QStringLiteral("action")) + u':' +
                   form.queryItemValue(QStringLiteral("photo_id")));
    }
    return out;
}

// The fields of a form body by name, decoded.
inline QMap<QString, QString> formFieldsOf(const RecordedRequest& request) {
    QMap<QString, QString> out;
    for (const auto& [name, value] :
         QUrlQuery(QString::fromUtf8(request.body)).queryItems(QUrl::FullyDecoded))
        out.insert(name, value);
    return out;
}

inline QString formAction(const RecordedRequest& request) {
    return QUrlQuery(QString::fromUtf8(request.body)).queryItemValue(QStringLiteral("action"));
}

} // namespace skyvane::test
