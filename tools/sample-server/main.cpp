// skyvane-sample-server: the web API of the seeded sample data over HTTPS on 127.0.0.1, for the
// demo and for trying the client by hand. Prints the two settings the client needs, one per line:
//   SKYVANE_API_BASE=https://127.0.0.1:<port>
//   SKYVANE_EXTRA_CA_FILE=<PEM of the certificate authority made for this run, or kept in --ca-dir>

#include "NovemberCampaignRoutes.h"
#include "OfficialGroupRoutes.h"
#include "SampleServer.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalSocket[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalSocket[1], &byte, 1);
}

// SIGINT, SIGTERM and SIGHUP end the event loop, so the run's certificate folder (with its
// private keys) is removed on the way out.
void quitOnSignals(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSocket) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalSocket[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A shell starts background jobs with SIGINT ignored; they keep ignoring it, as is usual.
        struct sigaction previous = {};
        ::sigaction(signal, nullptr, &previous);
        if (signal != SIGTERM && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

int main(int argc, char** argv) {
    // The images are drawn off screen; the server never shows a window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a runtime folder from the session (XDG_RUNTIME_DIR), Qt makes one in the temporary
    // folder and leaves it there; the server has a private one instead, removed on the way out.
    std::optional<QTemporaryDir> runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtime.emplace(QDir::tempPath() + QStringLiteral("/skyvane-sample-server-runtime-XXXXXX"));
        if (runtime->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    }
    QGuiApplication app(argc, argv);
    // An uploaded QR code is decoded whole to check it: the largest the client uploads, a 16-bit
    // PNG of 24 million pixels, takes 183 MiB, above Qt's default limit of 128 MiB. The tests, which
    // run the server in the client's process, have the client's larger limit.
    QImageReader::setAllocationLimit(256);
    QCoreApplication::setApplicationName(QStringLiteral("skyvane-sample-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves the Skyvane web API from seeded sample data over HTTPS on 127.0.0.1.\n"
                       "The sign-in accounts are listed in tools/sample-server/README.md."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on; 0 takes a free one."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption caOutOption(
        QStringLiteral("ca-out"),
        QStringLiteral("Also write the certificate authority of this run (PEM) to FILE."),
        QStringLiteral("FILE"));
    const QCommandLineOption caDirOption(
        QStringLiteral("ca-dir"),
        QStringLiteral("Keep the certificate authority in DIR, so a client that trusts it still does after a "
                       "restart: the one there while it holds, else a new one written there."),
        QStringLiteral("DIR"));
    const QCommandLineOption logOption(
        QStringLiteral("log"), QStringLiteral("Write method, path and status of each request to stderr."));
    const QCommandLineOption emptyDailyOption(
        QStringLiteral("daily-aircraft-without-photos"),
        QStringLiteral("Answer the aircraft of the day without photos."));
    const QCommandLineOption slowUploadOption(
        QStringLiteral("slow-uploads"),
        QStringLiteral("Answer uploads and re-uploads only after MS milliseconds."), QStringLiteral("MS"),
        QStringLiteral("0"));
    const QCommandLineOption loseUploadOption(
        QStringLiteral("lose-first-upload-reply"),
        QStringLiteral("Store the first upload but close its connection without an answer."));
    const QCommandLineOption campaignOption(
        QStringLiteral("campaign"),
        QStringLiteral("Place the November campaign before, during or after the present."),
        QStringLiteral("before|during|after"));
    const QCommandLineOption groupOption(
        QStringLiteral("official-group"),
        QStringLiteral("Start the official group's QR record as current, empty or expired."),
        QStringLiteral("STATE"), QStringLiteral("current"));
    parser.addOptions({portOption, caOutOption, caDirOption, logOption, emptyDailyOption, slowUploadOption,
                       loseUploadOption, campaignOption, groupOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "skyvane-sample-server: --port takes a number from 0 to 65535\n");
        return 2;
    }

    if (parser.isSet(campaignOption)) {
        const auto phase = skyvane::sample::sampleCampaignPhase(parser.value(campaignOption));
        if (!phase) {
            std::fprintf(stderr, "skyvane-sample-server: --campaign takes before, during or after\n");
            return 2;
        }
        skyvane::sample::setSampleCampaignPhase(*phase);
    }

    std::optional<skyvane::test::TestCertificates> kept;
    std::unique_ptr<skyvane::sample::SampleServer> server;
    try {
        if (parser.isSet(caDirOption))
            kept = skyvane::test::TestCertificates::keptIn(parser.value(caDirOption));
        server =
            std::make_unique<skyvane::sample::SampleServer>(nullptr, quint16(port), kept ? &*kept : nullptr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "skyvane-sample-server: %s\n", error.what());
        return 1;
    }
    server->http().setRecordingRequests(false);
    server->setLogRequests(parser.isSet(logOption));
    server->data().setDailyAircraftWithoutPhotos(parser.isSet(emptyDailyOption));
    server->data().setUploadReplyDelayMs(std::clamp(parser.value(slowUploadOption).toInt(), 0, 600000));
    server->data().setLoseNextUploadReply(parser.isSet(loseUploadOption));
    const QString groupStart = parser.value(groupOption);
    if (groupStart == u"empty")
        skyvane::sample::setSampleOfficialGroupStart(*server,
                                                     skyvane::sample::SampleOfficialGroupStart::Empty);
    else if (groupStart == u"expired")
        skyvane::sample::setSampleOfficialGroupStart(*server,
                                                     skyvane::sample::SampleOfficialGroupStart::Expired);
    else if (groupStart != u"current") {
        std::fprintf(stderr, "skyvane-sample-server: --official-group takes current, empty or expired\n");
        return 2;
    }

    const auto& certificates = kept ? *kept : skyvane::test::TestCertificates::instance();
    QString caFile = certificates.caFile;
    if (parser.isSet(caOutOption)) {
        caFile = QFileInfo(parser.value(caOutOption)).absoluteFilePath();
        if (!writeFile(caFile, certificates.ca.toPem())) {
            std::fprintf(stderr, "skyvane-sample-server: cannot write %s\n", qPrintable(caFile));
            return 1;
        }
    }

    quitOnSignals(app);
    std::printf("SKYVANE_API_BASE=%s\nSKYVANE_EXTRA_CA_FILE=%s\n", qPrintable(server->baseUrl().toString()),
                qPrintable(caFile));
    std::fflush(stdout);
    std::fprintf(
        stderr,
        "skyvane-sample-server: serving the sample data on %s (accounts: tools/sample-server/README.md)\n",
        qPrintable(server->baseUrl().toString()));
    const int status = app.exec();
    server.reset();
    return status;
}
