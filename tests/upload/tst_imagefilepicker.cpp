#include "support/TestMain.h"

#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "picture/DecoderProcess.h"
#include "standin-decoder/HeldDecodes.h"
#include "support/Await.h"
#include "support/ResidentMemory.h"
#include "upload/ImageFilePicker.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

using namespace skyvane;
using namespace skyvane::test;

class TestImageFilePicker : public QObject {
    Q_OBJECT

    // The picker's dialog once it is open.
    static QFileDialog* openPicker() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (dialog && dialog->objectName() == u"imageFilePicker" && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    // Picks `path` in a picker opened now; the pick once its dialog is gone (it has gone on to read
    // the file).
    static QCoro::Task<std::optional<QByteArray>> pickedFile(const QString& path) {
        auto picking = pickImageFile(nullptr, false);
        QPointer<QFileDialog> dialog;
        if (!QTest::qWaitFor([&] { return (dialog = openPicker()); }, kHangMs))
            qFatal("the picker did not open");
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
        if (!QTest::qWaitFor([&] { return dialog.isNull(); }, kHangMs))
            qFatal("the picker's dialog stayed");
        return picking;
    }

private Q_SLOTS:
    void cleanup() { QVERIFY(waitForIdleDecodeQueue()); }

    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    }

    // A pick that began before its member signed out and queues its decode after it (the file was
    // still being read): no decoder decodes it, the picker gives nothing back, and the next member's
    // pick gets a decoder that never held it.
    void pickQueuedAfterSignOutGivesNothing() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("picked.png"));
        QVERIFY(patternedImage(QSize(1600, 1200)).save(path, "PNG"));
        endIdleDecoders();
        QTRY_VERIFY(decoderProcesses().isEmpty());
        // Every thread of the shared pool held, so that the pick's read of its file waits for them.
        QThreadPool* pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        QSemaphore gate;
        for (int i = 0; i < threads; ++i)
            pool->start([&gate] { gate.acquire(); });
        auto opened = qScopeGuard([&] {
            gate.release(threads);
            pool->waitForDone();
        });
        QTRY_COMPARE(pool->activeThreadCount(), threads);
        auto picking = pickedFile(path);
        const int startedBefore = decodersStarted();
        MacSession::shared().expire();
        opened.dismiss();
        gate.release(threads);
        const Outcome<std::optional<QByteArray>> picked = await(std::move(picking), kMachineWorkMs);
        const int startedForIt = decodersStarted() - startedBefore;
        const QList<qint64> keptForIt = decoderProcesses();
        qint64 keptKiB = 0;
        for (qint64 pid : keptForIt)
            keptKiB += statusKiBOf(pid, "VmRSS");
        auto next = pickedFile(path);
        const Outcome<std::optional<QByteArray>> nextPicked = await(std::move(next), kMachineWorkMs);
        const QList<qint64> nextDecoders = decoderProcesses();
        qInfo("a pick queued after sign-out: %d decoders started for it, %lld KiB resident in the %lld kept "
              "after it, %s given back; the next member's pick went to %s",
              startedForIt, static_cast<long long>(keptKiB), static_cast<long long>(keptForIt.size()),
              picked.value && *picked.value ? "a picture" : "nothing",
              std::any_of(nextDecoders.begin(), nextDecoders.end(),
                          [&](qint64 pid) { return keptForIt.contains(pid); })
                  ? "one of them"
                  : "a new decoder");
        QVERIFY(!picked.error);
        QVERIFY(picked.value);
        QVERIFY(!*picked.value);
        QCOMPARE(startedForIt, 0);
        QVERIFY(keptForIt.isEmpty());
        QVERIFY(!nextPicked.error);
        QVERIFY(nextPicked.value && *nextPicked.value);
        QCOMPARE(QImage::fromData(**nextPicked.value).size(), QSize(1600, 1200));
    }

    // The picked picture's decode waits in the client's decode queue, where a member's pictures are
    // decoded one at a time: no thread of the shared pool waits with it, and the pick goes on once
    // its turn comes.
    void pickHoldsNoPoolThreadWhileItsDecodeWaits() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("picked.png"));
        QVERIFY(patternedImage(QSize(2000, 1000)).save(path, "PNG"));
        setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
        const auto standInGone = qScopeGuard([] { setDecoderProgram({}); });
        HeldDecodes held;
        QVERIFY(held.holdMemberTurn());
        auto picking = pickImageFile(nullptr, false);
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = openPicker()));
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
        QVERIFY(QTest::qWaitFor([] { return decodeQueueState().waiting == 1; }, kStandInHangMs));
        QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
        held.release();
        const Outcome<std::optional<QByteArray>> picked = await(std::move(picking), kMachineWorkMs);
        QVERIFY(!picked.error);
        QVERIFY(picked.value && *picked.value);
        QCOMPARE(QImage::fromData(**picked.value).size(), QSize(1600, 800));
    }
};

SKYVANE_TEST_MAIN(TestImageFilePicker)
#include "tst_imagefilepicker.moc"
