/*
 * Checks the phase a watcher reports for the window around its page: active, inactive while
 * another window has the focus, background while hidden or minimised. The tests drive real
 * windows, whose state changes arrive through the event loop, so phases are polled, and signal
 * spies check that no change is repeated or lost.
 */
#include "support/TestMain.h"

#include "ui/WindowPhaseWatcher.h"

#include <QSignalSpy>
#include <QVBoxLayout>

using namespace skyvane;

namespace {

// A page inside a top-level window, as pages sit in the main window.
struct PhaseWindow {
    // The member order matters: page needs window as its parent, and watcher needs page.
    QWidget window;
    QWidget* page = new QWidget(&window);
    WindowPhaseWatcher* watcher = new WindowPhaseWatcher(page);

    PhaseWindow() {
        (new QVBoxLayout(&window))->addWidget(page);
        window.resize(200, 150);
    }
};

void activatePhaseWindow(QWidget& window) {
    window.show();
    window.raise();
    // This only asks the window system, which may delay or refuse; setActiveWindow() sets Qt's own
    // record of the active window.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
}

} // namespace

class TestWindowPhaseWatcher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsActivationMinimisingAndHiding() {
        PhaseWindow first;
        QCOMPARE(first.watcher->phase(), ScenePhase::Background);
        QSignalSpy changes(first.watcher, &WindowPhaseWatcher::phaseChanged);

        activatePhaseWindow(first.window);
        QTRY_COMPARE(first.watcher->phase(), ScenePhase::Active);
        QTRY_VERIFY(first.watcher->applicationActive());

        PhaseWindow second;
        activatePhaseWindow(second.window);
        QTRY_COMPARE(second.watcher->phase(), ScenePhase::Active);
        QTRY_COMPARE(first.watcher->phase(), ScenePhase::Inactive);

        first.window.showMinimized();
        QTRY_COMPARE(first.watcher->phase(), ScenePhase::Background);
        activatePhaseWindow(first.window);
        // show() leaves a minimised window minimised, so showNormal() is what brings it back.
        first.window.showNormal();
        QTRY_COMPARE(first.watcher->phase(), ScenePhase::Active);

        first.window.hide();
        QTRY_COMPARE(first.watcher->phase(), ScenePhase::Background);
        // Each step was reported once, in order.
        QList<ScenePhase> seen;
        for (const QList<QVariant>& change : changes)
            seen << change.at(0).value<ScenePhase>();
        QCOMPARE(seen, (QList<ScenePhase>{ScenePhase::Active, ScenePhase::Inactive, ScenePhase::Background,
                                          ScenePhase::Active, ScenePhase::Background}));
    }

    // A page moved into another window follows that window.
    void followsTheViewIntoAnotherWindow() {
        PhaseWindow first;
        // Takes over the page below and deletes it, being destroyed before first.
        QWidget other;
        other.resize(100, 100);
        activatePhaseWindow(other);
        QTRY_VERIFY(other.isActiveWindow());
        first.page->setParent(&other);
        // setParent() hides a widget, so the page has to be shown again.
        first.page->show();
        QTRY_COMPARE(first.watcher->phase(), ScenePhase::Active);
    }

    void overridesPinWhatIsReported() {
        PhaseWindow page;
        QSignalSpy phases(page.watcher, &WindowPhaseWatcher::phaseChanged);
        QSignalSpy application(page.watcher, &WindowPhaseWatcher::applicationActiveChanged);
        page.watcher->overridePhase(ScenePhase::Inactive);
        page.watcher->overrideApplicationActive(false);
        QCOMPARE(page.watcher->phase(), ScenePhase::Inactive);
        QVERIFY(!page.watcher->applicationActive());
        activatePhaseWindow(page.window);
        // Gives the activation time to arrive, so that a phase slipping past the override would be
        // seen.
        QTest::qWait(50);
        QCOMPARE(page.watcher->phase(), ScenePhase::Inactive);
        page.watcher->overridePhase(std::nullopt);
        QTRY_COMPARE(page.watcher->phase(), ScenePhase::Active);
        // Background to Inactive when pinned, Inactive to Active when released; the activation in
        // between reports nothing.
        QCOMPARE(phases.size(), 2);
    }
};

SKYVANE_TEST_MAIN(TestWindowPhaseWatcher)
#include "tst_windowphasewatcher.moc"
