#include "support/TestMain.h"

#include "SampleQRCode.h"
#include "campaign/OfficialGroupImage.h"
#include "campaign/OfficialGroupQRView.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "picture/DecoderProcess.h"
#include "standin-decoder/HeldDecodes.h"
#include "support/FakeServer.h"
#include "support/PictureFixtures.h"
#include "support/ResidentMemory.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTimer>

using namespace skyvane;
using namespace skyvane::test;

class TestOfficialGroupQRView : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }
    void cleanup() { QVERIFY(waitForIdleDecodeQueue()); }

    // The picture at the address is decoded away from the window's thread, no larger than the view
    // can show; a few bytes that declare a huge picture fail as a broken picture fails, without the
    // memory their size would take.
    void loadsWithinBounds_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("loads");
        for (const auto& [name, bytes] : hugeDeclaredPictures())
            QTest::newRow(qPrintable(name)) << bytes << false;
        QTest::newRow("QR code larger than the view")
            << sample::sampleQRCodePNG(QStringLiteral("https://www.skyvane.example/group/official"), 48)
            << true;
    }
    void loadsWithinBounds() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, loads);
        const QString path = QStringLiteral("images/qr-%1.png")
                                 .arg(QString::fromLatin1(QByteArray(QTest::currentDataTag()).toHex()));
        server->setReply("GET", path, ScriptedReply::bytes(bytes, "image/png"));
        OfficialGroupQRView view(OfficialGroupQRView::Look{});
        view.resize(460, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // The window's thread ticks every few milliseconds: the longest gap is its longest stall.
        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 longestStall = 0;
        QTimer ticker;
        ticker.setInterval(5);
        connect(&ticker, &QTimer::timeout, this, [&] {
            const qint64 now = clock.elapsed();
            longestStall = std::max(longestStall, now - lastTick);
            lastTick = now;
        });
        const qint64 before = resetPeakResidentKiB();
        QVERIFY2(statusKiB("VmHWM") - before < 16 * 1024, "the kernel's peak could not be reset");
        clock.start();
        ticker.start();
        view.showURL(QUrl(server->baseUrl().toString() + u'/' + path));
        QTRY_VERIFY_WITH_TIMEOUT(view.state() != OfficialGroupQRView::State::Loading, 120'000);
        // Drawn once as it now stands, within the measure.
        view.repaint();
        longestStall = std::max(longestStall, clock.elapsed() - lastTick);
        ticker.stop();
        const qint64 grownMiB = (statusKiB("VmHWM") - before) / 1024;
        qInfo("peak resident growth %lld MiB, %lld ms, longest stall %lld ms", grownMiB,
              qlonglong(clock.elapsed()), longestStall);

        // The stall is reported, not bound: a busy machine may hold this thread back for any time.
        // Without a decode the size asked for bounds, the memory fails first.
        QVERIFY2(grownMiB < 64, qPrintable(QStringLiteral("%1 MiB").arg(grownMiB)));
        QCOMPARE(view.state(),
                 loads ? OfficialGroupQRView::State::Loaded : OfficialGroupQRView::State::Failed);
        // A black-and-white code is kept whole, at one bit a pixel.
        if (loads) {
            QCOMPARE(view.image().size(), QSize(1776, 1776));
            QCOMPARE(view.image().depth(), 1);
        }
    }

    // The code's bytes, up to 16 MiB, are read where its transfer runs, off the window's thread.
    void codeIsReadOffTheWindowsThread() {
        const QString path = QStringLiteral("images/qr-thread.png");
        server->setReply("GET", path, ScriptedReply::bytes(sample::sampleQRCodePNG(path), "image/png"));
        QMutex guard;
        QList<std::pair<QThread*, QThread*>> seen; // the reply's thread, the thread it finished on
        QNetworkAccessManager* session = officialGroupImageSession();
        const QMetaObject::Connection watch = connect(
            session, &QNetworkAccessManager::finished, session,
            [&](QNetworkReply* reply) {
                const QMutexLocker locked(&guard);
                seen.append(std::pair(reply->thread(), QThread::currentThread()));
            },
            Qt::DirectConnection);
        const auto disconnect = qScopeGuard([&] { QObject::disconnect(watch); });
        OfficialGroupQRView view(OfficialGroupQRView::Look{});
        view.showURL(QUrl(server->baseUrl().toString() + u'/' + path));
        QTRY_VERIFY_WITH_TIMEOUT(view.state() != OfficialGroupQRView::State::Loading, 120'000);
        QCOMPARE(view.state(), OfficialGroupQRView::State::Loaded);
        const QMutexLocker locked(&guard);
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen.first().first != thread());
        QCOMPARE(seen.first().second, seen.first().first);
    }

    // The member waits for the code: its check and its decode go ahead of a page's slow pictures,
    // and it shows while they still decode.
    void codeShowsAheadOfAPage() {
        setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
        const auto standInGone = qScopeGuard([] { setDecoderProgram({}); });
        // Large by its memory, as a page's are: it cannot take a place among the ordinary pictures.
        // The stand-in answers with its pixels at once.
        const QString path = QStringLiteral("images/qr-urgent.png");
        server->setReply(
            "GET", path,
            ScriptedReply::bytes(withAttempt(generatedPNG(QSize(2100, 2100), 8, 2), "answer"), "image/png"));
        HeldDecodes page;
        QVERIFY(page.holdPage());
        OfficialGroupQRView view(OfficialGroupQRView::Look{});
        view.showURL(QUrl(server->baseUrl().toString() + u'/' + path));
        QVERIFY(QTest::qWaitFor([&] { return view.state() != OfficialGroupQRView::State::Loading; },
                                kStandInHangMs));
        QCOMPARE(page.ended(), 0);
        QCOMPARE(view.state(), OfficialGroupQRView::State::Loaded);
    }

    // A view that goes while its code's decode waits in the queue takes that decode with it.
    void leavingViewDropsItsDecode() {
        setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
        const auto standInGone = qScopeGuard([] { setDecoderProgram({}); });
        const QString path = QStringLiteral("images/qr-left.png");
        const QByteArray code = sample::sampleQRCodePNG(path);
        server->setReply("GET", path, ScriptedReply::bytes(code, "image/png"));
        HeldDecodes held;
        if (!held.holdServerSlots())
            QSKIP("the decode room holds fewer pictures than there are slots");
        auto view = std::make_unique<OfficialGroupQRView>(OfficialGroupQRView::Look{});
        view->showURL(QUrl(server->baseUrl().toString() + u'/' + path));
        // The code's own decode, placed behind the held ones: not merely one more that waits.
        QVERIFY(QTest::qWaitFor([&] { return sizedDecodeWaits(code); }, kStandInHangMs));
        const DecodeQueueState before = decodeQueueState();
        view.reset();
        const DecodeQueueState after = decodeQueueState();
        // It left the queue as the view went, dropped, not started.
        QVERIFY(!sizedDecodeWaits(code));
        QCOMPARE(after.waiting, before.waiting - 1);
        QCOMPARE(after.running, before.running);
        QCOMPARE(after.dropped, before.dropped + 1);
    }
};

SKYVANE_TEST_MAIN(TestOfficialGroupQRView)
#include "tst_officialgroupqrview.moc"
