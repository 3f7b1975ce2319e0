#include "support/TestMain.h"

#include "browse/GalleryPhotoModel.h"
#include "browse/MacGalleryView.h"
#include "net/APIClient.h"
#include "net/AppEvents.h"
#include "net/Preferences.h"
#include "support/FakeServer.h"
#include "ui/MacErrorView.h"
#include "ui/WindowPhaseWatcher.h"

#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const QString kServerDownGalleryPath = QStringLiteral("api/gallery.php");

QByteArray serverDownGalleryPage(int count) {
    QByteArray photos;
    for (int id = 1; id <= count; ++id)
        photos += (id == 1 ? "" : ",") + QByteArray(R"({"id":)") + QByteArray::number(id) +
                  R"(,"title":"photo )" + QByteArray::number(id) + R"("})";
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
        server = new FakeServer(this);
        server->useAsApiBase();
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

        const auto* progress = page.findChild<QProgressBar*>(QStringLiteral("galleryProgress"));
        QVERIFY(progress);
        QTRY_VERIFY(progress->isHidden());
        server->setReply("GET", kServerDownGalleryPath, ScriptedReply::dropped());
        server->clearRequests();
        if (trigger == 0) {
            Q_EMIT AppEvents::shared().galleryContentChanged();
        } else if (trigger == 1) {
            page.phaseWatcher()->overridePhase(ScenePhase::Background);
            page.phaseWatcher()->overridePhase(ScenePhase::Active);
        } else {
            Q_EMIT AppEvents::shared().galleryContentChanged();
            QTRY_VERIFY(page.errorView() && progress->isHidden());
            server->clearRequests();
            page.errorView()->retryButton()->click();
        }
        QVERIFY(server->waitForRequest("GET", kServerDownGalleryPath, 15000));
        QTRY_VERIFY(page.errorView() && progress->isHidden());
        QCOMPARE(page.photoModel()->rowCount(), 12);
        // On screen, not only in the model: the table shows its first row beside the error line.
        const auto* table = page.findChild<QTableView*>();
        QVERIFY(table->isVisible());
        QCOMPARE(table->model()->rowCount(), 12);
        QVERIFY(table->viewport()->rect().intersects(table->visualRect(table->model()->index(0, 0))));
        QCOMPARE(page.findChildren<MacErrorView*>().size(), 1);
        QVERIFY(page.findChildren<QMessageBox*>().isEmpty());
    }
};

SKYVANE_TEST_MAIN(TestGalleryServerDown)
#include "tst_galleryserverdown.moc"
