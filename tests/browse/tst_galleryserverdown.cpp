/*
 * Runs the gallery page against a fake HTTPS server whose replies the tests swap between good,
 * dropped and 503 while the page is open. One slot loads the table, drops the connection and
 * triggers a re-sync in three ways; the other lets a grid tile's picture fail, brings it back and
 * gives the tile three occasions to ask again. Both share the one server and the stored gallery
 * mode, so the mode has to be set before a page is built and put back after the grid test.
 */
#include "support/TestMain.h"

#include "browse/GalleryPhotoModel.h"
#include "browse/MacGalleryView.h"
#include "net/APIClient.h"
#include "net/AppEvents.h"
#include "net/Clock.h"
#include "net/Preferences.h"
#include "support/FakeServer.h"
#include "support/PictureFixtures.h"
#include "ui/MacErrorView.h"
#include "ui/WindowPhaseWatcher.h"

#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const QString kServerDownGalleryPath = QStringLiteral("api/gallery.php");

// `count` photos; the first one's thumbnail at `firstThumbnail` when given.
QByteArray serverDownGalleryPage(int count, const QByteArray& firstThumbnail = {}) {
    QByteArray photos;
    for (int id = 1; id <= count; ++id) {
        // Just photo 1 can carry a thumbnail, so a single tile in the grid has a picture to
        // request.
        const QByteArray thumbnail = id == 1 && !firstThumbnail.isEmpty()
                                         ? QByteArray(R"(,"thumbnail_url":")") + firstThumbnail + "\""
                                         : QByteArray();
        photos += (id == 1 ? "" : ",") + QByteArray(R"({"id":)") + QByteArray::number(id) +
                  R"(,"title":"photo )" + QByteArray::number(id) + "\"" + thumbnail + "}";
    }
    // The total equals the rows sent, so the reply describes a complete list.
    return R"({"success":true,"total":)" + QByteArray::number(count) + R"(,"photos":[)" + photos + "]}";
}

} // namespace

