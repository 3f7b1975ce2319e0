#include "support/TestMain.h"

#include "picture/BoundedImageDecode.h"
#include "picture/DecodeQueue.h"
#include "picture/DecodeWire.h"
#include "picture/DecoderProcess.h"
#include "picture/PictureDecoder.h"
#include "picture/PictureHeader.h"
#include "standin-decoder/StandInPictures.h"
#include "standin-decoder/StandInReport.h"
#include "support/PictureFixtures.h"
#include "support/ResidentMemory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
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

// What the client said of its decoders (category skyvane.decode) while the test ran.
QStringList& decodeLog() {
    static QStringList lines;
    return lines;
}
QtMessageHandler previousHandler = nullptr;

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
    // As Refused, and it was the system call filter that refused it.
    RefusedByFilter,
    // The picture shows; the decoder spins while idle, whatever it did with SIGXCPU, until the
    // kernel's processor limit ends it with that signal.
    EndedByKernel,
};

// What ends a decoder, for the log's reason.
enum class DecoderEnd {
    // Idle when the member signs out.
    IdleAtSignOut,
    // Started after a sign-out, then idle past kIdleEndMs.
    IdledOutAfterSignOut,
    // Its first message is of an older wire.
    OldWireAtStart,
    // Stopped from outside before it is ready.
    StoppedWhileStarting,
};

} // namespace

Q_DECLARE_METATYPE(SubvertedAnswer)
Q_DECLARE_METATYPE(DecoderEnd)

// The client against its own decoder taken over by a picture: a stand-in decoder that runs in the
// real sandbox and speaks the real wire, doing what code in it could (tests/picture/standin-decoder).
// Whatever it attempts fails that picture at most; it holds nothing outside its limits, leaves the
// client nothing, and the next picture shows.
class TestSubvertedDecoder : public QObject {
    Q_OBJECT

    QImage ordinary_ = patternedImage(QSize(64, 48));

