#include "support/TestMain.h"

#include "net/DownloadLimits.h"
#include "picture/BoundedImageDecode.h"
#include "picture/DecodeQueue.h"
#include "picture/DecodeWire.h"
#include "picture/DecoderProcess.h"
#include "picture/PictureDecoder.h"
#include "picture/PictureSize.h"
#include "support/PictureFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Messages of the decode's log category, caught while one lives.
class DecodeLog {
public:
    DecodeLog() {
        lines().clear();
        previous_ =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
                if (context.category && QByteArrayView(context.category) == "skyvane.decode")
                    lines().append(text);
            });
    }
    ~DecodeLog() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList caught;
        return caught;
    }

private:
    QtMessageHandler previous_;
};

// The state letter of a process ('S' sleeping, 'T' stopped, …).
QByteArray processState(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) ? stat.readAll().split(')').constLast().trimmed().left(1)
                                          : QByteArray();
}

// A process's hard limit of processor time in seconds, from /proc/<pid>/limits; -1 when unlimited.
qint64 hardCpuSeconds(qint64 pid) {
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return -2;
    for (const QByteArray& line : limits.readAll().split('\n')) {
        if (line.startsWith("Max cpu time")) {
            bool number = false;
            const qint64 hard = line.mid(12).simplified().split(' ').value(1).toLongLong(&number);
            return number ? hard : -1;
        }
    }
    return -2;
}

} // namespace

