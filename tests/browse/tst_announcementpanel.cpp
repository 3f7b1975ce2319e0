/*
 * Checks the announcement panel as a user meets it: its layout over the host window, scrolling of
 * long text, the ways to close it, and its opening and leaving transitions. Most tests build a
 * Host, which returns once the opening transition has ended, then click or resize and read the
 * panel or the close counter. The transition test makes its own window, because it has to look at
 * the panel while it is still moving.
 */
#include "support/TestMain.h"

#include "browse/MacAnnouncementPanel.h"

#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace skyvane;

namespace {

// A host window with the panel over it; the panel counts how often it asks to close.
struct Host {
    // Parent of the panel, so destroying the window destroys a panel that is still there; the
    // tests never delete host.panel themselves.
    QWidget window;
    int closes = 0;
    MacAnnouncementPanel* panel;

    // Blocks until the panel has settled, because the card is hidden while the transition runs and
    // could not be clicked or measured. The close callback holds this Host's address, so a Host
    // must stay where it was built.
    explicit Host(const QString& text) {
        window.resize(900, 700);
        panel = new MacAnnouncementPanel(
            text, [this] { ++closes; }, &window);
        window.show();
        panel->present();
        (void)QTest::qWaitForWindowExposed(&window);
        (void)QTest::qWaitFor([this] { return !panel->isAnimating(); }, skyvane::test::kHangMs);
    }
};

// The style the application uses while the desktop asks for reduced motion.
class ReducedMotionStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // A duration of zero is how a Qt style says that widgets should not animate; other hints
        // keep the base style's answer.
        if (hint == SH_Widget_Animation_Duration)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

class TestAnnouncementPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsTitleTextAndButton() {
        Host host(QStringLiteral("<b>不是标记</b>\n第二行"));
        QVERIFY(host.panel->isVisible());
        QCOMPARE(host.panel->geometry(), host.window.rect());
        QCOMPARE(host.panel->titleLabel()->text(), QStringLiteral("公告"));
        QCOMPARE(host.panel->acknowledgeButton()->text(), QStringLiteral("我知道了"));
        // Shown as given: plain text, selectable.
        QCOMPARE(host.panel->textLabel()->text(), QStringLiteral("<b>不是标记</b>\n第二行"));
        // text() returns the source string whether or not it is rendered as markup, so the format
        // has to be checked as well.
        QCOMPARE(host.panel->textLabel()->textFormat(), Qt::PlainText);
        QVERIFY(host.panel->textLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(host.panel->card()->width(), MacAnnouncementPanel::kCardWidth);
        QCOMPARE(host.panel->card()->geometry().center(), host.window.rect().center());
        // The panel follows its host.
        host.window.resize(1000, 760);
        QCOMPARE(host.panel->geometry(), host.window.rect());
    }

    void longTextScrollsInsideTheCard() {
        QStringList lines;
        for (int i = 0; i < 80; ++i)
            lines.append(QStringLiteral("第 %1 行公告内容").arg(i));
        Host host(lines.join(u'\n'));
        // The 80 lines need more room than the limit: the scroll area stops at its maximum height
        // and the rest is reached through the scroll bar.
        QCOMPARE(host.panel->textScroll()->height(), MacAnnouncementPanel::kTextMaximumHeight);
        QVERIFY(host.panel->textScroll()->verticalScrollBar()->maximum() > 0);
        QVERIFY(host.panel->card()->height() < host.window.height());
    }

    void eachWayOfClosingRunsCloseOnce_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("button") << "button";
        QTest::newRow("escape") << "escape";
        QTest::newRow("backdrop") << "backdrop";
        QTest::newRow("card") << "card";
    }

    void eachWayOfClosingRunsCloseOnce() {
        QFETCH(QString, way);
        Host host(QStringLiteral("公告内容"));
        if (way == u"button") {
            QTest::mouseClick(host.panel->acknowledgeButton(), Qt::LeftButton);
        } else if (way == u"escape") {
            // Sent to the button and not to the panel, so Escape has to work while a child
            // receives the keys.
            QTest::keyClick(host.panel->acknowledgeButton(), Qt::Key_Escape);
        } else if (way == u"backdrop") {
            // The point is in panel coordinates, close to the corner and away from the centred
            // card.
            QTest::mouseClick(host.panel, Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            // Qt hands a mouse press that a child ignores on to its parent, so without care a
            // click on the card would count as one on the backdrop.
            QTest::mouseClick(host.panel->card(), Qt::LeftButton, {}, QPoint(10, 10));
        }
        QCOMPARE(host.closes, way == u"card" ? 0 : 1);
    }

    void transitionFollowsReducedMotion() {
        QWidget window;
        window.resize(900, 700);
        window.show();
        auto* animated = new MacAnnouncementPanel(
            QStringLiteral("公告内容"), [] {}, &window);
        animated->present();
        QVERIFY(animated->isAnimating());
        QVERIFY(!animated->card()->isVisible()); // drawn scaled while the transition runs
        QTRY_VERIFY(!animated->isAnimating());
        QVERIFY(animated->card()->isVisible());
        delete animated;

        // The style applies to the whole application and must be in place before the next panel is
        // presented; QApplication takes ownership of it.
        QApplication::setStyle(new ReducedMotionStyle(QStringLiteral("Fusion")));
        QPointer<MacAnnouncementPanel> still = new MacAnnouncementPanel(
            QStringLiteral("公告内容"), [] {}, &window);
        still->present();
        QVERIFY(!still->isAnimating());
        QVERIFY(still->card()->isVisible());
        still->dismiss();
        QVERIFY(!still->isVisible());
        // Deferred deletion normally waits for the event loop. Sending those events by hand shows
        // that dismiss() without a transition schedules the deletion at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!still);
        QApplication::setStyle(QStringLiteral("Fusion"));
    }

    void dismissEndsThePanel() {
        Host host(QStringLiteral("公告内容"));
        // The panel deletes itself after leaving, and QPointer turns null when it does, so the
        // wait at the end never touches a dead object.
        QPointer<MacAnnouncementPanel> panel = host.panel;
        panel->dismiss();
        // Leaving, it asks for nothing more.
        QTest::mouseClick(panel->acknowledgeButton(), Qt::LeftButton);
        QCOMPARE(host.closes, 0);
        QTRY_VERIFY(!panel);
    }
};

SKYVANE_TEST_MAIN(TestAnnouncementPanel)
#include "tst_announcementpanel.moc"
