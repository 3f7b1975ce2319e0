/*
 * Runs photo downloads from the detail window against a local fake server and checks the saved
 * file, the message shown and the requests made. A test scripts the server's reply, loads a window
 * whose photo points at it, starts the download and waits for the end. A callback stands in for
 * the save dialog and answers with a path in a temporary folder, whose contents then show what was
 * left behind. Some tests swap the decoder program to hold the file's check at a chosen point.
 * Naming and redirect rules are tested on their functions directly, without a window.
 */
#include "support/TestMain.h"

#include "app/AppTestSession.h"
#include "net/Errors.h"
#include "photo/MacPhotoDetail.h"
#include "photo/PhotoDownload.h"
#include "picture/DecoderProcess.h"
#include "standin-decoder/HeldDecodes.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "support/PictureFixtures.h"
#include "support/TransferEndRows.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <QUrlQuery>

#include "PhotoTestSupport.h"

#include <sys/stat.h>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// A small PNG followed by `padding` zero bytes: an image to the reader, as long as the test needs.
QByteArray downloadTestImage(int padding = 0) {
    return photoTestPNG(QSize(8, 6)) + QByteArray(padding, '\0');
}

// The test image, sent after `delayMs`.
ScriptedReply delayedImageReply(int delayMs) {
    ScriptedReply reply = ScriptedReply::bytes(downloadTestImage(), "image/png");
    reply.delayMs = delayMs;
    return reply;
}

// The URL goes into the JSON as it is, without escaping, so it must hold no quote or backslash.
QByteArray downloadDetailJSON(const QString& downloadURL, qint64 photoID = 7) {
    return R"({"success":true,"photo":{"id":)" + QByteArray::number(photoID) +
           R"(,"title":"A350","user_id":5,"status":"approved","download_url":")" + downloadURL.toUtf8() +
           R"("}})";
}

} // namespace

