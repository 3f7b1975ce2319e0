/*
 * Exercises the remote image widget against a local fake server, from the first request to the
 * painted pixels. A view takes an optional address, a fit flag and a size limit that is also part
 * of the cache key, and its state moves from Loading to Loaded or Failed as the event loop runs.
 * Loads go through a shared image store, which is emptied along with the request log before every
 * test function, so request counts start at zero. The last test also signs a member in and out
 * through the shared session, since the token affects both the request and the cache key.
 */
#include "support/TestMain.h"

#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "picture/MacImageStore.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "ui/MacRemoteImage.h"

#include <QBuffer>
#include <QProgressBar>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// JPEG is lossy, so colours come back slightly changed and the tests use the tolerant checks below
// instead of exact values. A delay holds the reply back, which leaves time to observe a view that
// is still loading.
ScriptedReply imageReply(QSize size, QColor color, int delayMs = 0) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    ScriptedReply reply;
    reply.body = bytes;
    reply.contentType = "image/jpeg";
    reply.delayMs = delayMs;
    return reply;
}

// The upper bounds on the other channels matter: white has red at 255 too, but its green of 255
// rules it out, so a light background does not pass as red.
bool isRed(const QColor& color) {
    return color.red() > 200 && color.green() < 60 && color.blue() < 60;
}
bool isBlue(const QColor& color) {
    return color.blue() > 200 && color.red() < 60 && color.green() < 60;
}

} // namespace

