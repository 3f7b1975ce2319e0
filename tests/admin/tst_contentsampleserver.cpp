/*
 * Drives the featured, hotspot and announcement pages of the staff console through their own
 * widgets and compares what they show with what the server holds. A view factory installed once
 * turns view names into real pages. Each case then gets its own server and an expired session, so
 * it has to sign in before it opens the console, and what one case publishes cannot reach the
 * next. Replies arrive through the event loop, so a case waits with the QTRY macros before it
 * reads anything that a click changes on the server.
 */
#include "support/TestMain.h"

#include "review/ConsoleSampleSupport.h"

#include "SampleServer.h"

#include "admin/MacAdminAnnouncement.h"
#include "admin/MacAdminFeatured.h"
#include "admin/MacAdminHotspots.h"
#include "admin/MacHotspotEditor.h"
#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "review/AdminAPI.h"
#include "review/MacAdminHub.h"
#include "support/Await.h"
#include "ui/MacActionState.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacViewFactory.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include <memory>

using namespace skyvane;
using namespace skyvane::test;
using skyvane::sample::SampleServer;

// The console's content pages against the sample server, as staff meet them. With
// SKYVANE_SHOWCASE_MS set, each case leaves its window on screen that long where it says so (for
// screenshots under Xvfb).
class TestContentSampleServer : public QObject {
    Q_OBJECT

    SampleServer* server = nullptr;
    // A member because showSampleConsole takes it by reference while contentHub returns the hub
    // alone; a local in contentHub would be destroyed on return.
    std::unique_ptr<QObject> storage;

    std::unique_ptr<MacAdminHub> contentHub(const QString& module) {
        return showSampleConsole(storage, module);
    }

    // Null when the hub shows a page of another type, such as the placeholder from the factory, so
    // callers check the pointer before they use it.
    template <class Page> static Page* pageOf(MacAdminHub& hub) { return qobject_cast<Page*>(hub.page()); }

    // The hotspot page once the seeded five have arrived; none when they do not.
    static MacAdminHotspots* loadedHotspots(MacAdminHub& hub) {
        // A null page ends the condition before the wait starts. Otherwise the lambda is polled
        // until five items are there and no action is running, or kHangMs has passed.
        auto* page = pageOf<MacAdminHotspots>(hub);
        const bool loaded =
            page &&
            QTest::qWaitFor([page] { return page->items().size() == 5 && !page->action()->busy(); }, kHangMs);
        // The failure is left to the caller's QVERIFY: the QtTest macros leave with a plain
        // return, which does not fit a function that returns a pointer.
        return loaded ? page : nullptr;
    }

