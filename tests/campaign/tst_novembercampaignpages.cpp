/*
 * Drives the preview pages and the terms page directly, without a gate around them. Callbacks that
 * count stand in for what follows each page, so the tests can tell moving within a page from
 * handing on. Pages are inspected through object names, fixed texts and the focus, and the last
 * test switches the language under pages that already exist. The language is a shared preference,
 * so it is removed after each test.
 */
#include "support/TestMain.h"

#include "campaign/SVNovemberCampaignPreview.h"
#include "campaign/SVNovemberCampaignTerms.h"
#include "net/LocalizationCatalog.h"
#include "net/Preferences.h"
#include "ui/MacGlass.h"

#include <QCheckBox>
#include <QLabel>
#include <QProxyStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

using namespace skyvane;

namespace {

// A style that reports the animation duration the desktop asks for (0: reduced motion).
class PagesMotionStyle : public QProxyStyle {
public:
    // Naming Fusion as the base keeps the other style answers independent of the desktop the tests
    // run on.
    explicit PagesMotionStyle(int duration) : QProxyStyle(QStringLiteral("Fusion")), duration_(duration) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_Widget_Animation_Duration)
            return duration_;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    int duration_;
};

// A missing title gives an empty text, so the comparison fails with a message instead of crashing
// on a null label.
QString pageTitleOf(const SVNovemberCampaignPreview& preview) {
    auto* title = preview.pageColumn()->findChild<QLabel*>(QStringLiteral("campaignPageTitle"));
    return title ? title->text() : QString();
}

// Paragraphs shown with 5 points between their lines.
int spacedParagraphsOf(const SVNovemberCampaignPreview& preview) {
    int spaced = 0;
    for (const QLabel* label : preview.pageColumn()->findChildren<QLabel*>()) {
        // Line spacing is carried in the HTML of rich text, so other labels cannot count.
        if (label->textFormat() != Qt::RichText)
            continue;
        QTextDocument document;
        document.setHtml(label->text());
        // Only the first block is examined, so a label adds at most one to the count however many
        // paragraphs it holds.
        const QTextBlockFormat format = document.begin().blockFormat();
        if (format.lineHeightType() == QTextBlockFormat::LineDistanceHeight && format.lineHeight() == 5)
            ++spaced;
    }
    return spaced;
}

// Covers the basic block of CJK ideographs, U+4E00 to U+9FFF. Full-width punctuation lies outside
// it and does not count as Chinese here.
bool hasHanCharacters(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}

// Every text a page shows: labels, buttons (their accessible names too) and the check box.
QStringList visibleTextsOf(const QWidget* page) {
    QStringList texts;
    for (const QLabel* label : page->findChildren<QLabel*>())
        texts << label->text();
    // QCheckBox is a QAbstractButton too, so the agree box is found here along with the push
    // buttons.
    for (const QAbstractButton* button : page->findChildren<QAbstractButton*>())
        texts << button->text() << button->accessibleName();
    return texts;
}

// The preference is stored before the event goes out, so a page that reads its texts again on
// LanguageChange finds the new language.
void setPagesLanguage(const QString& language, const QList<QWidget*>& pages) {
    Preferences::shared().setValue(QStringLiteral("sv.mac.language"), language);
    for (QWidget* page : pages) {
        QEvent change(QEvent::LanguageChange);
        // sendEvent() delivers at once and does not take ownership, so the event can live on the
        // stack and the texts can be compared on return.
        QCoreApplication::sendEvent(page, &change);
    }
}

} // namespace

class TestNovemberCampaignPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A language left in the store would change the Chinese texts that the other tests compare
    // with.
    void cleanup() { Preferences::shared().remove(QStringLiteral("sv.mac.language")); }

    // The first page: its indicator, no way back, and the way on.
    void previewStartsOnTheFirstPage() {
        SVNovemberCampaignPreview preview([] {}, 4);
        QCOMPARE(preview.page(), 0);
        // The page number counts from 0 and the indicator from 1 with two digits, so page 0 reads
        // 01.
        QCOMPARE(preview.indicator()->text(), QStringLiteral("01 / 04"));
        // isHidden() asks for the widget's own flag. isVisible() would be false for the whole
        // preview here, as it is never shown.
        QVERIFY(preview.backButton()->isHidden());
        QCOMPARE(preview.forwardButton()->text(), QStringLiteral("下一页"));
        QCOMPARE(pageTitleOf(preview), QStringLiteral("11月传图活动"));
        QVERIFY(preview.findChild<QLabel*>(QStringLiteral("campaignDates")));
        QCOMPARE(MacGlass::of(preview.forwardButton())->shape().kind, GlassShape::Kind::Capsule);
        QCOMPARE(MacGlass::of(preview.backButton())->shape().kind, GlassShape::Kind::Circle);
        QCOMPARE(preview.backButton()->accessibleName(), QStringLiteral("上一页"));
    }

    // Steps stop at both ends; the last page's button hands on exactly once per press and stays.
    void stepsAreClampedAndTheLastPageCompletes() {
        int completed = 0;
        SVNovemberCampaignPreview preview([&completed] { ++completed; }, 4);
        // One step back from page 0 would be -1; the page must stay 0.
        preview.stepPage(-1);
        QCOMPARE(preview.page(), 0);
        const QStringList titles{QStringLiteral("11月传图活动"), QStringLiteral("三种定制周边"),
                                 QStringLiteral("以上传时间为准"), QStringLiteral("审核完成后公布排名")};
        // Page 0 is where the preview already stands, so three clicks cover pages 1 to 3.
        for (int page = 1; page < 4; ++page) {
            preview.forwardButton()->click();
            QCOMPARE(preview.page(), page);
            QCOMPARE(pageTitleOf(preview), titles.at(page));
            QVERIFY(!preview.backButton()->isHidden());
            if (page == 2)
                QCOMPARE(spacedParagraphsOf(preview), 3);
        }
        // findChild() also finds hidden widgets, so null means that the card of page 1 has left
        // the widget tree.
        QVERIFY(preview.findChild<QWidget*>(QStringLiteral("campaignPrizeCard")) == nullptr);
        // Stepping beyond the last page neither moves nor completes; only the button hands on, as
        // the count of 0 below shows.
        preview.stepPage(1);
        QCOMPARE(preview.page(), 3);
        QCOMPARE(preview.indicator()->text(), QStringLiteral("04 / 04"));
        QCOMPARE(preview.forwardButton()->text(), QStringLiteral("阅读活动条款"));
        QCOMPARE(completed, 0);
        preview.forwardButton()->click();
        QCOMPARE(completed, 1);
        QCOMPARE(preview.page(), 3);

        preview.backButton()->click();
        QCOMPARE(preview.page(), 2);
        preview.stepPage(-1);
        // The back button went from 3 to 2 and this step from 2 to 1, where the prize card is
        // built again.
        QCOMPARE(pageTitleOf(preview), titles.at(1));
        QVERIFY(preview.findChild<QWidget*>(QStringLiteral("campaignPrizeCard")));
        QCOMPARE(preview.findChildren<QWidget*>(QStringLiteral("campaignPrizeRow")).size(), 3);
        QCOMPARE(completed, 1);
    }

    // The arrows step and Return goes on, wherever the focus is in the page.
    void keysStepAndGoOn() {
        int completed = 0;
        SVNovemberCampaignPreview preview([&completed] { ++completed; }, 4);
        preview.resize(640, 600);
        preview.show();
        // Waits for the active window and not just a visible one, because the focus checks and key
        // presses below depend on it.
        QVERIFY(QTest::qWaitForWindowActive(&preview));
        QCOMPARE(QApplication::focusWidget(), preview.forwardButton());
        // Two steps right lead from page 0 to 2, and one left to 1. The focus widget is asked for
        // anew each time, since a page change may move the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(preview.page(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(preview.page(), 1);
        // Even with the focus on the back button, Return must go forward: page 1 becomes 2, not 0.
        preview.backButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(preview.backButton(), Qt::Key_Return);
        QCOMPARE(preview.page(), 2);
        // The first Return goes from page 2 to 3. The second is pressed on the last page, so it
        // completes and the page stays 3.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(preview.page(), 3);
        QCOMPARE(completed, 1);
    }

    // Every change shows the new page from its top, faded in unless motion is reduced.
    void pageChangesScrollToTheTopAndFadeUnlessReduced_data() {
        QTest::addColumn<int>("duration");
        QTest::addColumn<bool>("fades");
        QTest::newRow("motion") << 200 << true;
        QTest::newRow("reduced motion") << 0 << false;
    }
    void pageChangesScrollToTheTopAndFadeUnlessReduced() {
        QFETCH(int, duration);
        QFETCH(bool, fades);
        // setStyle() does not take ownership. Declared before the preview, the style is destroyed
        // after it.
        PagesMotionStyle style(duration);
        SVNovemberCampaignPreview preview([] {}, 4);
        preview.setStyle(&style);
        QCOMPARE(preview.reduceMotion(), !fades);
        // Kept small so that the page is taller than its view and there is something to scroll.
        preview.resize(360, 260);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        preview.stepPage(1);
        QCOMPARE(preview.transitionRunning(), fades);
        QScrollBar* bar = preview.scrollArea()->verticalScrollBar();
        // The scroll range follows from the layout, which may be done later in the event loop, so
        // it is waited for.
        QTRY_VERIFY(bar->maximum() > 0);
        // Starts from the bottom; otherwise the value of 0 after the next step would prove
        // nothing.
        bar->setValue(bar->maximum());
        preview.stepPage(1);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(preview.transitionRunning(), fades);
        QTRY_VERIFY(!preview.transitionRunning());
    }

    // The accept button follows the box, and acts only while it is ticked.
    void acceptFollowsTheBox() {
        int accepted = 0;
        SVNovemberCampaignTerms terms([&accepted] { ++accepted; });
        terms.resize(640, 600);
        terms.show();
        QVERIFY(QTest::qWaitForWindowActive(&terms));
        QVERIFY(!terms.agreed());
        QVERIFY(!terms.acceptButton()->isEnabled());
        // click() does nothing on a disabled button, and Return on the page must not get round the
        // box either.
        terms.acceptButton()->click();
        QTest::keyClick(&terms, Qt::Key_Return);
        QCOMPARE(accepted, 0);

        // The box has the keyboard: Space ticks it.
        QCOMPARE(QApplication::focusWidget(), terms.agreeBox());
        QTest::keyClick(terms.agreeBox(), Qt::Key_Space);
        QVERIFY(terms.agreed());
        QVERIFY(terms.acceptButton()->isEnabled());
        // Unticks the box again, to show that the button follows it in both directions and does
        // not stay enabled.
        terms.agreeBox()->click();
        QVERIFY(!terms.acceptButton()->isEnabled());
        terms.acceptButton()->click();
        QCOMPARE(accepted, 0);

        terms.agreeBox()->click();
        terms.acceptButton()->click();
        QCOMPARE(accepted, 1);
        // Return accepts with the focus on the box. The page does not limit itself to one
        // acceptance, so the count goes from 1 to 2.
        QTest::keyClick(terms.agreeBox(), Qt::Key_Return);
        QCOMPARE(accepted, 2);
    }

    // The twelve sections in order; the bodies can be selected, the titles cannot.
    void termsListTheTwelveSections() {
        SVNovemberCampaignTerms terms([] {});
        const QList<NovemberCampaignTermSection>& sections = novemberCampaignTermSections();
        QCOMPARE(sections.size(), 12);
        QCOMPARE(sections.first().title, QStringLiteral("活动说明"));
        QCOMPARE(sections.last().title, QStringLiteral("收件信息保护"));
        const QList<QLabel*> titles = terms.findChildren<QLabel*>(QStringLiteral("campaignTermTitle"));
        const QList<QLabel*> bodies = terms.findChildren<QLabel*>(QStringLiteral("campaignTermBody"));
        QCOMPARE(titles.size(), 12);
        QCOMPARE(bodies.size(), 12);
        // Labels and sections are matched by index, so a swapped section fails as well as a
        // missing one.
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(titles.at(i)->text(), sections.at(i).title);
            QCOMPARE(bodies.at(i)->text(), sections.at(i).body);
            QVERIFY(bodies.at(i)->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
            QCOMPARE(titles.at(i)->textInteractionFlags() & Qt::TextSelectableByMouse, 0);
        }
        auto* title = terms.findChild<QLabel*>(QStringLiteral("campaignTermsTitle"));
        QCOMPARE(title->text(), QStringLiteral("11月传图活动条款"));
        QCOMPARE(terms.agreeBox()->text(), QStringLiteral("我已阅读并同意活动条款"));
        QCOMPARE(terms.acceptButton()->text(), QStringLiteral("同意并进入App"));
    }

    // Switched to English, no page shows Chinese; switched to Traditional Chinese, every text has
    // its entry in the catalog.
    void pagesFollowTheLanguage() {
        // Widgets cannot be copied or moved, so the vector holds pointers. The plain pointers in
        // pages stay valid when the vector grows.
        std::vector<std::unique_ptr<SVNovemberCampaignPreview>> previews;
        QList<QWidget*> pages;
        for (int page = 0; page < 4; ++page) {
            // Preview number n is stepped n times, so the four previews together show pages 0 to 3
            // side by side.
            previews.push_back(std::make_unique<SVNovemberCampaignPreview>([] {}, 4));
            for (int i = 0; i < page; ++i)
                previews.back()->stepPage(1);
            pages << previews.back().get();
        }
        SVNovemberCampaignTerms terms([] {});
        pages << &terms;

        const L10nCatalog catalog = loadCatalog(QString::fromLatin1(kL10nCatalogPath));
        for (QWidget* page : std::as_const(pages)) {
            for (const QLabel* label : page->findChildren<QLabel*>()) {
                // Labels that carry a catalog key are looked up by it. Those without the property,
                // such as texts written as they are, are skipped.
                const QVariant key = label->property("campaignTextKey");
                if (!key.isValid())
                    continue;
                // Only that a Traditional Chinese entry exists is checked, not its wording; the
                // key is printed when it is empty.
                QVERIFY2(!catalog.value(key.toString()).value(QStringLiteral("zh-Hant")).isEmpty(),
                         qPrintable(key.toString()));
            }
        }

        setPagesLanguage(QStringLiteral("en"), pages);
        for (QWidget* page : std::as_const(pages)) {
            for (const QString& text : visibleTextsOf(page))
                QVERIFY2(!hasHanCharacters(text), qPrintable(text));
        }
        // previews.back() stands on the last page, so its button carries the text that leads to
        // the terms.
        QCOMPARE(previews.back()->forwardButton()->text(), QStringLiteral("Read the Campaign Terms"));
        QCOMPARE(terms.acceptButton()->text(), QStringLiteral("Agree and Enter"));
        // The texts written as they are stay so.
        QCOMPARE(previews.front()->indicator()->text(), QStringLiteral("01 / 04"));
        QVERIFY(previews.front()->findChild<QLabel*>(QStringLiteral("campaignDates"))->text() ==
                QStringLiteral("11.01 — 11.30"));

        // Switching back shows that a page can find its original text again after it has been
        // replaced.
        setPagesLanguage(QStringLiteral("zh-Hans"), pages);
        QCOMPARE(pageTitleOf(*previews.front()), QStringLiteral("11月传图活动"));
    }
};

SKYVANE_TEST_MAIN(TestNovemberCampaignPages)
#include "tst_novembercampaignpages.moc"
