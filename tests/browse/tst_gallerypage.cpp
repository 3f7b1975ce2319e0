/*
 * Drives a shown gallery page over a fake fetch and checks what the user would see in its grid and
 * table modes. A test waits for the page's model to record a request, answers it with chosen ids,
 * and then inspects the widgets, the selection, the clipboard or the windows that were asked for.
 * Polling runs on a manual clock and the window phase is pinned, so neither real time nor desktop
 * focus decides when a load happens. The clock and the mode preference are shared by the whole
 * process and are reset before each test.
 */
#include "support/TestMain.h"
#include "support/WindowHookRecorder.h"

#include "GalleryFakeFetch.h"

#include "browse/GalleryPhotoModel.h"
#include "browse/MacGalleryView.h"
#include "net/APIClient.h"
#include "net/AppEvents.h"
#include "net/Clock.h"
#include "net/Preferences.h"
#include "ui/MacErrorView.h"
#include "ui/WindowPhaseWatcher.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// A shown page over the fake fetch, its window pinned to the given phase.
struct GalleryPageHost {
    // Declared before the page, so it is destroyed after it: the page owns the model, and the
    // model calls into this fetch.
    GalleryFakeFetch fetch;
    // Not owned; it is valid for as long as the page lives.
    GalleryViewModel* model = nullptr;
    std::unique_ptr<MacGalleryView> page;

    explicit GalleryPageHost(ScenePhase phase = ScenePhase::Active) {
        auto owned = std::make_unique<GalleryViewModel>(nullptr, fetch.fetch());
        // Taken before the move, which leaves the owning pointer empty.
        model = owned.get();
        page = std::make_unique<MacGalleryView>(std::move(owned));
        // The phase is pinned before the window is shown, so that showing it cannot start a load
        // the test did not ask for.
        page->phaseWatcher()->overridePhase(phase);
        page->resize(1100, 800);
        page->show();
        (void)QTest::qWaitForWindowExposed(page.get());
    }
    // Answers the newest request with a page of ids.
    void answerLast(const QList<qint64>& ids, qint64 total) {
        // This waits just for a first request. Once one has been recorded it returns at once, so a
        // test that expects a further request must wait for the count to rise before answering, or
        // the answer goes to an older call.
        QVERIFY(QTest::qWaitFor([&] { return !fetch.calls.isEmpty(); }, kHangMs));
        fetch.answer(int(fetch.calls.size()) - 1, galleryPage(ids, total));
        // Runs the event loop so that the model and the widgets have taken in the answer before
        // the caller checks them.
        QTest::qWait(5);
    }
};

// The expected link for a photo, built on the same API base address; id 5 ends in
// photo_detail.php?id=5.
QString galleryLink(qint64 id) {
    return apiURL(QStringLiteral("photo_detail.php?id=%1").arg(id)).toString();
}

} // namespace

class TestGalleryPage : public QObject {
    Q_OBJECT

    std::shared_ptr<ManualClock> clock_;

private Q_SLOTS:
    void init() {
        clock_ = std::make_shared<ManualClock>();
        Clock::setShared(clock_);
        // A "list" left behind by an earlier test would open the next page as a table.
        Preferences::shared().remove(QString::fromLatin1(kGalleryModeKey));
    }
    void cleanup() { Clock::setShared(nullptr); }