    // Searches, pages and selects three candidates on a featured page.
    static void pickThreeCandidates(MacAdminFeatured& page) {
        // The first page has to be complete before the search text goes in, so that the waits
        // below start from a loaded list.
        QTRY_COMPARE(page.photos().size(), qsizetype(MacAdminFeatured::kPageSize));
        page.searchField()->setText(QStringLiteral("sample"));
        QTRY_VERIFY(page.total() > 100);
        page.loadMoreButton()->click();
        QTRY_COMPARE(page.photos().size(), qsizetype(2 * MacAdminFeatured::kPageSize));
        QVERIFY(page.loadMoreButton()->isVisible());
        // Select adds to the selection where ClearAndSelect would leave row 33 alone, and Rows
        // widens the index in column 0 to its whole row. Row 33 exists only once 34 rows are
        // loaded.
        for (int row : {2, 5, 33})
            page.table()->selectionModel()->select(page.table()->model()->index(row, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Puts the first row back in view; scrolling does not touch the selection, which is
        // counted next.
        page.table()->scrollTo(page.table()->model()->index(0, 0));
        QCOMPARE(page.selected().size(), 3);
    }

private Q_SLOTS:
    // Runs once, before any sign-in or console. The credential backend has to be in place before a
    // case signs in, and the factory before contentHub asks for a page.
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        MacViewFactory factory;
        factory.staffPage = [](const QString& viewName, const QString& titleKey,
                               const QString& symbol) -> QWidget* {
            if (viewName == u"MacAdminFeatured")
                return new MacAdminFeatured();
            if (viewName == u"MacAdminHotspots")
                return new MacAdminHotspots();
            if (viewName == u"MacAdminAnnouncement")
                return new MacAdminAnnouncement();
            // Other view names get a placeholder, so the console can open without the pages this
            // test does not use.
            return new MacContentUnavailableView(titleKey, symbol);
        };
        MacViewFactory::install(std::move(factory));
    }

    // The API base is moved to the new server before the session is expired, and each case signs
    // in after that.
    void init() {
        server = new SampleServer(this);
        server->http().useAsApiBase();
        MacSession::shared().expire();
    }

    // The hub is a local of the case and is already gone here. Deleting the server also takes it
    // off this object's list of children, so it is not deleted a second time at the end.
    void cleanup() {
        MacSession::shared().expire();
        delete server;
        server = nullptr;
    }

    // This account may publish, so three selected rows enable the replace button.
    // reviewersBrowseButDoNotPublish makes the same selection and expects it disabled.
    void candidatesAreSearchedAndPaged() {
        signInSampleAccount("sample_ops", "Sv-ops-2026");
        auto hub = contentHub(QStringLiteral("featured"));
        auto* page = pageOf<MacAdminFeatured>(*hub);
        QVERIFY(page);
        pickThreeCandidates(*page);
        QCOMPARE(page->selectionLabel()->text(), QStringLiteral("已选择 3 张照片"));
        QVERIFY(page->replaceButton()->isEnabled());
        showcasePause();
    }

    void replacingAsksThenPublishes() {
        signInSampleAccount("sample_ops", "Sv-ops-2026");
        auto hub = contentHub(QStringLiteral("featured"));
        auto* page = pageOf<MacAdminFeatured>(*hub);
        QVERIFY(page);
        pickThreeCandidates(*page);
        // Copied before the click because a successful publish empties the selection. Both lists
        // are sorted, so the comparison covers which photos were published and not their order.
        QList<qint64> chosen(page->selected().cbegin(), page->selected().cend());
        std::sort(chosen.begin(), chosen.end());
        page->replaceButton()->click();
        QVERIFY(page->confirmation());
        QCOMPARE(page->confirmation()->text(), QStringLiteral("替换全部精选照片？"));
        if (qEnvironmentVariableIsSet("SKYVANE_SHOWCASE_CONFIRMATION"))
            showcasePause();
        // The click on replace has only opened the question; this button, found by its object
        // name, is what sends the change.
        page->confirmation()->findChild<QPushButton*>(QStringLiteral("adminConfirmationAction"))->click();
        QTRY_COMPARE(page->published().size(), qsizetype(3));
        // The list can reach three entries while the action is still running, and the checks on
        // selection and message below need it finished.
        QTRY_VERIFY(!page->action()->busy());
        QList<qint64> featured;
        for (const FeaturedItem& entry : page->published())
            featured.append(featuredPhotoID(entry));
        std::sort(featured.begin(), featured.end());
        QCOMPARE(featured, chosen);
        QCOMPARE(page->selected().size(), 0);
        QVERIFY(!page->action()->message());

        if (qEnvironmentVariableIsSet("SKYVANE_SHOWCASE_PUBLISHED"))
            showcasePause();

        // Removing one leaves two, by the entry id the list handed out.
        page->featuredList()->findChild<QPushButton*>(QStringLiteral("featuredRemove"))->click();
        // findChild returns the first matching button, so which entry goes is left open; the check
        // is that 3 - 1 = 2 remain.
        QVERIFY(page->confirmation());
        page->confirmation()->findChild<QPushButton*>(QStringLiteral("adminConfirmationAction"))->click();
        QTRY_COMPARE(page->published().size(), qsizetype(2));
        QVERIFY(!page->action()->message());
        showcasePause();
    }

    void reviewersBrowseButDoNotPublish() {
        signInSampleAccount("sample_reviewer", "Sv-reviewer-2026");
        auto hub = contentHub(QStringLiteral("featured"));
        auto* page = pageOf<MacAdminFeatured>(*hub);
        QVERIFY(page);
        // Waits for published entries first: with an empty list, the missing remove buttons below
        // would prove nothing about the reviewer's rights.
        QTRY_VERIFY(!page->published().isEmpty());
        pickThreeCandidates(*page);
        QVERIFY(!page->appendButton()->isEnabled());
        QVERIFY(!page->replaceButton()->isEnabled());
        QVERIFY(page->featuredList()->findChildren<QPushButton*>(QStringLiteral("featuredRemove")).isEmpty());
        // The server refuses them too.
        auto publishing = AdminAPI::publishFeatured({13}, QStringLiteral("append"));
        // Calls the API directly, past the disabled buttons. Any error will do; its text is not
        // compared.
        const Outcome<ActionMessageResponse> refused = await(std::move(publishing));
        QVERIFY(refused.error);
        showcasePause();
    }

    // The steps build on each other: 1 and 2 start out published and 3 does not, and the swap and
    // the unpublishing each change what the next step finds.
    void hotspotsArePublishedInTwoPlaces() {
        signInSampleAccount("sample_ops", "Sv-ops-2026");
        auto hub = contentHub(QStringLiteral("hotspots"));
        auto* page = loadedHotspots(*hub);
        QVERIFY(page);
        // Two published: "交换位置" for either of them.
        page->setSelection(1);
        QVERIFY(page->swapButton()->isVisibleTo(page));
        QCOMPARE(page->publicationButton()->text(), QStringLiteral("下架"));
        page->swapButton()->click();
        QTRY_VERIFY(!page->action()->busy());
        QVERIFY(!page->action()->message());
        // slot is empty for a hotspot that is not published and holds its place otherwise, so the
        // comparison is with an optional.
        QCOMPARE(page->selectedTopic()->slot, std::optional<qint64>(2));

        // A third cannot go up while two are published.
        page->setSelection(3);
        // The one button serves both directions: its text is "下架" for a published hotspot and "上架"
        // for the others.
        QCOMPARE(page->publicationButton()->text(), QStringLiteral("上架"));
        page->publicationButton()->click();
        QTRY_COMPARE(page->action()->message(),
                     std::optional<QString>(QStringLiteral("最多同时上架两个热点，请先下架一个")));
        // Cleared by hand so that the check for no message after unpublishing judges that step and
        // not this refusal.
        page->action()->setMessage(std::nullopt);

        // Unpublishing asks first.
        page->setSelection(2);
        page->publicationButton()->click();
        QVERIFY(page->confirmation());
        QCOMPARE(page->confirmation()->text(), QStringLiteral("下架此热点？"));
        if (qEnvironmentVariableIsSet("SKYVANE_SHOWCASE_CONFIRMATION"))
            showcasePause();
        page->confirmation()->findChild<QPushButton*>(QStringLiteral("adminConfirmationAction"))->click();
        // The selection has to outlast the update, since selectedTopic() is read through while
        // waiting.
        QTRY_VERIFY(!page->selectedTopic()->slot);
        QVERIFY(!page->action()->message());
        page->setSelection(1);
        // With one hotspot still published there is nothing to exchange places with, so the button
        // is hidden even while that one is selected.
        QVERIFY(!page->swapButton()->isVisibleTo(page));
        showcasePause();
    }

    void hotspotEditorWritesANewOne() {
        signInSampleAccount("sample_ops", "Sv-ops-2026");
        auto hub = contentHub(QStringLiteral("hotspots"));
        auto* page = loadedHotspots(*hub);
        QVERIFY(page);
        // An existing hotspot is selected first, so the new one is written while another is
        // current.
        page->setSelection(1);
        page->newButton()->click();
        MacHotspotEditor* editor = page->editor();
        QVERIFY(editor);
        editor->titleField()->setText(QStringLiteral("A350 首航成都 "));
        editor->registrationsField()->setText(QStringLiteral("b-3003, B-3025"));
        editor->bodyField()->setPlainText(QStringLiteral("首航当天的进近与落地。\n欢迎补充机位。"));
        if (qEnvironmentVariableIsSet("SKYVANE_SHOWCASE_EDITOR"))
            showcasePause();
        editor->saveButton()->click();
        // Five seeded hotspots and the new one make six. The page then lets go of its editor, so
        // the editor pointer is not used after this.
        QTRY_COMPARE(page->items().size(), qsizetype(6));
        QTRY_VERIFY(!page->editor());
        const MacHotspot& created = page->items().last();
        // The title comes back as typed, with its trailing space, while the registrations are
        // split at the comma, trimmed and put in upper case: "b-3003, B-3025" becomes B-3003 and
        // B-3025.
        QCOMPARE(created.title, QStringLiteral("A350 首航成都 "));
        QCOMPARE(created.registrations, (QStringList{QStringLiteral("B-3003"), QStringLiteral("B-3025")}));
        // The case enters no photos, so these were filled in from outside the form.
        QVERIFY(!created.photos.isEmpty());
        QVERIFY(!created.slot);
        showcasePause();
    }

    void announcementIsSaved() {
        signInSampleAccount("sample_ops", "Sv-ops-2026");
        auto hub = contentHub(QStringLiteral("announcement"));
        auto* page = pageOf<MacAdminAnnouncement>(*hub);
        QVERIFY(page);
        // The stored texts have to arrive and the load has to end before the fields are edited;
        // otherwise the case would be typing into a page that is still being filled.
        QTRY_VERIFY(!page->banner().isEmpty());
        QTRY_VERIFY(!page->action()->busy());
        const QString popup = QStringLiteral("本周六 02:00–04:00 系统维护，\n届时上传将暂停。");
        page->popupField()->setPlainText(popup);
        page->bannerSwitch()->setChecked(false);
        page->saveButton()->click();
        QTRY_COMPARE(page->action()->message(), std::optional<QString>(QStringLiteral("已保存")));
        // Read from the server object in this process and not from the page, so it shows what was
        // stored, line break included.
        QCOMPARE(server->data().announcement().popupContent, popup);
        QVERIFY(!server->data().announcement().showBanner);
        showcasePause();
    }
};

// Q_OBJECT in a .cpp file needs the generated .moc included after the class, as on the next line.
SKYVANE_TEST_MAIN(TestContentSampleServer)
#include "tst_contentsampleserver.moc"
