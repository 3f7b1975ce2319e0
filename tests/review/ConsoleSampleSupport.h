#pragma once

// What the tests of the staff console against the sample server share: signing in as one of its
// accounts, the console window opened at a module, and the pause for screenshots.

#include "net/MacSession.h"
#include "review/MacAdminHub.h"
#include "support/Await.h"

#include <QObject>
#include <QString>
#include <QTest>

#include <memory>

namespace skyvane::test {

// Signs in over HTTPS as one of the sample server's accounts.
inline void signInSampleAccount(const char* username, const char* password) {
    awaitVoid(MacSession::shared().login(QString::fromLatin1(username), QString::fromLatin1(password)));
    QVERIFY2(MacSession::shared().signedIn(), qPrintable(MacSession::shared().error().value_or(QString())));
}

// The console shown at `module` (its first module when empty), reading it from `storage` as the
// window's scene storage; `storage` must outlive the window.
inline std::unique_ptr<MacAdminHub> showSampleConsole(std::unique_ptr<QObject>& storage,
                                                      const QString& module = QString()) {
    storage = std::make_unique<QObject>();
    if (!module.isEmpty())
        storage->setProperty(MacAdminHub::kStoredModuleKey, module);
    auto hub = std::make_unique<MacAdminHub>(storage.get());
    hub->setWindowTitle(QStringLiteral("管理后台"));
    hub->resize(1420, 860);
    hub->move(10, 10);
    hub->show();
    return hub;
}

// With SKYVANE_SHOWCASE_MS set, leaves what is on screen there that long (screenshots under Xvfb).
inline void showcasePause() {
    const int ms = qEnvironmentVariableIntValue("SKYVANE_SHOWCASE_MS");
    if (ms > 0)
        QTest::qWait(ms);
}

} // namespace skyvane::test
