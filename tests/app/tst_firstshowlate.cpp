#include "support/TestMain.h"

#include "net/FirstShow.h"

#include <QWidget>

using namespace skyvane;

// Work asked for after a window is already on screen, with nobody having waited for it, runs on
// the next turn of the event loop rather than waiting for an expose that may never come.
class TestFirstShowLate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void workAskedForAfterTheFirstWindowRuns() {
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bool ran = false;
        afterFirstShow([&] { ran = true; });
        QVERIFY(!ran);
        QTRY_VERIFY(ran);
        QVERIFY(firstWindowShown());
    }
};

SKYVANE_TEST_MAIN(TestFirstShowLate)
#include "tst_firstshowlate.moc"