// The decoder process itself: what it gives back, what it may no longer do, and what becomes of a
// picture when it ends, however it ends.
class TestPictureDecoder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() {
        setDecoderProgram({});
        endIdleDecoders();
    }

    // Every pixel comes back as a reader in the client would have made it, and stays so while the
    // decoder goes on to the next picture: small pixels come back through a buffer the decoder
    // writes again, large ones through one of their own.
    void givesBackThePixels_data() {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("limit");
        QTest::newRow("PNG, as it is") << QByteArray("png") << QSize(301, 157) << 0;
        QTest::newRow("BMP, as it is") << QByteArray("bmp") << QSize(301, 157) << 0;
        QTest::newRow("PNG, reduced") << QByteArray("png") << QSize(301, 157) << 50;
        QTest::newRow("PNG, past the copied pixels") << QByteArray("png") << QSize(2100, 2100) << 0;
    }
    void givesBackThePixels() {
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QFETCH(int, limit);
        const QImage source = patternedImage(size);
        const QByteArray bytes = encodedImage(source, format.constData());
        const DecodedPicture decoded = decodeInDecoder(bytes, format, limit, {256LL << 20, 2000});
        QCOMPARE(decoded.decodedSize, source.size());
        QImage other = source;
        other.invertPixels();
        const DecodedPicture next =
            decodeInDecoder(encodedImage(other, format.constData()), format, limit, {256LL << 20, 2000});
        QCOMPARE(next.image.size(), decoded.image.size());
        QImage expected = source;
        if (limit > 0)
            expected = source.scaled(50, 26, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QCOMPARE(decoded.image.convertToFormat(QImage::Format_RGB32), expected);
        // The pixels are the client's own to draw on.
        QImage drawn = decoded.image;
        drawn.fill(Qt::black);
        QCOMPARE(drawn.pixel(0, 0), qRgb(0, 0, 0));
        const QSize checked = pictureSize(bytes).value_or(QSize());
        QCOMPARE(checked, source.size());
        QVERIFY(!pictureSize("not a picture at all"));
    }

    // Whether bytes, or a downloaded file, are a picture is answered as the views answer it: a JPEG
    // cut short gets no size, from the server or the member, where its whole self does. The file is
    // read by the client; one past the largest picture a view takes, or no file at all, gets none.
    void pictureSizeAsTheViewsSee_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        const QByteArray jpeg = encodedImage(patternedImage(QSize(360, 240)), "jpeg");
        const QByteArray png = encodedImage(patternedImage(QSize(301, 157)), "png");
        QTest::newRow("JPEG, whole") << jpeg << QSize(360, 240);
        QTest::newRow("JPEG, cut to a third") << jpeg.first(jpeg.size() / 3) << QSize();
        QTest::newRow("PNG, whole") << png << QSize(301, 157);
        QTest::newRow("PNG, cut to two thirds") << png.first(png.size() * 2 / 3) << QSize();
        QTest::newRow("not a picture") << QByteArray("not a picture at all") << QSize();
    }
    void pictureSizeAsTheViewsSee() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QCOMPARE(pictureSize(bytes, PictureOrigin::Server).value_or(QSize()), size);
        QCOMPARE(pictureSize(bytes, PictureOrigin::Member).value_or(QSize()), size);
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("download")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QCOMPARE(pictureFileSize(file.fileName()).value_or(QSize()), size);
        if (size.isValid()) {
            QVERIFY(file.resize(kMaxImageBytes + 1));
            QVERIFY(!pictureFileSize(file.fileName()));
        }
        QVERIFY(!pictureFileSize(folder.path()));
        QVERIFY(!pictureFileSize(folder.filePath(QStringLiteral("missing"))));
    }

    // Once its readers are loaded, a decoder can open no file or socket, raise no limit of its own,
    // and make nothing that holds memory outside its address space: no memfd, pipe, thread or process;
    // nor can any of its threads. It can have no signal sent for it, hold no lock or lease, duplicate
    // or send no fd, and cannot keep SIGXCPU from ending it.
    void cannotOpenFilesOrSockets() {
        QProcess decoder;
        decoder.start(decoderProgram(), {QStringLiteral("--check-sandbox")});
        QVERIFY(decoder.waitForFinished(60'000));
        // Where the kernel offers Landlock, the decoder gives up every path and every other
        // process's signals under it too, at the kernel's ABI.
        const long landlock = syscall(SYS_landlock_create_ruleset, nullptr, 0, 1u);
        QCOMPARE(QString::fromLatin1(decoder.readAllStandardOutput()).trimmed(),
                 QStringLiteral(
                     "open refused, socket refused, setrlimit refused, memfd refused, pipe refused, "
                     "thread refused, fork refused, memfd on a pool thread refused, F_SETOWN refused, "
                     "F_SETSIG refused, "
                     "O_ASYNC refused, lock refused, lease refused, F_DUPFD refused, stat by path refused, "
                     "sendmsg refused, ignoring SIGXCPU refused, blocking SIGXCPU refused, landlock %1")
                     .arg(landlock > 0 ? QString::number(landlock) : QStringLiteral("absent")));
        QCOMPARE(decoder.exitCode(), 0);
    }

    // What goes over the wire is only what its sender set: a message made where the stack held
    // anything at all is the same bytes.
    void messagesCarryOnlyWhatIsSet() {
        const auto madeOver = [](auto message, unsigned char garbage) {
            using Message = decltype(message);
            alignas(Message) unsigned char place[sizeof(Message)];
            std::memset(place, garbage, sizeof place);
            // The stack's bytes stay for the message to be made over, as a compiler may not assume.
            asm volatile("" : : "r"(place) : "memory");
            new (place) Message;
            return QByteArray(reinterpret_cast<const char*>(place), qsizetype(sizeof place));
        };
        QCOMPARE(madeOver(decodewire::Request{}, 0xa5), madeOver(decodewire::Request{}, 0x5a));
        QCOMPARE(madeOver(decodewire::Reply{}, 0xa5), madeOver(decodewire::Reply{}, 0x5a));
    }

    // An idle decoder that something stopped would never answer: the next picture goes to another.
    void aStoppedDecoderIsNotHandedAPicture() {
        const DecodeLog log;
        endIdleDecoders();
        const QImage source = patternedImage(QSize(40, 30));
        const QByteArray bytes = encodedImage(source, "png");
        QCOMPARE(decodeInDecoder(bytes, "png", 0, {32LL << 20, 2000}).image.size(), source.size());
        QCOMPARE(decoderProcesses().size(), 1);
        const qint64 stopped = decoderProcesses().constFirst();
        QCOMPARE(kill(pid_t(stopped), SIGSTOP), 0);
        QVERIFY(QTest::qWaitFor([&] { return processState(stopped) == "T"; }));
        QCOMPARE(
            decodeInDecoder(bytes, "png", 0, {32LL << 20, 2000}).image.convertToFormat(QImage::Format_RGB32),
            source);
        QVERIFY(!decoderProcesses().contains(stopped));
        QVERIFY(processState(stopped).isEmpty());
        QVERIFY2(DecodeLog::lines().contains(QStringLiteral("an idle decoder was ended: it was stopped")),
                 qPrintable(DecodeLog::lines().join(u'\n')));
    }

    // The kernel bounds a decoder's processor time over its whole life, whatever it does with its
    // signals: a decoder whose time left would not cover a picture's allowance is replaced for it.
    void aDecoderWithoutTimeLeftIsReplaced() {
        const DecodeLog log;
        endIdleDecoders();
        const QImage source = patternedImage(QSize(40, 30));
        const QByteArray bytes = encodedImage(source, "png");
        QCOMPARE(decodeInDecoder(bytes, "png", 0, {32LL << 20, 2000}).image.size(), source.size());
        const qint64 first = decoderProcesses().constFirst();
        const qint64 lifetime = hardCpuSeconds(first);
        QVERIFY2(lifetime > 0, qPrintable(QString::number(lifetime)));
        QCOMPARE(decodeInDecoder(bytes, "png", 0, {32LL << 20, lifetime * 1000}).image.size(), source.size());
        QCOMPARE(decoderProcesses().size(), 1);
        QVERIFY(decoderProcesses().constFirst() != first);
        QVERIFY(processState(first).isEmpty());
        QVERIFY2(!DecodeLog::lines().filter(QStringLiteral("processor time for life is spent")).isEmpty(),
                 qPrintable(DecodeLog::lines().join(u'\n')));
    }

    // A decode that allocates past its memory fails inside the decoder, which the next picture
    // finds again, or in a new one.
    void memoryPastTheLimitFailsThePicture() {
        // 44 bytes: a text chunk that says it holds 2 GiB, cut short. libpng allocates and clears
        // what the chunk says before it finds the bytes missing.
        QByteArray hostile("\x89PNG\r\n\x1a\n", 8);
        hostile += pngChunk("IHDR", QByteArray("\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 13));
        hostile += QByteArray("\x7f\xff\xff\xfftEXt", 8) + QByteArray("a\0b", 3);
        QCOMPARE(hostile.size(), 44);
        const DecodedPicture decoded = decodeInDecoder(hostile, "png", 0, {32LL << 20, 60'000});
        QVERIFY(decoded.image.isNull());
        const DecodeReport report = lastDecodeReport();
        QVERIFY2(report.peakResidentKiB < (32 + 96 + 64) * 1024,
                 qPrintable(QString::number(report.peakResidentKiB)));
        const QByteArray ordinary = encodedImage(patternedImage(QSize(40, 30)), "png");
        QCOMPARE(decodeInDecoder(ordinary, "png", 0, {32LL << 20, 2000}).image.size(), QSize(40, 30));
    }

    // A decode that runs past its processor time is ended, and the decoder with it.
    void processorTimePastTheLimitEndsTheDecoder() {
        const DecodeLog log;
        // Image data that inflates far past its rows: libpng inflates all of it.
        const QByteArray slow = generatedPNG(QSize(4000, 4000), 8, 6, false, 4LL << 30);
        const DecodedPicture decoded = decodeInDecoder(slow, "png", 256, {512LL << 20, 300});
        QVERIFY(decoded.image.isNull());
        const DecodeReport report = lastDecodeReport();
        QVERIFY(report.ended);
        // Measured on the decoder: a loaded machine delays the end, but cannot hasten it.
        QVERIFY2(report.cpuMilliseconds >= 300, qPrintable(QString::number(report.cpuMilliseconds)));
        QVERIFY2(!DecodeLog::lines().filter(QStringLiteral("ended: out of processor time (used")).isEmpty(),
                 qPrintable(DecodeLog::lines().join(u'\n')));
    }

    // A decoder killed in mid-decode fails its own picture only; the next picture gets a new one.
    void aKilledDecoderFailsOnlyItsPicture() {
        const QByteArray slow = generatedPNG(QSize(4000, 4000), 8, 6, false, 16LL << 30);
        const DecodeLog log;
        QFuture<DecodedPicture> running = QtConcurrent::run([slow] {
            return decodeInDecoder(slow, "png", 256, {512LL << 20, 600'000});
        });
        // In mid-decode: its request sent, and processor time spent on it.
        qint64 busy = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QList<qint64> decoding = decoderProcesses(true);
                busy = decoding.isEmpty() ? 0 : decoding.constFirst();
                return busy != 0;
            },
            120'000));
        const qint64 cpuAtRequest = decoderCpuMilliseconds(pid_t(busy));
        QVERIFY(QTest::qWaitFor([&] { return decoderCpuMilliseconds(pid_t(busy)) > cpuAtRequest + 50; },
                                120'000));
        QCOMPARE(kill(pid_t(busy), SIGKILL), 0);
        running.waitForFinished();
        QVERIFY(running.result().image.isNull());
        QVERIFY(running.result().report.ended);
        QVERIFY(!decoderProcesses().contains(busy));
        const QByteArray ordinary = encodedImage(patternedImage(QSize(64, 48)), "jpeg");
        QCOMPARE(decodeBoundedImage(ordinary, 256).size(), QSize(64, 48));
        // It failed as a picture does, not as a decoder that never started.
        QVERIFY2(DecodeLog::lines().filter(QStringLiteral("cannot be decoded")).isEmpty(),
                 qPrintable(DecodeLog::lines().join(u'\n')));
    }

    // Without the decoder program, pictures fail, and one log line says why; nothing is decoded in
    // the client instead. A program that someone else could change is not run either. Each is
    // noticed whenever a decoder must start, and pictures come back once the program is right again,
    // which is said once too.
    void noDecoderNoPictures_data() {
        QTest::addColumn<bool>("present");
        QTest::newRow("missing") << false;
        QTest::newRow("in a folder anyone may change") << true;
    }
    void noDecoderNoPictures() {
        QFETCH(bool, present);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString program = folder.filePath(QStringLiteral("skyvane-decoder"));
        const QString real = decoderProgram();
        if (present) {
            QVERIFY(QFile::copy(real, program));
            QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7777)));
        }
        setDecoderProgram(program);
        const QByteArray ordinary = encodedImage(patternedImage(QSize(64, 48)), "png");
        const DecodeLog log;
        QVERIFY(decodeBoundedImage(ordinary, 256).isNull());
        QVERIFY(decodeBoundedImage(ordinary, 256).isNull());
        QCOMPARE(DecodeLog::lines().size(), 1);
        QVERIFY2(DecodeLog::lines().constFirst().contains(present ? folder.path() : program),
                 qPrintable(DecodeLog::lines().constFirst()));
        // Put right while the client runs.
        if (present)
            QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7700)));
        else
            QVERIFY(QFile::copy(real, program));
        QCOMPARE(decodeBoundedImage(ordinary, 256).size(), QSize(64, 48));
        QCOMPARE(DecodeLog::lines().size(), 2);
        QVERIFY2(DecodeLog::lines().constLast().contains(QLatin1String("decoded again")),
                 qPrintable(DecodeLog::lines().constLast()));
    }

    // A decoder that cannot start is said once, with why, and not started again for every picture.
    void aDecoderThatCannotStartIsSaidOnce() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString program = folder.filePath(QStringLiteral("skyvane-decoder"));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit 7\n");
        script.close();
        QVERIFY(QFile::setPermissions(program, QFileDevice::Permissions(0x7500)));
        QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7700)));
        setDecoderProgram(program);
        const QByteArray ordinary = encodedImage(patternedImage(QSize(64, 48)), "png");
        const DecodeLog log;
        for (int i = 0; i < 3; ++i)
            QVERIFY(decodeBoundedImage(ordinary, 256).isNull());
        QCOMPARE(DecodeLog::lines().size(), 1);
        QVERIFY2(DecodeLog::lines().constFirst().contains(QLatin1String("status 7")),
                 qPrintable(DecodeLog::lines().constFirst()));
    }

    // A decoder starts with its socket and nothing else of the client's: no fd the client holds
    // without close-on-exec, its standard streams on /dev/null, and only the environment that finds
    // Qt. One that ends by itself is reaped at once.
    void aDecoderStartsWithNothingOfTheClients() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString mine = folder.filePath(QStringLiteral("the-clients-own"));
        // Without close-on-exec, as a library's fd or one the client was started with may be.
        const int leaked = ::open(QFile::encodeName(mine).constData(), O_CREAT | O_RDWR, 0600);
        QVERIFY(leaked > 2);
        qputenv("SKYVANE_SECRET_OF_THE_CLIENT", "it stays here");
        const auto restore = qScopeGuard([&] {
            close(leaked);
            qunsetenv("SKYVANE_SECRET_OF_THE_CLIENT");
        });
        endIdleDecoders();
        const QByteArray ordinary = encodedImage(patternedImage(QSize(64, 48)), "png");
        QCOMPARE(decodeInDecoder(ordinary, "png", 0, {32LL << 20, 2000}).image.size(), QSize(64, 48));
        const QList<qint64> decoders = decoderProcesses();
        QCOMPARE(decoders.size(), 1);
        const qint64 pid = decoders.constFirst();
        const QString fds = QStringLiteral("/proc/%1/fd/").arg(pid);
        QStringList targets;
        for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            targets.append(QFile::symLinkTarget(fds + fd));
        QVERIFY2(!targets.contains(mine), qPrintable(targets.join(u' ')));
        for (int standard = 0; standard < 3; ++standard)
            QCOMPARE(QFile::symLinkTarget(fds + QString::number(standard)), QStringLiteral("/dev/null"));
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        QVERIFY(environment.open(QIODevice::ReadOnly));
        const QByteArray variables = environment.readAll();
        QVERIFY(!variables.contains("SKYVANE_SECRET_OF_THE_CLIENT"));
        QVERIFY(!variables.contains("HOME="));
        // Ended from outside while idle: reaped at once, not when the next picture comes.
        QCOMPARE(kill(pid_t(pid), SIGKILL), 0);
        QVERIFY(QTest::qWaitFor([&] { return !decoderProcesses().contains(pid); }, 60'000));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
    }

    // A decoder never outlives its client, busy or idle: the client is killed here while one of
    // its decoders waits for a picture and another is in mid-decode.
    void decodersEndWithTheirClient() {
        if (qEnvironmentVariableIsSet("SKYVANE_DECODER_CHILD"))
            QSKIP("the child runs holdDecodersForever instead");
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("holdDecodersForever")});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SKYVANE_DECODER_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start();
        QVERIFY(child.waitForStarted());
        QByteArray said;
        QVERIFY(QTest::qWaitFor(
            [&] {
                said += child.readAllStandardOutput();
                return said.contains("busy ");
            },
            180'000));
        const QRegularExpression pids(QStringLiteral("idle (\\d+) busy (\\d+)"));
        const QRegularExpressionMatch found = pids.match(QString::fromLatin1(said));
        QVERIFY2(found.hasMatch(), said.constData());
        child.kill();
        QVERIFY(child.waitForFinished());
        // Gone, or a zombie that whoever reaps orphans here has not reaped yet.
        const auto ended = [](const QString& pid) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                return true;
            const QByteArray fields = stat.readAll();
            return fields.mid(fields.lastIndexOf(')') + 2, 1) == "Z";
        };
        for (int decoder = 1; decoder <= 2; ++decoder)
            QVERIFY(QTest::qWaitFor([&] { return ended(found.captured(decoder)); }, 60'000));
    }
    void holdDecodersForever() {
        if (!qEnvironmentVariableIsSet("SKYVANE_DECODER_CHILD"))
            QSKIP("run by decodersEndWithTheirClient");
        const QByteArray ordinary = encodedImage(patternedImage(QSize(64, 48)), "png");
        QCOMPARE(decodeInDecoder(ordinary, "png", 0, {32LL << 20, 2000}).image.size(), QSize(64, 48));
        const qint64 idle = decoderProcesses().constFirst();
        const QByteArray slow = generatedPNG(QSize(4000, 4000), 8, 6, false, 16LL << 30);
        QFuture<DecodedPicture> running = QtConcurrent::run([slow] {
            return decodeInDecoder(slow, "png", 256, {512LL << 20, 600'000}, false, PictureOrigin::Member);
        });
        QVERIFY(QTest::qWaitFor([] { return !decoderProcesses(true).isEmpty(); }, 120'000));
        std::printf("idle %lld busy %lld\n", static_cast<long long>(idle),
                    static_cast<long long>(decoderProcesses(true).constFirst()));
        std::fflush(stdout);
        running.waitForFinished();
    }

    // A server's picture and a member's own never share a decoder.
    void aServersDecoderNeverGetsAMembersPicture() {
        endIdleDecoders();
        const QByteArray ordinary = encodedImage(patternedImage(QSize(64, 48)), "png");
        QCOMPARE(decodeBoundedImage(ordinary, 256).size(), QSize(64, 48));
        const QList<qint64> server = decoderProcesses();
        QCOMPARE(server.size(), 1);
        QCOMPARE(decodePickedPicture(ordinary, 0).image.size(), QSize(64, 48));
        const QList<qint64> both = decoderProcesses();
        QCOMPARE(both.size(), 2);
        QCOMPARE(decodeBoundedImage(ordinary, 256).size(), QSize(64, 48));
        QCOMPARE(decodePickedPicture(ordinary, 0).image.size(), QSize(64, 48));
        QCOMPARE(decoderProcesses(), both);
    }
};

SKYVANE_TEST_MAIN(TestPictureDecoder)
#include "tst_picturedecoder.moc"