    void modeSelectsGridOrTable_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("table");
        // An invalid variant stands for a preference that was never written, unlike the stored
        // empty string below.
        QTest::newRow("unset") << QVariant() << false;
        QTest::newRow("grid") << QVariant(QStringLiteral("grid")) << false;
        QTest::newRow("list") << QVariant(QStringLiteral("list")) << true;
        QTest::newRow("empty") << QVariant(QString()) << false;
        // The match is exact: "list" alone selects the table, and other values, even "List", fall
        // back to the grid.
        QTest::newRow("other letter case") << QVariant(QStringLiteral("List")) << false;
        QTest::newRow("anything else") << QVariant(QStringLiteral("tiles")) << false;
    }
    void modeSelectsGridOrTable() {
        QFETCH(QVariant, stored);
        QFETCH(bool, table);
        if (stored.isValid())
            Preferences::shared().setValue(QString::fromLatin1(kGalleryModeKey), stored);
        GalleryPageHost host;
        QCOMPARE(host.page->isTableMode(), table);
        QCOMPARE(host.page->table()->isVisible(), table);
        QCOMPARE(host.page->grid()->isVisible(), !table);
        // The picker writes the preference, and every page follows it at once.
        auto* other = host.page->findChild<QAbstractButton*>(table ? QStringLiteral("galleryGridMode")
                                                                   : QStringLiteral("galleryListMode"));
        // The button clicked is the one for the mode not showing, so each row also tests a switch.
        // A stored "tiles" shows the grid, and the click then stores "list".
        other->click();
        QCOMPARE(MacGalleryView::mode(), table ? QStringLiteral("grid") : QStringLiteral("list"));
        QCOMPARE(host.page->table()->isVisible(), !table);
    }

    // A first page fills the grid lazily: a list view whose rows are painted, not thousands of
    // widgets; the footer counts and offers the next page.
    void firstPageAndFooter() {
        GalleryPageHost host;
        QTRY_COMPARE(host.fetch.calls.size(), 1);
        // The shape gives the page size and then the offset: 30@0 for a first page, 30@30 once 30
        // photos are loaded.
        QCOMPARE(host.fetch.calls[0]->shape(), QStringLiteral("30@0"));
        // The request is recorded but not yet answered, which is the state where progress shows
        // and loading more is blocked.
        QVERIFY(host.page->progress()->isVisible());
        QVERIFY(!host.page->loadMoreButton()->isEnabled());
        host.answerLast(galleryRange(1, 30), 4321);
        QCOMPARE(host.page->photoModel()->rowCount(), 30);
        QCOMPARE(host.page->countLabel()->text(), QStringLiteral("共 4321 张作品"));
        QVERIFY(!host.page->progress()->isVisible());
        QVERIFY(host.page->loadMoreButton()->isVisible() && host.page->loadMoreButton()->isEnabled());
        // A limit that rows built from widgets would break: 30 tiles of three widgets each would
        // already make 90.
        QVERIFY(host.page->findChildren<QWidget*>().size() < 80);
        // Adaptive columns: 210 to 400 points wide, recomputed on resize.
        QVERIFY(host.page->tileWidth() >= MacGalleryView::kMinimumColumnWidth);
        QVERIFY(host.page->tileWidth() <= MacGalleryView::kMaximumColumnWidth);
        const int before = host.page->columnCount();
        // Leaving spacing aside, 1100 points need at least three columns of at most 400, while 520
        // hold no more than two of at least 210, so the count has to fall.
        host.page->resize(520, 800);
        QTRY_VERIFY(host.page->columnCount() < before);
        QVERIFY(host.page->tileWidth() >= MacGalleryView::kMinimumColumnWidth);

        host.page->loadMoreButton()->click();
        QTRY_COMPARE(host.fetch.calls.size(), 2);
        QCOMPARE(host.fetch.calls[1]->shape(), QStringLiteral("30@30"));
        // This answer lowers the total from 4321 to 35. The rows now reach it, so there is nothing
        // more to offer and the button goes away.
        host.answerLast(galleryRange(31, 5), 35);
        QCOMPARE(host.page->photoModel()->rowCount(), 35);
        QVERIFY(!host.page->loadMoreButton()->isVisible());
    }

    // Reaching the last tile asks for the next page; clicking a tile and Return open its window.
    void scrollingAndOpeningFromTheGrid() {
        // Declared before the host so that it outlives the page whose window requests it records.
        WindowHookRecorder windows;
        GalleryPageHost host;
        // The total of 100 leaves more to load, so reaching the end has a next page to ask for.
        host.answerLast(galleryRange(1, 30), 100);
        QListView* grid = host.page->grid();
        grid->scrollToBottom();
        QTRY_COMPARE(host.fetch.calls.size(), 2);
        QCOMPARE(host.fetch.calls[1]->shape(), QStringLiteral("30@30"));
        host.answerLast(galleryRange(31, 30), 100);

        const QModelIndex third = host.page->photoModel()->index(2, 0);
        // The grid is still scrolled far down; without this the tile's rectangle could lie outside
        // the viewport and the click would miss it.
        grid->scrollTo(third);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(third).center());
        QCOMPARE(windows.opened(), QStringList{QStringLiteral("photo:3")});
        grid->setFocus();
        grid->setCurrentIndex(host.page->photoModel()->index(0, 0));
        // Moves from row 0 to row 1, so Return opens id 2. The click above has already recorded
        // photo:3, hence the check of the last entry.
        QTest::keyClick(grid, Qt::Key_Right);
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(windows.opened().last(), QStringLiteral("photo:2"));
    }

    void filterMenuTogglesTypes() {
        GalleryPageHost host;
        host.answerLast(galleryRange(1, 30), 100);
        const QList<QAction*> actions = host.page->filterMenu()->actions();
        QCOMPARE(actions.size(), 7);
        QStringList names;
        for (QAction* action : actions)
            names.append(action->text());
        // The order matters below, where actions are picked by index: 0 is the military type and 6
        // the wreck type.
        QCOMPARE(names, (QStringList{"军用飞机", "机场设施", "普通涂装", "风格图", "特殊涂装",
                                     "纪念/特殊飞行", "停产/残骸"}));
        actions[6]->setChecked(true);
        QCOMPARE(host.model->selectedTypes(), QSet<UploadPhotoType>{UploadPhotoType::Wreck});
        QTRY_COMPARE(host.fetch.calls.size(), 2);
        QCOMPARE(host.fetch.calls[1]->item(QStringLiteral("types")), QStringLiteral("wreck"));
        // Setting a toggle to the value it has calls nothing.
        actions[6]->setChecked(true);
        // Gives an unwanted request time to appear before the count is checked. Qt emits no
        // toggled signal when the checked state does not change.
        QTest::qWait(10);
        QCOMPARE(host.fetch.calls.size(), 2);
        // The model's filter drives the checks.
        host.model->toggle(UploadPhotoType::Military);
        QVERIFY(actions[0]->isChecked());
        // Both types are selected at this point, so clearing this one must leave the military type
        // alone in the set.
        actions[6]->setChecked(false);
        QCOMPARE(host.model->selectedTypes(), QSet<UploadPhotoType>{UploadPhotoType::Military});
    }

    // The table: four columns, selection kept across modes and pruned when rows leave, one
    // window for the smallest id, and the links of every selected row.
    void tableSelectionMenuAndLinks() {
        Preferences::shared().setValue(QString::fromLatin1(kGalleryModeKey), QStringLiteral("list"));
        WindowHookRecorder windows;
        GalleryPageHost host;
        // The ids have gaps so that a row cannot be mistaken for an id: row 1 is 5 and row 2 is
        // 12. The total equals the count, so no further page is due.
        host.answerLast({3, 5, 12, 20}, 4);
        QTableView* table = host.page->table();
        QCOMPARE(table->model()->columnCount(), 4);
        QStringList headers;
        for (int c = 0; c < 4; ++c)
            headers.append(table->model()->headerData(c, Qt::Horizontal).toString());
        QCOMPARE(headers, (QStringList{"照片", "标题", "注册号", "摄影师"}));

        // Row 2 is selected before row 1, so a result in id order cannot come from the order of
        // selecting.
        table->selectionModel()->select(table->model()->index(2, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table->selectionModel()->select(table->model()->index(1, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(host.page->selection(), (QSet<qint64>{5, 12}));

        // The activated row is id 12, yet photo 5 opens: activation goes by the smallest selected
        // id, not by the row it names.
        Q_EMIT table->activated(table->model()->index(2, 1));
        QCOMPARE(windows.opened(), QStringList{QStringLiteral("photo:5")});

        // The menu is held by a unique pointer, so it is deleted when the test ends.
        std::unique_ptr<QMenu> menu(host.page->makeTableMenu(host.page->selection()));
        QAction* open = menu->findChild<QAction*>(QStringLiteral("galleryOpenPhoto"));
        QAction* copy = menu->findChild<QAction*>(QStringLiteral("galleryCopyLinks"));
        QVERIFY(open && copy && copy->isEnabled());
        copy->trigger();
        // The links come in ascending id order, joined by a newline with none at the end.
        QCOMPARE(QGuiApplication::clipboard()->text(), galleryLink(5) + u'\n' + galleryLink(12));
        open->trigger();
        QCOMPARE(windows.opened().size(), 2);
        QCOMPARE(windows.opened().last(), QStringLiteral("photo:5"));
        std::unique_ptr<QMenu> blank(host.page->makeTableMenu({}));
        // With no rows given, the open action is left out altogether, while the copy action stays
        // in the menu but disabled.
        QVERIFY(!blank->findChild<QAction*>(QStringLiteral("galleryOpenPhoto")));
        QVERIFY(!blank->findChild<QAction*>(QStringLiteral("galleryCopyLinks"))->isEnabled());

        // Through the grid and back the selection stays; a re-sync that drops 12 prunes it.
        MacGalleryView::setMode(QStringLiteral("grid"));
        MacGalleryView::setMode(QStringLiteral("list"));
        QCOMPARE(host.page->selection(), (QSet<qint64>{5, 12}));
        // The first request is already in the list, so the answer below reaches the new one only
        // because refresh records its request before it returns.
        auto refreshing = host.model->refresh(true);
        host.answerLast({3, 5, 20}, 3);
        QCOMPARE(host.page->selection(), QSet<qint64>{5});
        // The view's own selection must agree with the page's set of ids: one row is left, and id
        // 5 is still at row 1.
        QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(table->selectionModel()->selectedRows().first().row(), 1);
    }

    // The table keeps each text cell's band drawn for scrolling; what it shows must not differ from
    // the cells drawn live, as they are when the view's background is not one plain colour.
    void tableKeptTextLooksAsDrawnLive() {
        Preferences::shared().setValue(QString::fromLatin1(kGalleryModeKey), QStringLiteral("list"));
        GalleryPageHost host;
        host.answerLast({3, 5, 12, 20, 21, 22}, 6);
        QTableView* table = host.page->table();
        // One row is selected and the current cell is set in another, so the comparison covers
        // selected, current and plain cells.
        table->selectionModel()->select(table->model()->index(1, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table->setCurrentIndex(table->model()->index(3, 2));
        const auto shot = [table] {
            QImage image(table->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
            table->viewport()->render(&image);
            return image;
        };
        (void)shot(); // draws the bands
        const QImage kept = shot();
        QPalette textured = table->viewport()->palette();
        const QColor base = textured.color(table->viewport()->backgroundRole());
        // A one-pixel tile of the base colour paints exactly what the plain brush would, but the
        // brush now counts as a texture. That forces the live drawing while the expected pixels
        // stay the same.
        QPixmap dot(1, 1);
        dot.fill(base);
        textured.setBrush(table->viewport()->backgroundRole(), QBrush(base, dot));
        table->viewport()->setPalette(textured);
        const QImage live = shot();
        QCOMPARE(live.size(), kept.size());
        QVERIFY(live == kept);
    }

    // Polling runs every 30 s only while the window is in front; back in front a model that had
    // loaded re-syncs at once. The error banner's retry forces one as well.
    void pollingFollowsTheWindowPhase() {
        GalleryPageHost host;
        host.answerLast(galleryRange(1, 30), 100);
        QCOMPARE(host.fetch.calls.size(), 1);
        // The clock is moved once the poll is waiting on it; moved earlier, the step would be over
        // before the wait began.
        QTRY_COMPARE(clock_->pendingWaits(), 1);
        clock_->advance(MacGalleryView::kPollIntervalMs);
        QTRY_COMPARE(host.fetch.calls.size(), 2);
        QCOMPARE(host.fetch.calls[1]->shape(), QStringLiteral("30@0"));
        host.answerLast(galleryRange(1, 30), 100);

        host.page->phaseWatcher()->overridePhase(ScenePhase::Background);
        // Leaving the front has to cancel the wait itself, so the five intervals that follow find
        // nothing to wake.
        QTRY_COMPARE(clock_->pendingWaits(), 0);
        clock_->advance(5 * MacGalleryView::kPollIntervalMs);
        QTest::qWait(20);
        QCOMPARE(host.fetch.calls.size(), 2);

        host.page->phaseWatcher()->overridePhase(ScenePhase::Active);
        QTRY_COMPARE(host.fetch.calls.size(), 3); // forced, though within 10 s of nothing
        GalleryResponse failed;
        failed.success = false;
        failed.message = QStringLiteral("服务器维护中");
        // The fetch does answer here, but with success unset. The page must treat that as an
        // error, show the server's message and keep the 30 rows it has.
        host.fetch.answer(2, failed);
        QTRY_VERIFY(host.page->errorView());
        QCOMPARE(host.page->errorView()->message(), QStringLiteral("服务器维护中"));
        QCOMPARE(host.page->photoModel()->rowCount(), 30);
        host.page->errorView()->retryButton()->click();
        QTRY_COMPARE(host.fetch.calls.size(), 4);
        host.answerLast(galleryRange(1, 30), 100);
        // A successful answer removes the banner, after which the page returns no error view.
        QTRY_VERIFY(!host.page->errorView());
        // Polling resumed after the return to the front.
        QTRY_COMPARE(clock_->pendingWaits(), 1);
        clock_->advance(MacGalleryView::kPollIntervalMs);
        QTRY_COMPARE(host.fetch.calls.size(), 5);
    }

    void inactiveWindowLoadsNothingAndChangesForceAResync() {
        GalleryPageHost host(ScenePhase::Inactive);
        QTest::qWait(20);
        // An empty list after the wait shows that an inactive page does not even make its first
        // request.
        QVERIFY(host.fetch.calls.isEmpty());
        host.page->phaseWatcher()->overridePhase(ScenePhase::Active);
        // No request existed before the change of phase, so this waits for the one that becoming
        // active starts.
        host.answerLast(galleryRange(1, 30), 100);
        QCOMPARE(host.fetch.calls.size(), 1);
        // The clock has not moved since the first load, so the second request comes from this
        // signal and not from a poll. It starts again at offset 0 instead of asking for the next
        // page.
        Q_EMIT AppEvents::shared().galleryContentChanged();
        QTRY_COMPARE(host.fetch.calls.size(), 2);
        QCOMPARE(host.fetch.calls[1]->shape(), QStringLiteral("30@0"));
    }
};

SKYVANE_TEST_MAIN(TestGalleryPage)
#include "tst_gallerypage.moc"
