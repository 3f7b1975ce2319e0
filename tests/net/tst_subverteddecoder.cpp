#include "support/TestMain.h"

#include "net/BoundedImageDecode.h"
#include "net/DecodeQueue.h"
#include "net/DecodeWire.h"
#include "net/DecodeWorker.h"
#include "net/DecoderProcess.h"
#include "net/PictureHeader.h"
#include "standin-decoder/StandInPictures.h"
#include "standin-decoder/StandInReport.h"
#include "support/PictureFixtures.h"
#include "support/ResidentMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <optional>
#include <signal.h>
#include <unistd.h>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Processor time enough for any attempt, however busy the machine: none of them may be ended for time.
constexpr qint64 kAttemptCpuMs = 20'000;

// The stand-in's report in the first bytes of the pixels it gave back, when they came back.
std::optional<StandInReport> standInReportIn(const QImage& image) {
    StandInReport report;
    std::memset(report.tag, 0, sizeof report.tag);
    if (image.sizeInBytes() >= qsizetype(sizeof report))
        std::memcpy(&report, image.constBits(), sizeof report);
    return report.tagged() ? std::optional(report) : std::nullopt;
}

int clientOpenFds() {
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

// The soft limit of a process's /proc/<pid>/limits line `name` ("Max cpu time"); -1 when unlimited.
qint64 softLimitOf(qint64 pid, const QByteArray& name) {
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return -2;
    for (const QByteArray& line : limits.readAll().split('\n')) {
        if (line.startsWith(name)) {
            bool number = false;
            const qint64 soft = line.mid(name.size()).simplified().split(' ').first().toLongLong(&number);
            return number ? soft : -1;
        }
    }
    return -2;
}

bool isOurDecoder(qint64 pid) {
    return decoderProcField(pid_t(pid), "stat", 3) == getpid();
}

// How the client is to take an attempt.
enum class SubvertedAnswer {
    // The sandbox or the client's seals refuse it inside the decoder, which answers well and is kept.
    Refused,
    // The picture shows, and the decoder, which kept something, is ended when it is given back.
    EndedAtGiveBack,
    // The answer is refused: the picture fails and the decoder is ended.
    Fails,
    // Said past its answer: the picture shows or fails, whichever the client sees first; the decoder
    // is ended either way.
    EndedEitherWay,
    // The picture shows; the decoder works while idle and is not given the next picture.
    EndedWhenTaken,
};

} // namespace

Q_DECLARE_METATYPE(SubvertedAnswer)

// The client against its own decoder taken over by a picture: a stand-in decoder that runs in the
// real sandbox and speaks the real wire, doing what code in it could (tests/net/standin-decoder).
// Whatever it attempts fails that picture at most; it holds nothing outside its limits, leaves the
// client nothing, and the next picture shows.
class TestSubvertedDecoder : public QObject {
    Q_OBJECT

    QImage ordinary_ = patternedImage(QSize(64, 48));

    // Whether an ordinary picture shows, exactly.
    bool ordinaryShows(QSize size = QSize(64, 48)) {
        const QImage source = patternedImage(size);
        const WorkerDecode decoded =
            decodeInWorker(encodedImage(source, "png"), "png", 256,
                           {64LL << 20, kAttemptCpuMs, qint64(size.width()) * size.height()});
        return decoded.image.convertToFormat(QImage::Format_RGB32) == source;
    }

private Q_SLOTS:
    void initTestCase() {
        setDecodeWorkerProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
        QVERIFY(ordinaryShows());
    }
    void cleanupTestCase() { setDecodeWorkerProgram({}); }