// The server is created once, as a child of this object, and shared by the tests. The folder, the
// scripted replies and the chooser's settings are renewed before each test, so a test can change
// them without undoing it.
class TestPhotoDownload : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // Replaced in init(): assigning a new one deletes the previous test's directory with whatever
    // it held.
    std::unique_ptr<QTemporaryDir> folder;
    // Counts the times the save dialog would have opened. It tells a start that was refused before
    // the dialog from one that got as far as asking.
    int chooserCalls = 0;
    // The file name the window last offered to the chooser, whether or not the chooser then used
    // it.
    QString proposed;
    // Read when the chooser is called, not when it is installed, so a test can switch it between
    // two downloads to give them different destinations in the same folder.
    bool useProposedName = false;

    QString destination() const { return folder->filePath(QStringLiteral("saved.jpg")); }

    // The reply must be scripted before the window exists, as the window fetches its detail when
    // it loads. Any later call replaces the reply for the detail address, which does not matter to
    // a window that has already loaded.
    std::unique_ptr<MacPhotoDetail> loadedDetail(const QString& downloadURL, qint64 photoID = 7) {
        server->setReply("GET", QStringLiteral("api/get_photo_detail.php"),
                         ScriptedReply::json(downloadDetailJSON(downloadURL, photoID)));
        auto detail = std::make_unique<MacPhotoDetail>(photoID);
        detail->resize(1000, 700);
        detail->show();
        // A sign-in just before may restart the window's load once: wait until it has settled.
        [&] {
            // The lambda is needed because a failing QTRY_VERIFY does a plain return, which a
            // function returning a pointer cannot hold. The state is checked again after 50 ms,
            // since a restarted load would make the first success a passing one.
            QTRY_VERIFY(detail->photo().has_value() && !detail->loading());
            QTest::qWait(50);
            QTRY_VERIFY(detail->photo().has_value() && !detail->loading());
        }();
        return detail;
    }

    // Starts a download and waits for its end.
    void downloadAndWait(MacPhotoDetail& detail) {
        // The returned handle is kept in a named variable so that it lives through the wait. Both
        // flags have to clear: the window may no longer be downloading and still be busy.
        auto downloading = detail.download();
        Q_UNUSED(downloading);
        QTRY_VERIFY(!detail.downloading() && !detail.busy());
    }

    // Hidden files are listed because partial files have names that start with a dot; without that
    // flag the checks for an empty folder would miss them. A link is listed too, as long as its
    // target is an existing file.
    QStringList leftInFolder() const {
        return QDir(folder->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // These two reach the same server under two host names. Only the first matches the API's
    // origin, so a request through the second shows what another host would be sent.
    QString onAPIHost(const QString& path) const { return server->baseUrl().toString() + u'/' + path; }
    QString onOtherHost(const QString& path) const { return server->localhostUrl().toString() + u'/' + path; }

private Q_SLOTS:
    void initTestCase() {
        prepareSession();
        server = new FakeServer(this);
        server->useAsApiBase();
        // The callback reads the folder and the flag through this object at each call, so it
        // follows the folder that init() has just made. It returns a path at once, with no dialog
        // to answer.
        setSaveLocationChooser([this](const QString& name) -> std::optional<QString> {
            ++chooserCalls;
            proposed = name;
            return useProposedName ? folder->filePath(name) : destination();
        });
    }

    // The installed callback captures this object, so it is taken out before the object goes away.
    void cleanupTestCase() { setSaveLocationChooser({}); }
    // Held or hanging decodes would take slots from the next test and upset the queue counts it
    // compares, so a test ends only when the queue is idle.
    void cleanup() { QVERIFY(waitForIdleDecodeQueue()); }

    // Replies stay scripted from one test to the next, so the default image is put back here after
    // a test that made it slow, silent or broken. The other replies answer the calls a window may
    // make besides the download, and the request log is emptied because tests count requests.
    void init() {
        signOut();
        folder = std::make_unique<QTemporaryDir>();
        chooserCalls = 0;
        useProposedName = false;
        server->clearRequests();
        server->setReply("GET", QStringLiteral("api/comments.php"),
                         ScriptedReply::json(R"({"success":true})"));
        server->setReply("GET", QStringLiteral("api/recommendation_behavior.php"),
                         ScriptedReply::json(R"({"success":true,"enabled":false})"));
        server->setReply("GET", QStringLiteral("api/photo_related.php"),
                         ScriptedReply::json(R"({"success":false})"));
        server->setReply("POST", QStringLiteral("api/mobile/track_download.php"),
                         ScriptedReply::json(R"({"success":true})"));
        server->setReply("GET", QStringLiteral("files/full.jpg"),
                         ScriptedReply::bytes(downloadTestImage(), "image/png"));
    }

    // The token only to the API's own origin; the client's own headers never.
    void savesWithTheTokenOnlyToTheAPIOrigin_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("apiHost");
        QTest::addColumn<QByteArray>("authorization");
        // The expected value is the token of the member with ID 5 that the test signs in. The
        // other two rows expect an empty value, which is what an absent header compares equal to.
        QTest::newRow("API host, signed in") << true << true << QByteArray("Bearer token-5");
        QTest::newRow("API host, signed out") << false << true << QByteArray();
        QTest::newRow("other host, signed in") << true << false << QByteArray();
    }
    void savesWithTheTokenOnlyToTheAPIOrigin() {
        QFETCH(bool, signedIn);
        QFETCH(bool, apiHost);
        QFETCH(QByteArray, authorization);
        if (signedIn)
            signIn(member(5, QStringLiteral("user")));
        const QString path = QStringLiteral("files/full.jpg");
        auto detail = loadedDetail(apiHost ? onAPIHost(path) : onOtherHost(path));
        // A disabled action is reported with its likely cause, since busy and loading would both
        // look the same from the failed check alone.
        QVERIFY2(detail->downloadAction()->isEnabled(), detail->busy()      ? "busy"
                                                        : detail->loading() ? "loading"
                                                                            : "?");
        downloadAndWait(*detail);
        // The offered name comes from the URL, while the chooser answers with saved.jpg. The two
        // differ on purpose, so that the checks below prove that the chooser's path is the one
        // written.
        QCOMPARE(proposed, QStringLiteral("full.jpg"));
        QVERIFY(!detail->message());
        QFile saved(destination());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), downloadTestImage());
        // Just the finished file may remain: a partial file left beside it would make the list
        // longer, hidden or not.
        QCOMPARE(leftInFolder(), QStringList{QStringLiteral("saved.jpg")});

        const auto fetched = server->requestsTo(path);
        // One request for the photo, no more: its headers are then the only ones the host has seen
        // for this path.
        QCOMPARE(fetched.size(), 1);
        QCOMPARE(fetched.first().header("Authorization"), authorization);
        for (const char* name : {"X-Skyvane-Client", "X-Skyvane-Platform", "X-Skyvane-Role-Schema", "Cookie"})
            QVERIFY2(!fetched.first().hasHeader(name), name);
        // The tracking goes after the file is in place, through the request routine.
        QTRY_COMPARE(server->requestsTo(QStringLiteral("api/mobile/track_download.php")).size(), 1);
        // The tracking body is form-encoded, so it can be read as a URL query. The 7 is the
        // default photo ID of loadedDetail().
        const auto tracked = server->requestsTo(QStringLiteral("api/mobile/track_download.php")).first();
        QCOMPARE(QUrlQuery(QString::fromUtf8(tracked.body)).queryItemValue(QStringLiteral("photo_id")),
                 QStringLiteral("7"));
    }

    // Nothing reaches the destination, no temporary file stays, and nothing is tracked.
    void failuresLeaveNothing_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("not an image")
            << ScriptedReply::bytes("<html>not found</html>", "text/html") << QStringLiteral("下载失败");
        // The photo window would show it as failed: no photo either.
        const QByteArray jpeg = encodedImage(patternedImage(QSize(360, 240)), "jpeg");
        // The first third keeps the start of the JPEG, so the data still begins as an image; the
        // damage lies in what is missing. The transfer itself succeeds with status 200, so the
        // failure has to come from the check of the file.
        QTest::newRow("JPEG cut to a third")
            << ScriptedReply::bytes(jpeg.first(jpeg.size() / 3), "image/jpeg") << QStringLiteral("下载失败");
        // The body is a good image, so only the status can make this row fail.
        QTest::newRow("404 with an image")
            << ScriptedReply::bytes(downloadTestImage(), "image/png", 404) << QStringLiteral("下载失败");
        QTest::newRow("500") << ScriptedReply::json(R"({"success":false})", 500)
                             << QStringLiteral("下载失败");
        // An empty message in a row means that the exact text is not fixed: the test then wants
        // some text other than the general "下载失败", as the connection broke rather than the photo.
        QTest::newRow("dropped") << ScriptedReply::dropped() << QString();
    }
    void failuresLeaveNothing() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        server->setReply("GET", QStringLiteral("files/full.jpg"), reply);
        auto detail = loadedDetail(onAPIHost(QStringLiteral("files/full.jpg")));
        downloadAndWait(*detail);
        QVERIFY(detail->message());
        if (!message.isEmpty())
            QCOMPARE(*detail->message(), message);
        else
            QVERIFY(!detail->message()->isEmpty() && *detail->message() != QStringLiteral("下载失败"));
        QVERIFY(leftInFolder().isEmpty());
        // Tracking would be sent after the download has ended, so a wrong request gets 50 ms to
        // arrive before its absence is checked.
        QTest::qWait(50);
        QVERIFY(server->requestsTo(QStringLiteral("api/mobile/track_download.php")).isEmpty());
        // A failed download must leave the action usable for another try.
        QVERIFY(detail->downloadAction()->isEnabled());
    }

    void replacesAnExistingFile() {
        // The destination exists before the download starts. The same QFile object is opened again
        // afterwards by its path, so it reads whatever file has that name by then.
        QFile existing(destination());
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("an older file of that name");
        existing.close();
        auto detail = loadedDetail(onAPIHost(QStringLiteral("files/full.jpg")));
        downloadAndWait(*detail);
        QVERIFY(!detail->message());
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), downloadTestImage());
        QCOMPARE(leftInFolder(), QStringList{QStringLiteral("saved.jpg")});
    }

    // The member waits for the photo: the check that it is one goes ahead of a page's slow pictures,
    // and it is saved while they still decode. A camera's photo, long to decode by its pixels.
    void photoIsSavedAheadOfAPage() {
        const QByteArray photo = encodedImage(patternedImage(QSize(3000, 2000)), "jpeg");
        server->setReply("GET", QStringLiteral("files/large.jpg"), ScriptedReply::bytes(photo, "image/jpeg"));
        auto detail = loadedDetail(onAPIHost(QStringLiteral("files/large.jpg")));
        setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
        const auto standInGone = qScopeGuard([] { setDecoderProgram({}); });
        HeldDecodes page;
        QVERIFY(page.holdPage());
        auto downloading = detail->download();
        Q_UNUSED(downloading);
        QVERIFY(QTest::qWaitFor([&] { return !detail->downloading() && !detail->busy(); }, kStandInHangMs));
        // None of the page's decodes has ended when the photo is already saved. Had the check
        // queued behind them, at least one would have had to end first.
        QCOMPARE(page.ended(), 0);
        QVERIFY(!detail->message());
        QFile saved(destination());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), photo);
    }

    // A downloaded photo is the member's own file: it takes the umask's mode, as any other would.
    void savedPhotoKeepsTheUmask_data() {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        // A new file asks for 0666 and the mask takes bits away: 0666 without 022 is 0644, without
        // 002 it is 0664, and without 077 it is 0600. A file made private for the transfer and
        // only renamed would stay at 0600 and fail the first two rows.
        QTest::newRow("022") << 022 << 0644;
        QTest::newRow("002") << 002 << 0664;
        QTest::newRow("077") << 077 << 0600;
    }
    void savedPhotoKeepsTheUmask() {
        QFETCH(int, mask);
        QFETCH(int, mode);
        // The mask belongs to the whole process, so the guard puts the old one back even when a
        // check returns early. It is set before the window loads, so that it covers any file the
        // download creates.
        const mode_t before = ::umask(mode_t(mask));
        const auto restore = qScopeGuard([before] { ::umask(before); });
        auto detail = loadedDetail(onAPIHost(QStringLiteral("files/full.jpg")));
        downloadAndWait(*detail);
        QVERIFY(!detail->message());
        struct stat saved {};
        QCOMPARE(::stat(QFile::encodeName(destination()).constData(), &saved), 0);
        // Only the permission bits are compared; st_mode also carries the file type.
        QCOMPARE(int(saved.st_mode & 0777), mode);
    }

    void cancellingWritesNothing() {
        QFile existing(destination());
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep me");
        existing.close();
        // Three seconds leave time for the checks and the cancel while the transfer runs. They are
        // also less than the five that QTRY_VERIFY waits by default, so an ignored cancel would
        // end as a finished download and fail on the message.
        const ScriptedReply slow = delayedImageReply(3000);
        server->setReply("GET", QStringLiteral("files/full.jpg"), slow);
        auto detail = loadedDetail(onAPIHost(QStringLiteral("files/full.jpg")));
        auto downloading = detail->download();
        Q_UNUSED(downloading);
        // These checks follow the start without a return to the event loop, so the state and the
        // controls have to change before download() returns.
        QVERIFY(detail->downloading());
        QVERIFY(detail->busy());
        QVERIFY(detail->cancelDownloadAction()->isVisible());
        QVERIFY(detail->downloadProgressItem()->isVisible());
        QCOMPARE(detail->downloadProgressBar()->width(), 80);
        QVERIFY(!detail->likeAction()->isEnabled());
        // A second start while one runs is refused before the dialog.
        auto again = detail->download();
        Q_UNUSED(again);
        // Still the one call of the first start: the second never reached the chooser.
        QCOMPARE(chooserCalls, 1);
        QVERIFY(!detail->downloadAction()->isEnabled());

        // The cancel must hit a transfer under way, not one that has yet to be sent.
        QVERIFY(server->waitForRequest("GET", QStringLiteral("files/full.jpg")));
        detail->cancelDownloadAction()->trigger();
        QTRY_VERIFY(!detail->downloading());
        QCOMPARE(detail->message(), std::optional<QString>(QStringLiteral("已取消")));
        QVERIFY(!detail->cancelDownloadAction()->isVisible());
        QVERIFY(!detail->downloadProgressItem()->isVisible());
        QVERIFY(existing.open(QIODevice::ReadOnly));
        // The older file keeps its bytes, which shows that the download did not open or empty the
        // destination before it had a whole photo.
        QCOMPARE(existing.readAll(), QByteArray("keep me"));
        QCOMPARE(leftInFolder(), QStringList{QStringLiteral("saved.jpg")});
        QTest::qWait(50);
        QVERIFY(server->requestsTo(QStringLiteral("api/mobile/track_download.php")).isEmpty());
    }

    // A server that stops answering ends the transfer at its timeout: the member reads that, and
    // "已取消" only when they cancelled it themselves. Nothing is left in the folder either way.
    void stoppedServerIsNoCancellation_data() { addTransferEndRows(); }
    void stoppedServerIsNoCancellation() {
        QFETCH(bool, memberCancels);
        QFETCH(QString, message);
        // The reply is held by the server until the guard releases it, so no answer can end the
        // transfer by itself; only the timeout or the cancel can.
        ScriptedReply silent = delayedImageReply(0);
        silent.held = true;
        server->setReply("GET", QStringLiteral("files/full.jpg"), silent);
        const auto release = qScopeGuard([this] { server->releaseHeldReplies(); });
        QNetworkRequest request =
            photoDownloadRequest(QUrl(onAPIHost(QStringLiteral("files/full.jpg"))), std::nullopt);
        // Short, so that the silence ends the transfer soon; the member's cancel comes long before.
        request.setTransferTimeout(memberCancels ? 600'000 : 300);
        CancellationSource cancel;
        // Called without a window, so that the request and its timeout can be set here; the
        // failure comes back as an exception instead of a message in the window.
        auto downloading = MacPhotoDetail::downloadFile(request, nullptr, destination(), 7, cancel.token());
        QVERIFY(server->waitForRequest("GET", QStringLiteral("files/full.jpg")));
        if (memberCancels)
            cancel.cancel();
        const std::exception_ptr failure = awaitVoid(std::move(downloading));
        QVERIFY(failure);
        QCOMPARE(describeError(failure), message);
        QVERIFY(leftInFolder().isEmpty());
    }

    // The name of the partial file a download of the photo streams to, left as a client killed
    // in the middle would leave it.
    QString leftByAKilledDownload(qint64 photoID) {
        const ScriptedReply endless = delayedImageReply(60'000);
        server->setReply("GET", QStringLiteral("files/full.jpg"), endless);
        auto detail = loadedDetail(onAPIHost(QStringLiteral("files/full.jpg")), photoID);
        // The partial file's name is not assumed but found: it is the one entry that was not there
        // before the start. A stale file from an earlier call is in this list already.
        const QStringList before = leftInFolder();
        auto downloading = detail->download();
        Q_UNUSED(downloading);
        QString partial;
        [&] {
            QTRY_COMPARE(leftInFolder().size(), before.size() + 1);
            for (const QString& name : leftInFolder())
                if (!before.contains(name))
                    partial = name;
            // The cancel makes the download end and remove its file, so it no longer counts as
            // running. The file is then written again under the same name below, as one that
            // belongs to no running download.
            detail->cancelDownloadAction()->trigger();
            QTRY_VERIFY(!detail->downloading());
        }();
        QFile left(folder->filePath(partial));
        if (!left.open(QIODevice::WriteOnly))
            return {};
        left.write(downloadTestImage(1024));
        return partial;
    }

    // A killed download's partial file goes when the photo is downloaded into that folder again;
    // another photo's, a file of the member's and a link stay.
    void nextDownloadRemovesStalePartialFiles() {
        const QString stale = leftByAKilledDownload(7);
        // 70 begins with the same digit as 7, so a match on names that stopped after the 7 would
        // remove this file as well.
        const QString otherPhoto = leftByAKilledDownload(70);
        QVERIFY(!stale.isEmpty() && !otherPhoto.isEmpty());
        QVERIFY(stale.startsWith(u'.'));
        const QString stranger = QStringLiteral("stranger.jpg");
        QFile(folder->filePath(stranger)).open(QIODevice::WriteOnly);
        // The partial file's name without its leading dot: as close as a member's own file could
        // come to it.
        const QString mine = stale.mid(1);
        QFile(folder->filePath(mine)).open(QIODevice::WriteOnly);
        QStringList kept{otherPhoto, stranger, mine};
        // A link named as a partial file of the photo is not one that the client made.
        const QString link = QString(stale).replace(stale.size() - 11, 6, QStringLiteral("LINKED"));
        QVERIFY(link != stale);
        // The link points to a file that exists and stays. QDir::Files does not list a dangling
        // link, so without its target it would be missing from the folder's list.
        QVERIFY(QFile::link(folder->filePath(stranger), folder->filePath(link)));
        kept.append(link);

        server->setReply("GET", QStringLiteral("files/full.jpg"),
                         ScriptedReply::bytes(downloadTestImage(), "image/png"));
        auto detail = loadedDetail(onAPIHost(QStringLiteral("files/full.jpg")));
        downloadAndWait(*detail);
        QVERIFY(!detail->message());
        kept.append(QStringLiteral("saved.jpg"));
        // Both lists are sorted the same way, because the order of entryList() need not be the one
        // of a plain string comparison.
        std::sort(kept.begin(), kept.end());
        QStringList left = leftInFolder();
        std::sort(left.begin(), left.end());
        QCOMPARE(left, kept);
    }

    // A download that runs is not stale: a second one of the photo into that folder leaves it be.
    void aRunningDownloadKeepsItsPartialFile() {
        const ScriptedReply slow = delayedImageReply(4000);
        server->setReply("GET", QStringLiteral("files/slow.jpg"), slow);
        // Both windows show photo 7, so the second download sees the first one's partial file as
        // one of the same photo. Only the fact that it is still being written protects it.
        auto first = loadedDetail(onAPIHost(QStringLiteral("files/slow.jpg")));
        auto running = first->download();
        Q_UNUSED(running);
        QTRY_COMPARE(leftInFolder().size(), 1);
        auto second = loadedDetail(onAPIHost(QStringLiteral("files/full.jpg")));
        // The second download saves as full.jpg, while the first has already been given saved.jpg
        // by the chooser.
        useProposedName = true;
        downloadAndWait(*second);
        QVERIFY(!second->message());
        // One is the first download's partial file, the other the finished full.jpg. The reply's
        // four seconds must not have passed by now, or the first would have finished too.
        QCOMPARE(leftInFolder().size(), 2);
        useProposedName = false;
        QTRY_VERIFY(!first->downloading());
        QVERIFY(!first->message());
        QFile saved(destination());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), downloadTestImage());
    }

    // Without a length the bar stays at 0 until the end; with one it moves.
    void progress_data() {
        QTest::addColumn<bool>("withoutLength");
        QTest::newRow("length given") << false;
        QTest::newRow("no length") << true;
    }
    void progress() {
        QFETCH(bool, withoutLength);
        // Four MiB of padding, so that the body comes in more than one piece and the bar has
        // values to pass through.
        ScriptedReply large = ScriptedReply::bytes(downloadTestImage(4 * 1024 * 1024), "image/png");
        large.withoutLength = withoutLength;
        server->setReply("GET", QStringLiteral("files/full.jpg"), large);
        auto detail = loadedDetail(onAPIHost(QStringLiteral("files/full.jpg")));
        QList<int> shown;
        connect(detail->downloadProgressBar(), &QProgressBar::valueChanged, this,
                [&shown, d = detail.get()](int value) {
                    // Changes outside the download, such as a reset of the bar, are not progress
                    // and are left out.
                    if (d->downloading())
                        shown.append(value);
                });
        downloadAndWait(*detail);
        QVERIFY(!detail->message());
        QCOMPARE(QFileInfo(destination()).size(), qint64(downloadTestImage(4 * 1024 * 1024).size()));
        if (withoutLength) {
            // Only the end may report the whole.
            for (qsizetype i = 0; i < shown.size(); ++i)
                QVERIFY(shown[i] == 0 || (shown[i] == 1000 && i == shown.size() - 1));
        } else {
            QVERIFY(!shown.isEmpty());
            QVERIFY(*std::max_element(shown.begin(), shown.end()) > 0);
        }
    }

    void aChangeOfMemberCancels() {
        signIn(member(5, QStringLiteral("user")));
        const ScriptedReply slow = delayedImageReply(3000);
        server->setReply("GET", QStringLiteral("files/full.jpg"), slow);
        auto detail = loadedDetail(onAPIHost(QStringLiteral("files/full.jpg")));
        auto downloading = detail->download();
        Q_UNUSED(downloading);
        QVERIFY(detail->downloading());
        // Another member signs in while the first one's download runs. The cancel has to come from
        // that change alone, as nothing here touches the window.
        signIn(member(6, QStringLiteral("user")));
        QTRY_VERIFY(!detail->downloading());
        // Had the download gone on, its reply after three seconds would have put saved.jpg here.
        QVERIFY(leftInFolder().isEmpty());
    }

    void closingTheWindowCancels() {
        const ScriptedReply slow = delayedImageReply(400);
        server->setReply("GET", QStringLiteral("files/full.jpg"), slow);
        auto detail = loadedDetail(onAPIHost(QStringLiteral("files/full.jpg")));
        auto downloading = detail->download();
        Q_UNUSED(downloading);
        QVERIFY(server->waitForRequest("GET", QStringLiteral("files/full.jpg")));
        detail.reset();
        // The wait outlasts the 400 ms of the reply, so a download that survived its window would
        // have had the image and time to save it.
        QTest::qWait(700);
        QVERIFY(leftInFolder().isEmpty());
        QVERIFY(server->requestsTo(QStringLiteral("api/mobile/track_download.php")).isEmpty());
    }

    // The transfer has ended and the file is being checked when the member cancels, closes the window
    // or signs out: the download ends as one cancelled in its transfer, with nothing left behind, and
    // without waiting for the check, whether its decode waits for a slot or already runs.
    void cancelWhileTheFileIsChecked_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("checkRuns");
        // Three ways to cancel, each with the check waiting and running, give six rows, named like
        // "cancel button, check waiting".
        for (const auto& [how, name] :
             {std::pair("button", "cancel button"), std::pair("window", "window closed"),
              std::pair("sign-out", "member signs out")}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, check waiting").arg(QLatin1String(name))))
                << QString::fromLatin1(how) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, check running").arg(QLatin1String(name))))
                << QString::fromLatin1(how) << true;
        }
    }
    void cancelWhileTheFileIsChecked() {
        QFETCH(QString, how);
        QFETCH(bool, checkRuns);
        if (how == u"sign-out")
            signIn(member(5, QStringLiteral("user")));
        // A decoder that never answers the running check: only the cancellation can end the wait.
        if (checkRuns)
            server->setReply("GET", QStringLiteral("files/full.jpg"),
                             ScriptedReply::bytes(withAttempt(downloadTestImage(), "hang"), "image/png"));
        auto detail = loadedDetail(onAPIHost(QStringLiteral("files/full.jpg")));
        setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
        const auto standInGone = qScopeGuard([] { setDecoderProgram({}); });
        // Else the check is held in the queue: it is urgent, and urgent decodes fill every slot.
        HeldDecodes held;
        if (!checkRuns)
            QVERIFY(held.holdServerSlots());
        // Taken after the slots are held, so the held decodes are part of the baseline and the
        // counts below differ only by the check.
        const DecodeQueueState before = decodeQueueState();
        auto downloading = detail->download();
        QVERIFY(QTest::qWaitFor(
            [&] {
                // A running check shows as one more decode in a slot, a waiting one as one more in
                // the queue. Cancelling before that would test the transfer again instead of the
                // check.
                const DecodeQueueState now = decodeQueueState();
                return checkRuns ? now.running > before.running : now.sizedWaiting > before.sizedWaiting;
            },
            kStandInHangMs));
        QVERIFY(detail->downloading());
        QCOMPARE(leftInFolder().size(), 1); // the temporary file, checked

        if (how == u"button")
            detail->cancelDownloadAction()->trigger();
        else if (how == u"window")
            detail.reset();
        else
            signOut();
        if (how != u"sign-out") {
            // The check leaves with the download: dropped as it is cancelled.
            const DecodeQueueState cancelled = decodeQueueState();
            // Read straight after the cancel, with no event loop in between, so the drop must
            // happen within the cancelling call.
            QCOMPARE(cancelled.dropped, before.dropped + 1);
            QCOMPARE(cancelled.sizedWaiting, before.sizedWaiting);
        }
        // The handle is asked and not the window, which no longer exists in the rows that close
        // it.
        QVERIFY(QTest::qWaitFor([&] { return downloading.isReady(); }, kStandInHangMs));
        if (how != u"sign-out") {
            // It ended while the check still could not: held, or its decoder silent.
            QCOMPARE(held.ended(), 0);
            // A running check still fills its slot here: the download has let go of it without
            // waiting for its decoder to stop.
            QCOMPARE(decodeQueueState().running, before.running + int(checkRuns));
        }
        // Null after the window was closed; the message can be read only in the other rows.
        if (detail) {
            QVERIFY(!detail->downloading());
            QCOMPARE(detail->message(), std::optional<QString>(QStringLiteral("已取消")));
        }
        QVERIFY(leftInFolder().isEmpty());
        QVERIFY(server->requestsTo(QStringLiteral("api/mobile/track_download.php")).isEmpty());
    }

    void ctrlSPressesDownload() {
        auto detail = loadedDetail(onAPIHost(QStringLiteral("files/full.jpg")));
        detail->activateWindow();
        // A shortcut reaches only an active window, so the key is not sent before this.
        QVERIFY(QTest::qWaitForWindowActive(detail.get()));
        QTest::keyClick(detail.get(), Qt::Key_S, Qt::ControlModifier);
        // The chooser's call proves that the key started a download. Waiting for the end alone
        // would succeed at once if the key had done nothing.
        QTRY_COMPARE(chooserCalls, 1);
        QTRY_VERIFY(!detail->downloading());
        QVERIFY(QFileInfo::exists(destination()));
    }

    void proposedFileName_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("https://h/u/IMG_1.jpg?x=1") << QStringLiteral("IMG_1.jpg");
        // The name is split after decoding: this becomes a/..\b.jpg, and what follows the last
        // separator of either kind is b.jpg. Splitting the encoded path would let a separator into
        // the name.
        QTest::newRow("escaped slash and backslash")
            << QStringLiteral("https://h/u/a%2F..%5Cb.jpg") << QStringLiteral("b.jpg");
        QTest::newRow("leading dots")
            << QStringLiteral("https://h/u/..hidden.png") << QStringLiteral("hidden.png");
        QTest::newRow("control characters")
            << QStringLiteral("https://h/u/a%0Ab%09c.jpg") << QStringLiteral("abc.jpg");
        // Where nothing usable remains, the name is made from the photo's ID, which the test
        // passes as 7.
        QTest::newRow("nothing left") << QStringLiteral("https://h/u/...") << QStringLiteral("7.jpg");
        QTest::newRow("no path") << QStringLiteral("https://h") << QStringLiteral("7.jpg");
        QTest::newRow("directory") << QStringLiteral("https://h/u/") << QStringLiteral("7.jpg");
        QTest::newRow("blank before a dot")
            << QStringLiteral("https://h/u/%20.bashrc") << QStringLiteral("bashrc");
        // Decoded, this starts with blanks and dots in turn. Removing only the blanks, or only the
        // dots, would stop at the first of the other kind and could leave a hidden file's name.
        QTest::newRow("blanks and dots")
            << QStringLiteral("https://h/u/%20.%20.%20x.png") << QStringLiteral("x.png");
        QTest::newRow("blank before two dots")
            << QStringLiteral("https://h/u/%20..") << QStringLiteral("7.jpg");
        QTest::newRow("dot blank dot") << QStringLiteral("https://h/u/.%20.") << QStringLiteral("7.jpg");
        // With the override left in, gnp.exe would be displayed as exe.png, a program that looks
        // like a picture.
        QTest::newRow("right-to-left override")
            << QStringLiteral("https://h/u/%E2%80%AEgnp.exe") << QStringLiteral("gnp.exe");
        QTest::newRow("every direction control")
            << QStringLiteral("https://h/u/a%E2%80%8Eb%E2%80%8Fc%E2%80%AAd%E2%80%ABe%E2%80%ACf%E2%80%ADg"
                              "%E2%81%A6h%E2%81%A7i%E2%81%A8j%E2%81%A9.jpg")
            << QStringLiteral("abcdefghij.jpg");
        QTest::newRow("direction control before a dot")
            << QStringLiteral("https://h/u/%E2%81%A6.bashrc") << QStringLiteral("bashrc");
        // An invisible character hides the dot from a check of the first character, so it has to
        // go before the leading dots do.
        QTest::newRow("byte-order mark before a dot")
            << QStringLiteral("https://h/u/%EF%BB%BF.bashrc") << QStringLiteral("bashrc");
        QTest::newRow("zero-width space")
            << QStringLiteral("https://h/u/%E2%80%8Bok.png") << QStringLiteral("ok.png");
        QTest::newRow("line separator")
            << QStringLiteral("https://h/u/a%E2%80%A8b.png") << QStringLiteral("ab.png");
        QTest::newRow("paragraph separator")
            << QStringLiteral("https://h/u/a%E2%80%A9b.png") << QStringLiteral("ab.png");
        QTest::newRow("arabic letter mark")
            << QStringLiteral("https://h/u/gnp%D8%9C.exe") << QStringLiteral("gnp.exe");
        // This character takes two UTF-16 units, so a filter that looked at single QChars would
        // not recognise it.
        QTest::newRow("format character outside the basic plane")
            << QStringLiteral("https://h/u/a%F3%A0%80%81b.png") << QStringLiteral("ab.png");
        // Hebrew letters run from right to left without any control character. They are part of
        // the name and must not go with the controls.
        QTest::newRow("other letters stay")
            << QStringLiteral("https://h/u/%D7%90%D7%91.jpg") << QString::fromUtf8("\xd7\x90\xd7\x91.jpg");
    }
    void proposedFileName() {
        QFETCH(QString, source);
        QFETCH(QString, name);
        QCOMPARE(proposedDownloadFileName(QUrl(source), 7), name);
    }

    // A long name is cut before its extension, between two characters as they are seen, to what
    // a Linux file name holds.
    void longFileNameKeepsItsExtension_data() {
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("extension");
        // A file name holds 255 bytes, not characters. With .jpg, 251 are left for the stem: 251
        // letters here, but 62 thumbs at four bytes each, which makes 252 with the extension.
        QTest::newRow("ASCII") << QString(300, u'a') << QStringLiteral(".jpg");
        QTest::newRow("three-byte characters") << QString(300, u'字') << QStringLiteral(".jpeg");
        QTest::newRow("four-byte characters") << QStringLiteral("👍").repeated(100) << QStringLiteral(".png");
        // An e and its combining accent are two code points and one visible character of three
        // bytes; a cut between them would lose the accent.
        QTest::newRow("accents") << QStringLiteral("e\u0301").repeated(100) << QStringLiteral(".jpg");
        // A flag is two code points of four bytes each, so at most 31 flags, 248 bytes, fit before
        // .jpg. A cut at a code point could leave half a flag.
        QTest::newRow("flags") << QStringLiteral("🇨🇳").repeated(40) << QStringLiteral(".jpg");
    }
    void longFileNameKeepsItsExtension() {
        QFETCH(QString, stem);
        QFETCH(QString, extension);
        const QString name =
            proposedDownloadFileName(QUrl(QStringLiteral("https://h/") +
                                          QString::fromLatin1(QUrl::toPercentEncoding(stem + extension))),
                                     7);
        QVERIFY(name.toUtf8().size() <= 255);
        // A lower bound, so that cutting far more than needed fails as well. It leaves room for
        // the character that no longer fits: a flag costs up to eight bytes.
        QVERIFY(name.toUtf8().size() > 240);
        QVERIFY(name.endsWith(extension));
        const QString kept = name.chopped(extension.size());
        QVERIFY(stem.startsWith(kept));
        // The boundary is looked up in the whole stem. In the cut name its end would count as a
        // boundary wherever the cut fell.
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, stem);
        characters.setPosition(kept.size());
        QVERIFY(characters.isAtBoundary());
    }

    // A name as long as the file system takes downloads as well as a short one.
    void savesUnderTheLongestName() {
        const QString path = QStringLiteral("files/") + QString(300, u'a') + QStringLiteral(".jpg");
        server->setReply("GET", path, ScriptedReply::bytes(downloadTestImage(), "image/png"));
        useProposedName = true;
        auto detail = loadedDetail(onAPIHost(path));
        downloadAndWait(*detail);
        // The 300 letters are cut to 251, and with .jpg that is exactly 255 bytes. The partial
        // file must fit the limit too, so its name cannot simply be this one with something added.
        QCOMPARE(proposed.toUtf8().size(), 255);
        QCOMPARE(detail->message(), std::optional<QString>());
        QCOMPARE(leftInFolder(), QStringList{proposed});
    }

    void redirects_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("token");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("allowed");
        const QString api = QStringLiteral("https://127.0.0.1:%1/f.jpg").arg(server->port());
        QTest::newRow("token, same origin")
            << api << true << QStringLiteral("https://127.0.0.1:%1/g.jpg").arg(server->port()) << true;
        QTest::newRow("token, other host")
            << api << true << QStringLiteral("https://cdn.example/g.jpg") << false;
        // Same host, but another port is another origin, so the token must not follow there.
        QTest::newRow("token, other port")
            << api << true << QStringLiteral("https://127.0.0.1:1/g.jpg") << false;
        QTest::newRow("no token, https") << QStringLiteral("https://cdn.example/f.jpg") << false
                                         << QStringLiteral("https://cdn2.example/g.jpg") << true;
        // Without a token another host is fine, but a step down from https to http is not.
        QTest::newRow("no token, down to http") << QStringLiteral("https://cdn.example/f.jpg") << false
                                                << QStringLiteral("http://cdn2.example/g.jpg") << false;
        // The source is the API's own host, yet the redirect may leave it: the limit comes with
        // the token, not with the host.
        QTest::newRow("API host, signed out")
            << api << false << QStringLiteral("https://cdn.example/g.jpg") << true;
    }
    void redirects() {
        QFETCH(QString, source);
        QFETCH(bool, token);
        QFETCH(QString, target);
        QFETCH(bool, allowed);
        const QNetworkRequest request = photoDownloadRequest(
            QUrl(source), token ? std::optional<QString>(QStringLiteral("t")) : std::nullopt);
        // Makes sure that the request really carries the token, or really lacks it, before the
        // redirect is judged, since that rule is given nothing but the request and the target.
        QCOMPARE(request.hasRawHeader("Authorization"), token);
        QCOMPARE(photoDownloadRedirectAllowed(request, QUrl(target)), allowed);
    }

    void aHostlessAddressNeverGetsTheToken() {
        // A relative address has no host to compare with the API's origin, and that must count as
        // no match even though a token is passed in.
        QVERIFY(!photoDownloadRequest(QUrl(QStringLiteral("files/full.jpg")), QStringLiteral("t"))
                     .hasRawHeader("Authorization"));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output is included at its
// end, after the definition it refers to.
SKYVANE_TEST_MAIN(TestPhotoDownload)
#include "tst_photodownload.moc"
