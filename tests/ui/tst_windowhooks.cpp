/*
 * Checks openWindow() and dismissWindow() with no handler installed and with recorders in place.
 * Calls are noted as scene and value joined by a colon, with nothing after it when no value is
 * given.
 */
#include "support/TestMain.h"

#include "support/WindowHookRecorder.h"
#include "ui/WindowHooks.h"

using namespace skyvane;

class TestWindowHooks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Without an application nothing opens, and nothing fails either.
    void defaultOnlyWarns() {
        // Has to precede the call; Qt Test also fails the test if the announced message never
        // comes.
        QTest::ignoreMessage(QtWarningMsg, "no window registry to open \"photo:3\"");
        openWindow(scene::kPhoto, 3);
        QTest::ignoreMessage(QtWarningMsg, "no window registry to dismiss \"upload:\"");
        dismissWindow(QStringLiteral("upload"));
    }

    // Recorders nest, and each puts back what it replaced.
    void recordersNestAndRestore() {
        test::WindowHookRecorder outer;
        {
            test::WindowHookRecorder inner;
            openWindow(scene::kPhoto, 42);
            dismissWindow(scene::kReupload, 9);
            QCOMPARE(inner.opened(), QStringList{QStringLiteral("photo:42")});
            QCOMPARE(inner.dismissed(), QStringList{QStringLiteral("reupload:9")});
        }
        // Only this call may reach outer, which also shows that inner passed nothing on.
        openWindow(scene::kUpload);
        QCOMPARE(outer.opened(), QStringList{QStringLiteral("upload:")});
        QVERIFY(outer.dismissed().isEmpty());
    }
};

SKYVANE_TEST_MAIN(TestWindowHooks)
#include "tst_windowhooks.moc"
