/*
 * Drives navigation stacks with key and mouse events and checks depth, page, titles and page
 * lifetime after each step. Pages are pushed onto a root and left again by the back button or
 * Alt+Left, replaced by a new root, or brought in by a link. QPointer guards show when a page has
 * been deleted and not just hidden. Tests that move the focus first wait for the window to become
 * active, since a widget does not hold focus in an inactive one.
 */
#include "support/TestMain.h"

#include "ui/MacNavigationStack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

using namespace skyvane;

namespace {

// The page has no parent, so whoever receives it must take ownership. The object name lets a test
// recognise it later through currentPage().
QWidget* namedNavigationPage(const char* name) {
    auto* page = new QWidget();
    page->setObjectName(QString::fromLatin1(name));
    return page;
}

} // namespace

class TestNavigationStack : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pushAndBack() {
        MacNavigationStack stack;
        stack.setRoot(namedNavigationPage("root"), QStringLiteral("首页"));
        stack.resize(600, 400);
        stack.show();
        stack.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&stack));
        QCOMPARE(stack.depth(), 1);
        // A lone root counts as depth 1, with no back button and nothing for back() to do.
        QVERIFY(!stack.backButton());
        QVERIFY(!stack.back());

        QPointer<QWidget> profile = namedNavigationPage("profile");
        stack.push(profile, QStringLiteral("摄影师"));
        QCOMPARE(stack.depth(), 2);
        QCOMPARE(stack.currentPage(), profile.data());
        QVERIFY(profile->isVisible());
        // The button carries the title of the page below: 首页 under the profile, then 摄影师 once the
        // story lies on top.
        QCOMPARE(stack.backButton()->text(), QStringLiteral("‹ 首页"));
        // The page below stays shown, so nothing of it stops or reloads, but takes no input.
        QWidget* root = stack.root();
        QVERIFY(root->isVisible());
        QVERIFY(!root->isEnabled());
        // The title label is searched for under the page's parent, so it is the top page's own
        // title, 摄影师, while the button beside it names 首页.
        QCOMPARE(stack.currentPage()
                     ->parentWidget()
                     ->findChild<QLabel*>(QStringLiteral("navigationTitle"))
                     ->text(),
                 QStringLiteral("摄影师"));

        QPointer<QWidget> story = namedNavigationPage("story");
        stack.push(story, QStringLiteral("热点"));
        QCOMPARE(stack.backButton()->text(), QStringLiteral("‹ 摄影师"));

        // Alt+Left goes back like the button; the page left is deleted, the one below kept.
        stack.backButton()->setFocus();
        QTest::keyClick(stack.backButton(), Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(stack.depth(), 2);
        QCOMPARE(stack.currentPage(), profile.data());
        // Depth falls at once, but the page may be deleted later from the event loop, hence the
        // wait.
        QTRY_VERIFY(!story);
        QTest::mouseClick(stack.backButton(), Qt::LeftButton);
        QCOMPARE(stack.depth(), 1);
        QCOMPARE(stack.currentPage()->objectName(), QStringLiteral("root"));
        QTRY_VERIFY(!profile);
        // Going back must undo the disabling done by the push, or the root would stay dead to
        // input.
        QVERIFY(stack.root()->isEnabled());
        // At the root the key does nothing.
        QTest::keyClick(stack.currentPage(), Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(stack.depth(), 1);
    }

    // A click on a sidebar row leaves the keyboard outside the stack; the key still goes back.
    void altLeftGoesBackWithTheFocusOutsideTheStack() {
        QWidget window;
        auto* sidebar = new QListWidget(&window);
        sidebar->addItems({QStringLiteral("首页"), QStringLiteral("图库")});
        // List and stack are siblings, so a key the list ignores travels up to the window and does
        // not pass through the stack.
        auto* stack = new MacNavigationStack(&window);
        auto* row = new QHBoxLayout(&window);
        row->addWidget(sidebar);
        row->addWidget(stack, 1);
        stack->setRoot(namedNavigationPage("root"), QStringLiteral("首页"));
        window.resize(700, 400);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        stack->push(namedNavigationPage("hotspot"), QStringLiteral("热点"));
        sidebar->setFocus();
        QTRY_VERIFY(sidebar->hasFocus());

        QTest::keyClick(sidebar, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(stack->depth(), 1);
        // Going back must not pull the focus out of the sidebar.
        QVERIFY(sidebar->hasFocus());
        // At the root the key does nothing and goes nowhere else.
        QTest::keyClick(sidebar, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(stack->depth(), 1);
    }

    // With a stack inside a pushed page, the key leaves the inner page first, then the outer one;
    // a stack that is not shown keeps its pages.
    void altLeftTakesTheInnermostShownStackBack() {
        QWidget window;
        auto* sidebar = new QListWidget(&window);
        auto* outer = new MacNavigationStack(&window);
        auto* hidden = new MacNavigationStack(&window);
        auto* row = new QHBoxLayout(&window);
        row->addWidget(sidebar);
        row->addWidget(outer, 1);
        row->addWidget(hidden);
        outer->setRoot(namedNavigationPage("root"), QStringLiteral("首页"));
        hidden->setRoot(namedNavigationPage("otherRoot"), QStringLiteral("图库"));
        // The hidden stack needs a page to lose: had it answered the key, its depth would drop
        // from 2 to 1.
        hidden->push(namedNavigationPage("otherPage"), QStringLiteral("摄影师"));
        hidden->hide();
        auto* inner = new MacNavigationStack();
        inner->setRoot(namedNavigationPage("innerRoot"), QStringLiteral("活动"));
        outer->push(inner, QStringLiteral("活动"));
        inner->push(namedNavigationPage("chat"), QStringLiteral("聊天"));
        window.resize(800, 400);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        sidebar->setFocus();
        QTRY_VERIFY(sidebar->hasFocus());

        // Both shown stacks start at depth 2. The first key takes inner to 1 and leaves outer at
        // 2; the second finds inner at its root and takes outer to 1. Inner is not read after
        // that, because it is the page outer has just dropped.
        QTest::keyClick(sidebar, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(inner->depth(), 1);
        QCOMPARE(outer->depth(), 2);
        QTest::keyClick(sidebar, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(outer->depth(), 1);
        QCOMPARE(hidden->depth(), 2);
    }

    void newRootReplacesTheWholeStack() {
        MacNavigationStack stack;
        QPointer<QWidget> root = namedNavigationPage("home");
        stack.setRoot(root, QStringLiteral("首页"));
        QPointer<QWidget> pushed = namedNavigationPage("profile");
        stack.push(pushed, QStringLiteral("摄影师"));
        // Both old pages must go, the covered root as well as the one on top, leaving depth 1.
        stack.setRoot(namedNavigationPage("gallery"), QStringLiteral("图库"));
        QCOMPARE(stack.depth(), 1);
        QCOMPARE(stack.currentPage()->objectName(), QStringLiteral("gallery"));
        QTRY_VERIFY(!root);
        QTRY_VERIFY(!pushed);
    }

    // A link inside a page pushes its destination onto the stack it is shown in; outside any stack
    // the destination is dropped.
    void linksPushOntoTheEnclosingStack() {
        MacNavigationStack stack;
        auto* root = namedNavigationPage("root");
        // The link holds a function that makes the page, not a page, so the destination is built
        // when the link is followed.
        auto* link = new MacNavigationLink([] { return namedNavigationPage("destination"); },
                                           QStringLiteral("热点"), root);
        auto* row = new QHBoxLayout(link);
        row->addWidget(new QLabel(QStringLiteral("<b>row</b>")));
        stack.setRoot(root, QStringLiteral("首页"));
        // The link finds its stack through its parents, so this holds only once setRoot has taken
        // in the root that contains it.
        QCOMPARE(MacNavigationStack::enclosing(link), &stack);
        link->click();
        QCOMPARE(stack.depth(), 2);
        QCOMPARE(stack.currentPage()->objectName(), QStringLiteral("destination"));
        QCOMPARE(stack.currentTitleKey(), QStringLiteral("热点"));

        QPointer<QWidget> orphan = namedNavigationPage("orphan");
        QWidget outside;
        // pushDestination owns the page even when it fails: the orphan is already deleted when the
        // call returns, so a caller must not use it afterwards.
        QVERIFY(!pushDestination(&outside, orphan, QStringLiteral("x")));
        QVERIFY(!orphan);
    }
};

// The moc include has to come after the class, as its generated code needs the full declaration.
SKYVANE_TEST_MAIN(TestNavigationStack)
#include "tst_navigationstack.moc"