    // Whether an ordinary picture shows, exactly.
    bool ordinaryShows(QSize size = QSize(64, 48)) {
        const QImage source = patternedImage(size);
        const DecodedPicture decoded =
            decodeInDecoder(encodedImage(source, "png"), "png", 256,
                            {64LL << 20, kAttemptCpuMs, qint64(size.width()) * size.height()});
        return decoded.image.convertToFormat(QImage::Format_RGB32) == source;
    }

private Q_SLOTS:
    void initTestCase() {
        previousHandler = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                if (context.category && QByteArrayView(context.category) == "skyvane.decode")
                    decodeLog().append(text);
                previousHandler(type, context, text);
            });
        setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
        QVERIFY(ordinaryShows());
    }
    void cleanupTestCase() {
        setDecoderProgram({});
        qInstallMessageHandler(previousHandler);
    }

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
        // The wire carries no fd from the decoder: one in flight would count against the member's
        // own limit of them, whatever the client does with it.
        QTest::newRow("reply carrying one fd")
            << QByteArray("one-fd") << small << 256 << ample << SubvertedAnswer::RefusedByFilter;
        QTest::newRow("reply carrying two fds")
            << QByteArray("two-fds") << small << 256 << ample << SubvertedAnswer::RefusedByFilter;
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
        // Owners, signals and O_ASYNC on its socket, which the client writes to; locks, leases and
        // notifications on the picture's memfd, which the client made; duplicates of its socket.
        for (const char* command : {"F_SETOWN", "F_SETOWN_EX", "F_SETSIG", "F_SETFL-O_ASYNC", "F_SETLEASE",
                                    "F_NOTIFY", "F_GETLK", "F_SETLK", "F_SETLKW", "F_OFD_GETLK",
                                    "F_OFD_SETLK", "F_OFD_SETLKW", "F_DUPFD", "F_DUPFD_CLOEXEC"})
            QTest::newRow(qPrintable(QStringLiteral("fcntl %1").arg(QLatin1String(command))))
                << QByteArray("fcntl-") + command << small << 256 << ample
                << SubvertedAnswer::RefusedByFilter;
        QTest::newRow("stat a path") << QByteArray("stat-path") << small << 256 << ample
                                     << SubvertedAnswer::RefusedByFilter;
        QTest::newRow("ignore SIGXCPU, then spin while idle")
            << QByteArray("ignore-sigxcpu") << small << 256 << ample << SubvertedAnswer::EndedByKernel;
        QTest::newRow("block SIGXCPU, then spin while idle")
            << QByteArray("block-sigxcpu") << small << 256 << ample << SubvertedAnswer::EndedByKernel;
    }
    void eachAttemptEndsAtThatPicture() {
        QFETCH(QByteArray, attempt);
        QFETCH(QSize, size);
        QFETCH(int, limit);
        QFETCH(qint64, memoryBytes);
        QFETCH(SubvertedAnswer, answer);
        endIdleDecoders();
        QVERIFY(decoderProcesses().isEmpty());
        const int fdsBefore = clientOpenFds();
        const qint64 sharedBefore = statusKiB("RssShmem");
        // The attempt comes to a decoder that has shown an ordinary picture.
        QVERIFY(ordinaryShows());
        QCOMPARE(decoderProcesses().size(), 1);
        const qint64 decoder = decoderProcesses().constFirst();
        const QByteArray picture = withAttempt(
            size == ordinary_.size() ? encodedImage(ordinary_, "png") : generatedPNG(size, 8, 2), attempt);
        const qint64 clientResident = resetPeakResidentKiB();
        const DecodedPicture answered = decodeInDecoder(
            picture, "png", limit, {memoryBytes, kAttemptCpuMs, qint64(size.width()) * size.height()});
        const qint64 clientGrowthKiB = statusKiB("VmHWM") - clientResident;
        const std::optional<StandInReport> report = standInReportIn(answered.image);
        const bool shows = !answered.image.isNull();
        if (answer == SubvertedAnswer::Fails) {
            QVERIFY(!shows);
            QVERIFY(answered.report.ended);
            // Nothing of it stays with the client: no fd it sent, no buffer made for it.
            QVERIFY(decoderProcesses().isEmpty());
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
        if (answer == SubvertedAnswer::RefusedByFilter) {
            QCOMPARE(report->made, 0);
            QCOMPARE(report->error, EPERM);
        }
        if (answer == SubvertedAnswer::RefusedByFilter)
            answer = SubvertedAnswer::Refused;
        if (answer == SubvertedAnswer::Refused) {
            QCOMPARE(report->made, 0);
            QCOMPARE(report->heldBytes, 0);
            QVERIFY(report->error != 0);
        }
        if (answer == SubvertedAnswer::EndedByKernel) {
            // Ended while idle by the kernel's signal, not by the client's idle end.
            const QString ended =
                QStringLiteral("an idle decoder ended: it was ended by signal %1").arg(SIGXCPU);
            QVERIFY2(QTest::qWaitFor([&] { return decodeLog().contains(ended); }, kStandInHangMs),
                     qPrintable(decodeLog().join(QLatin1Char('\n'))));
            QVERIFY(!decoderProcesses().contains(decoder));
            // Whatever it did with SIGXCPU was refused, too.
            QCOMPARE(report->made, 0);
            QCOMPARE(report->error, EPERM);
        }
        if (answer == SubvertedAnswer::EndedAtGiveBack || answer == SubvertedAnswer::Fails)
            QVERIFY(!decoderProcesses().contains(decoder));
        if (answer == SubvertedAnswer::EndedEitherWay)
            QVERIFY(QTest::qWaitFor([&] { return !decoderProcesses().contains(decoder); }, kStandInHangMs));
        if (answer == SubvertedAnswer::Refused || answer == SubvertedAnswer::EndedWhenTaken)
            QCOMPARE(decoderProcesses(), QList<qint64>{decoder});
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
        QCOMPARE(decoderProcesses().size(), 1);
        const qint64 next = decoderProcesses().constFirst();
        QCOMPARE(next == decoder, answer == SubvertedAnswer::Refused);
        // The log says why it was ended.
        const auto said = [](const char* why) { return !decodeLog().filter(QLatin1String(why)).isEmpty(); };
        if (answer == SubvertedAnswer::EndedAtGiveBack)
            QVERIFY2(said("a decoder was ended after its picture: it held"),
                     qPrintable(decodeLog().join(u'\n')));
        if (answer == SubvertedAnswer::EndedWhenTaken)
            QVERIFY2(said("ms of processor time idle"), qPrintable(decodeLog().join(u'\n')));
        decodeLog().clear();
        QCOMPARE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(decoder)),
                 answer == SubvertedAnswer::Refused);
        endIdleDecoders();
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

    // A decoder that arms its socket to have the kernel send SIGKILL to a process each time the client
    // writes to it (its owner, its signal, O_ASYNC) is refused: the client and any other process of
    // the member's live on, and the decoder, which kept nothing, takes the next picture.
    void armedSocketSignalsNoOne_data() {
        QTest::addColumn<bool>("againstClient");
        QTest::newRow("against the client") << true;
        QTest::newRow("against a bystander") << false;
    }
    void armedSocketSignalsNoOne() {
        QFETCH(bool, againstClient);
        endIdleDecoders();
        QProcess bystander;
        bystander.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        QVERIFY(bystander.waitForStarted());
        const auto bystanderPid = pid_t(bystander.processId());
        QVERIFY(ordinaryShows());
        const qint64 decoder = decoderProcesses().constFirst();
        const qint64 target = againstClient ? getpid() : bystanderPid;
        const DecodedPicture armed =
            decodeInDecoder(withAttempt(encodedImage(ordinary_, "png"), "arm-" + QByteArray::number(target)),
                            "png", 256, {64LL << 20, kAttemptCpuMs, 64 * 48});
        const std::optional<StandInReport> report = standInReportIn(armed.image);
        QVERIFY(report);
        QCOMPARE(report->made, 0);
        QCOMPARE(report->error, EPERM);
        // The client writes to the socket: the next picture, which the same decoder takes.
        QVERIFY(ordinaryShows(QSize(48, 64)));
        QCOMPARE(decoderProcesses(), QList<qint64>{decoder});
        // The bystander, a child of this test, would be left a zombie by a signal: it still sleeps.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(bystanderPid));
        QVERIFY(stat.open(QIODevice::ReadOnly));
        const QByteArray state = stat.readAll().split(')').constLast().trimmed().left(1);
        QVERIFY2(state == "S" || state == "R", state.constData());
        QCOMPARE(bystander.state(), QProcess::Running);
        bystander.kill();
        QVERIFY(bystander.waitForFinished());
        QCOMPARE(bystander.exitStatus(), QProcess::CrashExit);
        endIdleDecoders();
    }

    // A decoder stopped in mid-decode would never answer: it is ended at once, its picture is tried
    // again in a new decoder and shows, and the log says why the first was ended.
    void aStoppedDecoderCostsItsPictureOnlyAnotherDecoder() {
        endIdleDecoders();
        decodeLog().clear();
        const QImage source = patternedImage(QSize(64, 48));
        // The stand-in never answers it; the real decoder, which the retry gets, decodes it.
        const QByteArray picture = withAttempt(encodedImage(source, "png"), "hang");
        QFuture<DecodedPicture> decoding = QtConcurrent::run([picture] {
            return decodeInDecoder(picture, "png", 256, {64LL << 20, 2'000, 64 * 48});
        });
        QVERIFY(QTest::qWaitFor([] { return decoderProcesses(true).size() == 1; }, kStandInHangMs));
        const qint64 stopped = decoderProcesses(true).constFirst();
        setDecoderProgram({});
        QCOMPARE(kill(pid_t(stopped), SIGSTOP), 0);
        QVERIFY(QTest::qWaitFor([&] { return decoding.isFinished(); }, kStandInHangMs));
        setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
        QCOMPARE(decoding.result().image.convertToFormat(QImage::Format_RGB32), source);
        QVERIFY(!decoderProcesses().contains(stopped));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(stopped)));
        QVERIFY2(decodeLog().contains(QStringLiteral("a picture's decoder was ended: it was stopped")),
                 qPrintable(decodeLog().join(u'\n')));
        decodeLog().clear();
        endIdleDecoders();
    }

    // Each end of a decoder is logged for what ended it, whatever happened before (a sign-out), and
    // a decoder stopped before it is ready costs its picture no more than one stopped later does.
    void eachEndIsLoggedForWhatEndedIt_data() {
        QTest::addColumn<DecoderEnd>("end");
        QTest::addColumn<QString>("said");
        QTest::newRow("idle at sign-out")
            << DecoderEnd::IdleAtSignOut
            << QStringLiteral("an idle decoder was ended: the member signed out");
        QTest::newRow("idled out after a sign-out")
            << DecoderEnd::IdledOutAfterSignOut
            << QStringLiteral("an idle decoder was ended: idle for %1 s").arg(kIdleEndMs / 1000);
        QTest::newRow("first message of an older wire")
            << DecoderEnd::OldWireAtStart
            << QStringLiteral("pictures cannot be decoded: the picture decoder did not start: its first "
                              "message is of wire version %1, not this client's %2")
                   .arg(decodewire::kVersion - 1)
                   .arg(decodewire::kVersion);
        QTest::newRow("stopped while it starts")
            << DecoderEnd::StoppedWhileStarting
            << QStringLiteral("a picture's decoder was ended: it was stopped");
    }
    void eachEndIsLoggedForWhatEndedIt() {
        QFETCH(DecoderEnd, end);
        QFETCH(QString, said);
        endIdleDecoders();
        decodeLog().clear();
        switch (end) {
        case DecoderEnd::IdleAtSignOut:
            QVERIFY(ordinaryShows());
            endEveryDecoder();
            break;
        case DecoderEnd::IdledOutAfterSignOut:
            endEveryDecoder();
            QVERIFY(ordinaryShows());
            break;
        case DecoderEnd::OldWireAtStart:
            setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER "-old-wire"));
            QVERIFY(!ordinaryShows());
            break;
        case DecoderEnd::StoppedWhileStarting: {
            setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER "-unready"));
            const QImage source = patternedImage(QSize(64, 48));
            QFuture<DecodedPicture> decoding = QtConcurrent::run([picture = encodedImage(source, "png")] {
                return decodeInDecoder(picture, "png", 256, {64LL << 20, 2'000, 64 * 48});
            });
            QVERIFY(QTest::qWaitFor([] { return decoderProcesses().size() == 1; }, kStandInHangMs));
            const qint64 stopped = decoderProcesses().constFirst();
            // The picture's second decoder is one that gets ready.
            setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
            QElapsedTimer sinceStop;
            sinceStop.start();
            QCOMPARE(kill(pid_t(stopped), SIGSTOP), 0);
            QVERIFY(QTest::qWaitFor([&] { return decoding.isFinished(); }, kStandInHangMs));
            qInfo("the picture of a decoder stopped as it started came back %lld ms after the stop",
                  static_cast<long long>(sinceStop.elapsed()));
            QCOMPARE(decoding.result().image.convertToFormat(QImage::Format_RGB32), source);
            QVERIFY(!decoderProcesses().contains(stopped));
            QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(stopped)));
            QVERIFY2(decodeLog().contains(
                         QStringLiteral("the picture of a stopped decoder is tried once more in another")),
                     qPrintable(decodeLog().join(u'\n')));
            break;
        }
        }
        QVERIFY2(QTest::qWaitFor([&] { return decodeLog().contains(said); }, kStandInHangMs),
                 qPrintable(decodeLog().join(u'\n')));
        setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
        QVERIFY(ordinaryShows());
        decodeLog().clear();
        endIdleDecoders();
    }

    // Large pictures whose decoders never answer hold at most all slots but one, and never the room
    // of ordinary pictures: every ordinary picture queued behind them shows while they still run.
    void hangingLargePicturesLeaveOrdinaryOnesTheirRoom() {
        endIdleDecoders();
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
        QList<QFuture<DecodedPicture>> hanging;
        for (int i = 0; i < decodeSlots() + 1; ++i)
            hanging.append(queueServerPicture(large, 256));
        int mostLargeAtOnce = 0;
        const auto largeRunning = [&] {
            const int running = decodeQueueState().runningLarge;
            mostLargeAtOnce = std::max(mostLargeAtOnce, running);
            return running;
        };
        QVERIFY(QTest::qWaitFor(
            [&] { return largeRunning() == largeAtOnce && decoderProcesses(true).size() == largeAtOnce; },
            kStandInHangMs));
        const QList<qint64> hangingDecoders = decoderProcesses(true);

        QList<QImage> sources;
        QList<QFuture<DecodedPicture>> ordinary;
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
            QVERIFY(decoderProcesses(true).contains(pid));
        QVERIFY2(mostLargeAtOnce <= decodeSlots() - 1, qPrintable(QString::number(mostLargeAtOnce)));
        qInfo("%d large pictures hung in %d of %d slots while 8 ordinary ones showed", int(hanging.size()),
              mostLargeAtOnce, decodeSlots());

        // Ended from outside, each fails (its retry with the full budget hangs too, and is ended too).
        QVERIFY(QTest::qWaitFor(
            [&] {
                largeRunning();
                for (qint64 pid : decoderProcesses(true)) {
                    if (isOurDecoder(pid))
                        kill(pid_t(pid), SIGKILL);
                }
                return std::all_of(hanging.begin(), hanging.end(),
                                   [](const auto& one) { return one.isFinished(); });
            },
            kStandInHangMs));
        for (const QFuture<DecodedPicture>& one : hanging)
            QVERIFY(one.result().image.isNull());
        QVERIFY2(mostLargeAtOnce <= decodeSlots() - 1, qPrintable(QString::number(mostLargeAtOnce)));
    }
};

SKYVANE_TEST_MAIN(TestSubvertedDecoder)
#include "tst_subverteddecoder.moc"