// The gallery in its table over real HTTPS while the server goes away: every way of asking again
// keeps the rows on screen and shows the failure once, inline.
class TestGalleryServerDown : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    void initTestCase() {
        // Parented to the test object, which deletes it; one server serves all slots, so each sets
        // the replies it needs.
        server = new FakeServer(this);
        server->useAsApiBase();
        // The table is the view under test by default; the grid test overrides this and restores
        // "list" on its way out.
        Preferences::shared().setValue(QString::fromLatin1(kGalleryModeKey), QStringLiteral("list"));
    }

    void cleanupTestCase() { Preferences::shared().remove(QString::fromLatin1(kGalleryModeKey)); }

    void failedResyncKeepsTheTable_data() {
        QTest::addColumn<int>("trigger");
        QTest::newRow("gallery changed") << 0;
        QTest::newRow("window back in front") << 1;
        QTest::newRow("retry after a failure") << 2;
    }
    void failedResyncKeepsTheTable() {
        QFETCH(int, trigger);
        server->setReply("GET", kServerDownGalleryPath, ScriptedReply::json(serverDownGalleryPage(12)));
        MacGalleryView page;
        page.resize(1000, 700);
        page.show();
        QTRY_COMPARE(page.photoModel()->rowCount(), 12);
        QVERIFY(!page.errorView());

        // The hidden progress bar is the sign that a load has ended, after success and failure
        // alike.
        const auto* progress = page.findChild<QProgressBar*>(QStringLiteral("galleryProgress"));
        QVERIFY(progress);
        QTRY_VERIFY(progress->isHidden());
        server->setReply("GET", kServerDownGalleryPath, ScriptedReply::dropped());
        // Forget the first load's request, so the wait below can be met just by the one the
        // trigger sends. The load must have finished first, hence the wait on the progress bar.
        server->clearRequests();
        if (trigger == 0) {
            Q_EMIT AppEvents::shared().galleryContentChanged();
        } else if (trigger == 1) {
            // Background first, so that Active is a real change of phase.
            page.phaseWatcher()->overridePhase(ScenePhase::Background);
            page.phaseWatcher()->overridePhase(ScenePhase::Active);
        } else {
            Q_EMIT AppEvents::shared().galleryContentChanged();
            // The retry button exists once a failure is shown, so this row fails once before the
            // attempt it tests.
            QTRY_VERIFY(page.errorView() && progress->isHidden());
            // Without this the failed request would satisfy the wait below even if the button sent
            // nothing.
            server->clearRequests();
            page.errorView()->retryButton()->click();
        }
        QVERIFY(server->waitForRequest("GET", kServerDownGalleryPath, 15000));
        QTRY_VERIFY(page.errorView() && progress->isHidden());
        // The failed re-sync must leave the 12 loaded rows alone, not empty the list before the
        // reply is known.
        QCOMPARE(page.photoModel()->rowCount(), 12);
        // On screen, not only in the model: the table shows its first row beside the error line.
        const auto* table = page.findChild<QTableView*>();
        QVERIFY(table->isVisible());
        QCOMPARE(table->model()->rowCount(), 12);
        // visualRect is in viewport coordinates. A row scrolled out or laid out with no size would
        // not intersect.
        QVERIFY(table->viewport()->rect().intersects(table->visualRect(table->model()->index(0, 0))));
        // The retry row has failed twice by now, so this also proves that a second failure reuses
        // or replaces the first error line.
        QCOMPARE(page.findChildren<MacErrorView*>().size(), 1);
        QVERIFY(page.findChildren<QMessageBox*>().isEmpty());
    }

    // A tile whose picture failed while the server was down shows it once the server is back and
    // the tile is shown again (scrolled away and back, the page hidden and shown) or the page
    // re-syncs; while it stays on screen its paints ask for nothing.
    void failedTileIsAskedAgain_data() {
        QTest::addColumn<QString>("again");
        QTest::newRow("scrolled away and back") << QStringLiteral("scroll");
        QTest::newRow("page hidden and shown") << QStringLiteral("show");
        QTest::newRow("the 30-s sync") << QStringLiteral("sync");
    }
    void failedTileIsAskedAgain() {
        QFETCH(QString, again);
        // On a manual clock the page's poll cannot fire by itself and add a request to those
        // counted below.
        auto clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
        // A failing QVERIFY returns from the slot early, so guards do the restoring. The window is
        // declared after them and therefore destroyed before the clock and the mode change back.
        const auto restoreClock = qScopeGuard([] { Clock::setShared(nullptr); });
        const QString modeKey = QString::fromLatin1(kGalleryModeKey);
        Preferences::shared().setValue(modeKey, QStringLiteral("grid"));
        const auto restoreMode =
            qScopeGuard([modeKey] { Preferences::shared().setValue(modeKey, QStringLiteral("list")); });
        // Each row has its own path, such as thumbs/down-scroll.png, so request counts start at
        // zero and a picture loaded by an earlier row cannot stand in.
        const QString thumbnail = QStringLiteral("thumbs/down-%1.png").arg(again);
        server->setReply("GET", kServerDownGalleryPath,
                         ScriptedReply::json(serverDownGalleryPage(30, thumbnail.toUtf8())));
        server->setReply("GET", thumbnail, ScriptedReply::json(R"({"success":false})", 503));

        QWidget window;
        window.resize(1000, 700);
        // A child of the window, so the page can be hidden and shown while its window stays open.
        auto* page = new MacGalleryView(makeGalleryViewModel(), &window);
        page->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(page->photoModel()->rowCount(), 30);
        const QListView* grid = page->grid();
        const QModelIndex first = page->photoModel()->index(0, 0);
        // Finds the loader by the end of its URL path; null until the tile has created one.
        const auto loaderOfFirst = [&]() -> RemoteImageLoader* {
            for (RemoteImageLoader* loader : page->findChildren<RemoteImageLoader*>())
                if (loader->url() && loader->url()->path().endsWith(thumbnail))
                    return loader;
            return nullptr;
        };
        QTRY_VERIFY(loaderOfFirst());
        // The same loader is watched to the end: the second attempt has to happen in this object.
        RemoteImageLoader* loader = loaderOfFirst();
        QTRY_COMPARE(loader->state(), RemoteImageLoader::State::Failed);
        QCOMPARE(server->requestsTo(thumbnail).size(), 1);
        // Painted again where it is: no new request.
        grid->viewport()->repaint();
        QCOMPARE(loader->state(), RemoteImageLoader::State::Failed);

        QImage served(64, 48, QImage::Format_RGB32);
        served.fill(Qt::red);
        // The server recovers before the tile is shown again, so one further request is enough to
        // succeed.
        server->setReply("GET", thumbnail, ScriptedReply::bytes(encodedImage(served, "png"), "image/png"));
        if (again == u"scroll") {
            page->grid()->scrollToBottom();
            // The tile must really leave the viewport before the way back, or it would not count
            // as shown again.
            QTRY_VERIFY(!grid->visualRect(first).intersects(grid->viewport()->rect()));
            QVERIFY(grid->verticalScrollBar()->value() > 0);
            page->grid()->scrollToTop();
        } else if (again == u"show") {
            page->hide();
            page->show();
        } else {
            // Advance once the page is waiting on the clock; time moved earlier would release
            // nothing.
            QTRY_COMPARE(clock->pendingWaits(), 1);
            clock->advance(MacGalleryView::kPollIntervalMs);
        }
        QTRY_COMPARE(loader->state(), RemoteImageLoader::State::Loaded);
        // One failed request and one that succeeded; a third would mean that repaints or the
        // trigger ask more than once.
        QCOMPARE(server->requestsTo(thumbnail).size(), 2);
        // On screen: the middle of the tile's picture has the served colour.
        const QRect cell = grid->visualRect(first);
        // The picture is 4:3 like the served 64x48 image: on a tile 200 wide it is 150 high, and
        // 200 * 3 / 8 = 75 is its middle, below half a row spacing.
        const QPoint middle(cell.center().x(),
                            cell.top() + MacGalleryView::kRowSpacing / 2 + page->tileWidth() * 3 / 8);
        QTRY_COMPARE(QColor(grid->viewport()->grab().toImage().pixel(middle)), QColor(Qt::red));
    }
};

SKYVANE_TEST_MAIN(TestGalleryServerDown)
#include "tst_galleryserverdown.moc"