class TestRemoteImage : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // Shared with the API client, so a token the test writes here later is what the session finds
    // when it restores.
    std::shared_ptr<MemoryCredentialBackend> backend = std::make_shared<MemoryCredentialBackend>();

    // Joins the path to the server address as text, so it suits only paths on the fake server. A
    // complete address must be made into a QUrl directly.
    QUrl image(const QString& path) const { return QUrl(server->baseUrl().toString() + u'/' + path); }
    QProgressBar* progress(MacRemoteImage& view) {
        return view.findChild<QProgressBar*>(QStringLiteral("remoteImageProgress"));
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(backend);
        server = new FakeServer(this);
        server->useAsApiBase();
        server->setReply("GET", QStringLiteral("img/wide.jpg"), imageReply(QSize(200, 100), Qt::red));
        server->setReply("GET", QStringLiteral("img/blue.jpg"), imageReply(QSize(100, 100), Qt::blue));
        server->setReply("GET", QStringLiteral("img/slow.jpg"), imageReply(QSize(100, 100), Qt::red, 600));
    }

    void init() {
        // Several tests load the same addresses. A picture kept from an earlier one could skip the
        // Loading state and the request that a test counts on.
        MacImageStore::shared().clear();
        server->clearRequests();
    }

    void showsTheImageFittedOrFilled() {
        MacRemoteImage view(image(QStringLiteral("img/wide.jpg")), true, 960);
        view.resize(100, 100);
        view.show();
        // The event loop has not had to run yet, so the state set when the load began is still
        // visible.
        QCOMPARE(view.state(), MacRemoteImage::State::Loading);
        QTRY_COMPARE(view.state(), MacRemoteImage::State::Loaded);
        QCOMPARE(view.image().size(), QSize(200, 100));
        QVERIFY(!progress(view)->isVisible());

        // Fit: the whole wide image, empty space above and below.
        QImage shot = view.grab().toImage();
        // The 200x100 image scales to 100x50 in the 100x100 view and covers about rows 25 to 74.
        // Row 50 is therefore red up to the edges, while row 5 is empty.
        QVERIFY(isRed(shot.pixelColor(50, 50)));
        QVERIFY(isRed(shot.pixelColor(2, 50)));
        QVERIFY(!isRed(shot.pixelColor(50, 5)));

        // Fill: the frame is covered, the sides cropped.
        view.setFit(false);
        // Filling needs a scale of 1 here, since the image is already 100 high. Of its 200 columns
        // 100 are cut off, and the rows near the top and bottom edges are now red.
        shot = view.grab().toImage();
        QVERIFY(isRed(shot.pixelColor(50, 2)));
        QVERIFY(isRed(shot.pixelColor(2, 97)));
    }

    void showsProgressWhileLoading() {
        MacRemoteImage view(image(QStringLiteral("img/slow.jpg")), true, 960);
        view.resize(120, 90);
        view.show();
        // The reply is held for 600 ms, so the bar can be seen before the load ends.
        QVERIFY(progress(view)->isVisible());
        QTRY_COMPARE(view.state(), MacRemoteImage::State::Loaded);
        QVERIFY(!progress(view)->isVisible());
    }

    void failsWithoutAnImage_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("no address") << QString();
        QTest::newRow("404") << QStringLiteral("img/missing.jpg");
        QTest::newRow("file address") << QStringLiteral("file:///dev/zero");
        QTest::newRow("data address") << QStringLiteral("data:image/png;base64,iVBORw0KGgo=");
    }
    // Addresses that are not http(s) fail at once, before anything is fetched.
    void failsWithoutAnImage() {
        QFETCH(QString, path);
        const bool foreignScheme = path.startsWith(u"file:") || path.startsWith(u"data:");
        // The null case must be tested first: passed to image(), an empty path would give the
        // server's root, which is a valid address and would cause a request.
        const std::optional<QUrl> url = path.isNull()   ? std::nullopt
                                        : foreignScheme ? std::optional<QUrl>(QUrl(path))
                                                        : std::optional<QUrl>(image(path));
        MacRemoteImage view(url, true, 960);
        // Checked before any event loop runs, which proves the refusal happens during construction
        // and not after a failed fetch.
        if (foreignScheme)
            QCOMPARE(view.state(), MacRemoteImage::State::Failed);
        view.resize(100, 100);
        view.show();
        QTRY_COMPARE(view.state(), MacRemoteImage::State::Failed);
        QVERIFY(view.image().isNull());
        QVERIFY(!progress(view)->isVisible());
        // The conditional binds looser than ||, so the three rows without a usable address expect
        // no request. The missing picture expects exactly one, so a failure is not retried by
        // itself.
        QCOMPARE(server->requests().size(), path.isNull() || foreignScheme ? 0 : 1);
    }

    // A picture that failed while the server was down is asked again when the view is shown again,
    // and then shows; repainted where it is, it asks for nothing.
    void failedPictureIsAskedAgainWhenShownAgain() {
        const QString path = QStringLiteral("img/back-later.jpg");
        server->setReply("GET", path, ScriptedReply::json(R"({"success":false})", 503));
        QWidget window;
        window.resize(120, 120);
        auto* view = new MacRemoteImage(image(path), true, 960, &window);
        view->resize(100, 100);
        window.show();
        QTRY_COMPARE(view->state(), MacRemoteImage::State::Failed);
        // repaint() paints immediately, so a load started from painting would already show as a
        // changed state here.
        view->repaint();
        QCOMPARE(view->state(), MacRemoteImage::State::Failed);
        QCOMPARE(server->requestsTo(path).size(), 1);

        server->setReply("GET", path, imageReply(QSize(100, 100), Qt::red));
        view->hide();
        // Hiding alone starts nothing. The new request belongs to the show that follows, which
        // brings the total to two.
        QCOMPARE(view->state(), MacRemoteImage::State::Failed);
        view->show();
        QTRY_COMPARE(view->state(), MacRemoteImage::State::Loaded);
        QCOMPARE(server->requestsTo(path).size(), 2);
        QVERIFY(isRed(view->grab().toImage().pixelColor(50, 50)));
    }

    void newAddressReplacesTheLoad() {
        MacRemoteImage view(image(QStringLiteral("img/slow.jpg")), true, 960);
        view.resize(100, 100);
        // The red load is still under way at this point. The view is not shown in this test, so
        // loading does not depend on it being visible.
        view.setURL(image(QStringLiteral("img/blue.jpg")));
        QTRY_COMPARE(view.state(), MacRemoteImage::State::Loaded);
        QVERIFY(isBlue(view.image().pixelColor(50, 50)));
        // The slow red one arrives later and is not shown.
        QVERIFY(QTest::qWaitFor([&] { return MacImageStore::shared().pendingCount() == 0; }, kHangMs));
        QTest::qWait(50);
        QVERIFY(isBlue(view.image().pixelColor(50, 50)));
    }

    void goesAwayWhileLoading() {
        auto* view = new MacRemoteImage(image(QStringLiteral("img/slow.jpg")), true, 960);
        view->show();
        // The request must have reached the server before the view is deleted, so that the
        // deletion falls inside the 600 ms delay. Afterwards the store has to finish its load with
        // no view left to receive it.
        QVERIFY(server->waitForRequests(1));
        delete view;
        QVERIFY(QTest::qWaitFor([&] { return MacImageStore::shared().pendingCount() == 0; }, kHangMs));
        QTest::qWait(50);
    }

    void reloadsWhenTheMemberChanges() {
        // Sign in with the stored token.
        backend->setStoredData(QStringLiteral("auth_token"), QByteArray("tok-7"));
        server->enqueueReply(
            "GET", QStringLiteral("api/mobile/me.php"),
            ScriptedReply::json(R"({"success":true,"user":{"id":7,"username":"kai","role":"user"}})"));
        QVERIFY(!awaitVoid(MacSession::shared().restore()));
        QCOMPARE(MacSession::shared().userID(), std::optional<qint64>(7));

        server->setReply("GET", QStringLiteral("img/member.jpg"), imageReply(QSize(80, 60), Qt::red, 100));
        const QUrl url = image(QStringLiteral("img/member.jpg"));
        MacRemoteImage view(url, true, 960);
        // The key is the address, a bar and the user id, with 0 when signed out. It goes from "|7"
        // to "|0" on sign-out, so the same address counts as something new to load.
        QCOMPARE(view.reloadKey(), url.toString() + QStringLiteral("|7"));
        QTRY_COMPARE(view.state(), MacRemoteImage::State::Loaded);
        QCOMPARE(server->requestsTo(QStringLiteral("img/member.jpg")).last().header("Authorization"),
                 QByteArray("Bearer tok-7"));

        // Signing out reloads without the token, and the session's clear does not cut that load off.
        MacSession::shared().expire();
        QCOMPARE(view.reloadKey(), url.toString() + QStringLiteral("|0"));
        // Loading is expected straight after expire() returns, so the view must react within that
        // call and not on a later event loop turn.
        QCOMPARE(view.state(), MacRemoteImage::State::Loading);
        QTRY_COMPARE(view.state(), MacRemoteImage::State::Loaded);
        QVERIFY(!server->requestsTo(QStringLiteral("img/member.jpg")).last().hasHeader("Authorization"));
        // The token is part of the cache key, so member and signed-out copies are separate
        // entries. The member's copy must be gone, while the one loaded after the sign-out must
        // survive. The 960 has to equal the limit given to the view, or the keys would not match.
        QVERIFY(!MacImageStore::shared().memoryCache().contains(
            MacImageStore::cacheKey(url, QStringLiteral("tok-7"), 960)));
        QVERIFY(
            MacImageStore::shared().memoryCache().contains(MacImageStore::cacheKey(url, std::nullopt, 960)));
    }
};

SKYVANE_TEST_MAIN(TestRemoteImage)
#include "tst_remoteimage.moc"
