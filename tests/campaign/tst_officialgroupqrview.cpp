#include "support/TestMain.h"

#include "SampleQRCode.h"
#include "campaign/OfficialGroupQRView.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "support/FakeServer.h"
#include "support/PictureFixtures.h"
#include "support/ResidentMemory.h"

#include <QElapsedTimer>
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
};

SKYVANE_TEST_MAIN(TestOfficialGroupQRView)
#include "tst_officialgroupqrview.moc"
