#include "support/TestMain.h"

#include "net/FirstShow.h"

#include <QWidget>

using namespace skyvane;

namespace {

class PaintCountingWidget : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace

// What the client puts off until its first window shows (asking the desktop through a process)
// must wait for that window and its first paint, and must still run.
class TestFirstShow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void workWaitsForTheFirstPaintedWindow() {
        QVERIFY(!firstWindowShown());
        std::vector<int> paintsSeen;
        PaintCountingWidget window;
        afterFirstShow([&] { paintsSeen.push_back(window.paints); });
        afterFirstShow([&] { paintsSeen.push_back(window.paints); });
        QCoreApplication::processEvents();
        QVERIFY(paintsSeen.empty());

        window.resize(200, 100);
        window.show();
        QTRY_COMPARE(paintsSeen.size(), size_t(2));
        QVERIFY(firstWindowShown());
        QVERIFY(paintsSeen.front() >= 1);

        // Once a window has shown, work waits only for the next turn of the event loop.
        afterFirstShow([&] { paintsSeen.push_back(-1); });
        QCOMPARE(paintsSeen.size(), size_t(2));
        QTRY_COMPARE(paintsSeen.size(), size_t(3));
    }
};

SKYVANE_TEST_MAIN(TestFirstShow)
#include "tst_firstshow.moc"
