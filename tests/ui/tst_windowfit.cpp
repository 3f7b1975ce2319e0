/*
 * Checks the arithmetic that fits a wanted window rectangle into the free part of a screen, the
 * same area for each row. A default QSize() is invalid (-1, -1) and has to act as no minimum or no
 * frame.
 */
#include "support/TestMain.h"

#include "ui/WindowFit.h"

using namespace skyvane;

// Window sizes against a small screen: 1600x1000 device pixels at 150 % leave 1066x666 logical
// pixels, less a 32-pixel panel at the top.
class TestWindowFit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fitsTheAvailableArea_data() {
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QRect>("fitted");
        QTest::newRow("main window's first size")
            << QRect(0, 32, 1180, 800) << QSize(820, 560) << QSize() << QRect(0, 32, 1066, 634);
        QTest::newRow("a stored size that fits stays")
            << QRect(100, 80, 900, 500) << QSize(820, 460) << QSize() << QRect(100, 80, 900, 500);
        QTest::newRow("console wider and taller than the screen")
            << QRect(0, 0, 1460, 900) << QSize() << QSize() << QRect(0, 32, 1066, 634);
        // The frame's 30 pixels come off the height: 634 - 30 = 604.
        QTest::newRow("the title bar counts")
            << QRect(0, 32, 1000, 634) << QSize() << QSize(0, 30) << QRect(0, 32, 1000, 604);
        // Moved, not shrunk: x = 1066 - 700 = 366 and y = 32 + 634 - 500 = 166.
        QTest::newRow("a stored place half off screen comes back")
            << QRect(900, 400, 700, 500) << QSize() << QSize() << QRect(366, 166, 700, 500);
        // The minimum wins over the area, so the window hangs 700 - 634 = 66 pixels below it.
        QTest::newRow("never below the window's minimum")
            << QRect(0, 32, 1180, 800) << QSize(820, 700) << QSize() << QRect(0, 32, 1066, 700);
    }

    void fitsTheAvailableArea() {
        QFETCH(QRect, wanted);
        QFETCH(QSize, minimum);
        QFETCH(QSize, frame);
        QFETCH(QRect, fitted);
        QCOMPARE(fittedWindowGeometry(wanted, QRect(0, 32, 1066, 634), minimum, frame), fitted);
    }
};

SKYVANE_TEST_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
