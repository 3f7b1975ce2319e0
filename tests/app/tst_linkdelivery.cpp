#include "support/TestMain.h"

#include "AppTestSession.h"
#include "AppTestWindows.h"
#include "app/MacDeepLinkHandler.h"
#include "app/SceneWindow.h"
#include "app/SkyvaneMacApp.h"
#include "app/WindowRegistry.h"
#include "ui/MacActionState.h"

using namespace skyvane;
using namespace skyvane::test;

namespace {

QList<qint64> photoWindows() {
    QList<qint64> ids;
    for (SceneWindow* window : registry().windows(QStringLiteral("photo")))
        ids.append(window->value().value_or(0));
    return ids;
}

MacDeepLinkHandler* handlerOf(SceneWindow* window) {
    return window->findChild<MacDeepLinkHandler*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

// Links from the command line and from later starts reach a main window's link handler.
class TestLinkDelivery : public QObject {
    Q_OBJECT

    std::unique_ptr<SkyvaneMacApp> app;

private Q_SLOTS:
    void initTestCase() {
        prepareSession();
        app = std::make_unique<SkyvaneMacApp>();
    }

    void linksWaitForTheWindowsAndGoToTheMainWindow() {
        // Given on the command line: opened once the windows are there.
        app->openLinks({QStringLiteral("skyvane://photo/12")});
        QVERIFY(registry().windows().isEmpty());
        app->start();
        const QList<SceneWindow*> mains = registry().windows(QStringLiteral("main"));
        QCOMPARE(mains.size(), 1);
        QVERIFY(handlerOf(mains.constFirst()));
        QCOMPARE(photoWindows(), QList<qint64>{12});

        // Handed over later: the same photo window comes forward, another one opens.
        app->openLinks({QStringLiteral("skyvane://photo/12"), QStringLiteral("skyvane-mac://photo?id=13")});
        QCOMPARE(photoWindows(), (QList<qint64>{12, 13}));

        app->openLinks({QStringLiteral("skyvane://photo/12?id=012")});
        QCOMPARE(handlerOf(mains.constFirst())->action()->message(),
                 std::optional<QString>(QStringLiteral("链接无效")));
        handlerOf(mains.constFirst())->action()->setMessage(std::nullopt);
    }

    void aLinkWithoutMainWindowOpensOne() {
        for (SceneWindow* window : registry().windows(QStringLiteral("main")))
            window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(registry().windows(QStringLiteral("main")).isEmpty());
        app->openLinks({QStringLiteral("skyvane://user/5")});
        QCOMPARE(registry().windows(QStringLiteral("main")).size(), 1);
        QCOMPARE(registry().windows(QStringLiteral("profile")).size(), 1);

        // A start without links only brings a main window forward.
        app->openLinks({});
        QCOMPARE(registry().windows(QStringLiteral("main")).size(), 1);
    }
};

SKYVANE_TEST_MAIN(TestLinkDelivery)
#include "tst_linkdelivery.moc"
