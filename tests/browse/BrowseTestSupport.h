#pragma once

// Helpers of the browsing tests: replies the home page and discovery expect, and a page shown
// inside a navigation stack the way the main window shows it.

#include "app/AppTestSession.h"
#include "support/FakeServer.h"
#include "ui/MacNavigationStack.h"

#include <QByteArray>
#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QUrlQuery>

namespace skyvane::test {

inline QByteArray photoJSON(qint64 id, const QByteArray& title = {}) {
    return R"({"id":)" + QByteArray::number(id) + R"(,"title":")" +
           (title.isEmpty() ? "p" + QByteArray::number(id) : title) + R"(","thumbnail_url":"t/)" +
           QByteArray::number(id) + R"(.jpg","file_path":"f/)" + QByteArray::number(id) + R"(.jpg"})";
}

inline QByteArray photoArrayJSON(qint64 first, qint64 count) {
    QByteArrayList items;
    for (qint64 id = first; id < first + count; ++id)
        items.append(photoJSON(id));
    return "[" + items.join(',') + "]";
}

inline QString queryValue(const RecordedRequest& request, const QString& name) {
    return QUrlQuery(QString::fromUtf8(request.rawQuery)).queryItemValue(name, QUrl::FullyDecoded);
}

// The paths requested, in order, leaving out images and the recommendation preference.
inline QStringList requestedPaths(const FakeServer& server) {
    QStringList out;
    for (const RecordedRequest& request : server.requests()) {
        if (request.path.startsWith(u"api/"))
            out.append(request.path +
                       (request.rawQuery.isEmpty() ? QString() : u'?' + QString::fromUtf8(request.rawQuery)));
    }
    return out;
}

// A stack holding `page` at its root, shown in a window.
inline MacNavigationStack* showInStack(QWidget* page, const QString& titleKey = QStringLiteral("首页")) {
    auto* stack = new MacNavigationStack();
    stack->setRoot(page, titleKey);
    stack->resize(1100, 900);
    stack->show();
    return stack;
}

} // namespace skyvane::test