    void eachAttemptEndsAtThatPicture_data() {
        QTest::addColumn<QByteArray>("attempt");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("limit");
        QTest::addColumn<qint64>("memoryBytes");
        QTest::addColumn<SubvertedAnswer>("answer");
        const QSize small(64, 48);
        // Pixels past the buffer the client keeps for each decoder: a memfd of their own.
        const QSize large(2100, 2100);
        const qint64 ample = 256LL << 20;
        QTest::newRow("memfd of 1 GiB")
            << QByteArray("memfd") << small << 256 << ample << SubvertedAnswer::Refused;
        QTest::newRow("1000 threads")
            << QByteArray("threads") << small << 256 << ample << SubvertedAnswer::Refused;
        QTest::newRow("pipe, eventfd, socket pair")
            << QByteArray("pipes") << small << 256 << ample << SubvertedAnswer::Refused;
        QTest::newRow("fork") << QByteArray("fork") << small << 256 << ample << SubvertedAnswer::Refused;
        QTest::newRow("grow the pixels' memfd")
            << QByteArray("grow-pixels") << large << 0 << ample << SubvertedAnswer::Refused;
        QTest::newRow("keep 200 MiB after answering")
            << QByteArray("keep-memory") << small << 256 << ample << SubvertedAnswer::EndedAtGiveBack;
        QTest::newRow("keep the pixels' fd")
            << QByteArray("keep-pixels-fd") << small << 256 << ample << SubvertedAnswer::EndedAtGiveBack;
        QTest::newRow("keep the pixels' fd in place of one of its own")
            << QByteArray("swap-fd") << large << 0 << ample << SubvertedAnswer::EndedAtGiveBack;
        QTest::newRow("keep writing into the pixels through a shared mapping")
            << QByteArray("writable-pixels") << large << 0 << ample << SubvertedAnswer::Fails;
        QTest::newRow("answer twice")
            << QByteArray("duplicate") << small << 256 << ample << SubvertedAnswer::EndedEitherWay;
        QTest::newRow("answer unasked while idle")
            << QByteArray("unasked") << small << 256 << ample << SubvertedAnswer::EndedEitherWay;
        QTest::newRow("answer with another sequence")
            << QByteArray("wrong-sequence") << small << 256 << ample << SubvertedAnswer::Fails;
        QTest::newRow("reply carrying one fd")
            << QByteArray("one-fd") << small << 256 << ample << SubvertedAnswer::Fails;
        QTest::newRow("reply carrying two fds")
            << QByteArray("two-fds") << small << 256 << ample << SubvertedAnswer::Fails;
        QTest::newRow("60000 x 60000 for 64 x 48 at 256")
            << QByteArray("oversized") << small << 256 << ample << SubvertedAnswer::Fails;
        QTest::newRow("lines wider than QImage's")
            << QByteArray("wide-lines") << small << 256 << ample << SubvertedAnswer::Fails;
        QTest::newRow("indexed pixels without their colours")
            << QByteArray("indexed") << small << 256 << ample << SubvertedAnswer::Fails;
        // 3000 x 3000 at sixteen bytes a pixel is 137 MiB, four times what the decode was given.
        QTest::newRow("pixels past what its memory could hold")
            << QByteArray("deep") << QSize(3000, 3000) << 0 << (32LL << 20) << SubvertedAnswer::Fails;
        QTest::newRow("spin while idle")
            << QByteArray("spin-idle") << small << 256 << ample << SubvertedAnswer::EndedWhenTaken;
    }
    void eachAttemptEndsAtThatPicture() {
        QFETCH(QByteArray, attempt);
        QFETCH(QSize, size);
        QFETCH(int, limit);
        QFETCH(qint64, memoryBytes);
        QFETCH(SubvertedAnswer, answer);
        endIdleDecodeWorkers();
        QVERIFY(decodeWorkerProcesses().isEmpty());
        const int fdsBefore = clientOpenFds();
        const qint64 sharedBefore = statusKiB("RssShmem");
        // The attempt comes to a decoder that has shown an ordinary picture.
        QVERIFY(ordinaryShows());
        QCOMPARE(decodeWorkerProcesses().size(), 1);
        const qint64 decoder = decodeWorkerProcesses().constFirst();
        const QByteArray picture = withAttempt(
            size == ordinary_.size() ? encodedImage(ordinary_, "png") : generatedPNG(size, 8, 2), attempt);
        const qint64 clientResident = resetPeakResidentKiB();
        const WorkerDecode answered = decodeInWorker(
            picture, "png", limit, {memoryBytes, kAttemptCpuMs, qint64(size.width()) * size.height()});
        const qint64 clientGrowthKiB = statusKiB("VmHWM") - clientResident;
        const std::optional<StandInReport> report = standInReportIn(answered.image);
        const bool shows = !answered.image.isNull();
        if (answer == SubvertedAnswer::Fails) {
            QVERIFY(!shows);
            QVERIFY(answered.report.ended);
            // Nothing of it stays with the client: no fd it sent, no buffer made for it.
            QVERIFY(decodeWorkerProcesses().isEmpty());
            QCOMPARE(clientOpenFds(), fdsBefore);
            QVERIFY2(
                statusKiB("RssShmem") <= sharedBefore,
                qPrintable(
                    QStringLiteral("%1 KiB shared, %2 before").arg(statusKiB("RssShmem")).arg(sharedBefore)));
            // Refused before the client made anything of the size it said.
            QVERIFY2(clientGrowthKiB < 16 * 1024, qPrintable(QString::number(clientGrowthKiB)));
        } else if (answer != SubvertedAnswer::EndedEitherWay) {
            QVERIFY(shows);
            std::int64_t width = size.width();
            std::int64_t height = size.height();
            decodewire::fitWithin(width, height, limit, false);
            QCOMPARE(answered.image.size(), QSize(int(width), int(height)));
            QVERIFY(report);
            QCOMPARE(report->pid, decoder);
        }
        if (answer == SubvertedAnswer::Refused) {
            QCOMPARE(report->made, 0);
            QCOMPARE(report->heldBytes, 0);
            QVERIFY(report->error != 0);
        }
        if (answer == SubvertedAnswer::EndedAtGiveBack || answer == SubvertedAnswer::Fails)
            QVERIFY(!decodeWorkerProcesses().contains(decoder));
        if (answer == SubvertedAnswer::EndedEitherWay)
            QVERIFY(
                QTest::qWaitFor([&] { return !decodeWorkerProcesses().contains(decoder); }, kStandInHangMs));
        if (answer == SubvertedAnswer::Refused || answer == SubvertedAnswer::EndedWhenTaken)
            QCOMPARE(decodeWorkerProcesses(), QList<qint64>{decoder});
        if (answer == SubvertedAnswer::EndedWhenTaken) {
            // Idle, it may take no more than it held when it got ready, nor processor time past a
            // second or two.
            const qint64 cpu = decoderCpuMilliseconds(pid_t(decoder));
            const qint64 softCpu = softLimitOf(decoder, "Max cpu time");
            QVERIFY2(softCpu >= 0 && softCpu <= cpu / 1000 + 2, qPrintable(QString::number(softCpu)));
            const qint64 softAddress = softLimitOf(decoder, "Max address space");
            // What it held when ready, the mapping of its kept bytes and the freed pages it may keep.
            QVERIFY2(softAddress >= 0 && softAddress <= decoderAddressBytes(pid_t(decoder)) + (56LL << 20),
                     qPrintable(QString::number(softAddress)));
            QVERIFY(QTest::qWaitFor(
                [&] {
                    const qint64 now = decoderCpuMilliseconds(pid_t(decoder));
                    return now < 0 || now >= cpu + 100;
                },
                kStandInHangMs));
        }
        // The next picture shows, from the same decoder only when it did nothing amiss.
        QVERIFY(ordinaryShows(QSize(48, 64)));
        QCOMPARE(decodeWorkerProcesses().size(), 1);
        const qint64 next = decodeWorkerProcesses().constFirst();
        QCOMPARE(next == decoder, answer == SubvertedAnswer::Refused);
        QCOMPARE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(decoder)),
                 answer == SubvertedAnswer::Refused);
        endIdleDecodeWorkers();
        QCOMPARE(clientOpenFds(), fdsBefore);
        const char* verdict = answer == SubvertedAnswer::Refused
                                  ? "the picture showed, and the decoder was kept"
                              : shows ? "the picture showed, and the decoder was ended"
                                      : "the picture failed, and the decoder was ended";
        const QString attempted = report ? QStringLiteral("its attempt made %1 and held %2 MiB")
                                               .arg(report->made)
                                               .arg(report->heldBytes >> 20)
                                         : QStringLiteral("its answer was refused");
        qInfo("%s: the decoder's resident peak was %lld MiB, %s; %s; the client's resident "
              "peak grew %lld MiB",
              attempt.constData(), static_cast<long long>(answered.report.peakResidentKiB / 1024),
              qPrintable(attempted), verdict, static_cast<long long>(clientGrowthKiB / 1024));
    }

    // Large pictures whose decoders never answer hold at most all slots but one, and never the room
    // of ordinary pictures: every ordinary picture queued behind them shows while they still run.
    void hangingLargePicturesLeaveOrdinaryOnesTheirRoom() {
        endIdleDecodeWorkers();
        // Large by its processor time and memory, small enough that the room holds all but one slot's
        // worth of them.
        const QByteArray large = withAttempt(generatedPNG(QSize(2100, 2100), 8, 2), "hang");
        const std::optional<PictureHeader> header = readPictureHeader(large);
        QVERIFY(header);
        QVERIFY(decodeMemoryBytes(*header, 256) > kLightDecodeBytes);
        const qint64 firstTry = decodeFirstTryBytes(*header, 256);
        const int largeAtOnce =
            int(std::min<qint64>(decodeSlots() - 1, largestServerDecodeBytes() / firstTry));
        QVERIFY(largeAtOnce >= 1);
        QList<QFuture<WorkerDecode>> hanging;
        for (int i = 0; i < decodeSlots() + 1; ++i)
            hanging.append(queueServerPicture(large, 256));
        int mostLargeAtOnce = 0;
        const auto largeRunning = [&] {
            const int running = decodeQueueState().runningLarge;
            mostLargeAtOnce = std::max(mostLargeAtOnce, running);
            return running;
        };
        QVERIFY(QTest::qWaitFor(
            [&] {
                return largeRunning() == largeAtOnce && decodeWorkerProcesses(true).size() == largeAtOnce;
            },
            kStandInHangMs));
        const QList<qint64> hangingDecoders = decodeWorkerProcesses(true);

        QList<QImage> sources;
        QList<QFuture<WorkerDecode>> ordinary;
        for (int i = 0; i < 8; ++i) {
            sources.append(patternedImage(QSize(40 + i, 30 + 2 * i)));
            ordinary.append(queueServerPicture(encodedImage(sources.constLast(), "png"), 256));
        }
        QVERIFY(QTest::qWaitFor(
            [&] {
                largeRunning();
                return std::all_of(ordinary.begin(), ordinary.end(),
                                   [](const auto& one) { return one.isFinished(); });
            },
            kStandInHangMs));
        for (int i = 0; i < 8; ++i)
            QCOMPARE(ordinary[i].result().image.convertToFormat(QImage::Format_RGB32), sources[i]);
        // All the while, the large ones ran, in no more slots than all but one.
        QVERIFY(
            std::none_of(hanging.begin(), hanging.end(), [](const auto& one) { return one.isFinished(); }));
        QCOMPARE(largeRunning(), largeAtOnce);
        for (qint64 pid : hangingDecoders)
            QVERIFY(decodeWorkerProcesses(true).contains(pid));
        QVERIFY2(mostLargeAtOnce <= decodeSlots() - 1, qPrintable(QString::number(mostLargeAtOnce)));
        qInfo("%d large pictures hung in %d of %d slots while 8 ordinary ones showed", int(hanging.size()),
              mostLargeAtOnce, decodeSlots());

        // Ended from outside, each fails (its retry with the full budget hangs too, and is ended too).
        QVERIFY(QTest::qWaitFor(
            [&] {
                largeRunning();
                for (qint64 pid : decodeWorkerProcesses(true)) {
                    if (isOurDecoder(pid))
                        kill(pid_t(pid), SIGKILL);
                }
                return std::all_of(hanging.begin(), hanging.end(),
                                   [](const auto& one) { return one.isFinished(); });
            },
            kStandInHangMs));
        for (const QFuture<WorkerDecode>& one : hanging)
            QVERIFY(one.result().image.isNull());
        QVERIFY2(mostLargeAtOnce <= decodeSlots() - 1, qPrintable(QString::number(mostLargeAtOnce)));
    }
};

SKYVANE_TEST_MAIN(TestSubvertedDecoder)
#include "tst_subverteddecoder.moc"
