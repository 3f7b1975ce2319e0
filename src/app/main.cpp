#include "app/IntentCommandLine.h"
#include "app/SingleInstance.h"
#include "app/SkyvaneMacApp.h"
#include "net/StartTrace.h"
#include "picture/ImageAllocationLimit.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    skyvane::StartTrace::mark("main");
    skyvane::applyImageAllocationLimit();
    // "skyvane intent …" is a command of its own, which opens no window unless it must.
    if (argc >= 2 && std::strcmp(argv[1], "intent") == 0)
        return skyvane::runIntentCommand(argc, argv);
    // Voice messages record and play through GStreamer, whose AAC encoder the setup installs; the
    // FFmpeg back end of Qt 6.4 is a preview.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication application(argc, argv);
    skyvane::StartTrace::mark("application");
    skyvane::StartTrace::watchFirstShow();
    const QStringList links = skyvane::SingleInstance::linkArguments(application.arguments().mid(1));

    // A second start hands its links to the running client and ends.
    skyvane::SingleInstance instance;
    switch (instance.claim(links)) {
    case skyvane::SingleInstance::Role::Forwarded:
        return 0;
    case skyvane::SingleInstance::Role::Unresponsive:
        std::fputs("skyvane: the running instance does not answer\n", stderr);
        return 1;
    case skyvane::SingleInstance::Role::Primary:
    case skyvane::SingleInstance::Role::Standalone:
        break;
    }

    skyvane::SkyvaneMacApp app;
    skyvane::StartTrace::mark("windows built");
    QObject::connect(&instance, &skyvane::SingleInstance::linksReceived, &app,
                     &skyvane::SkyvaneMacApp::openLinks);
    skyvane::acceptIntents(instance, app);
    app.openLinks(links);
    return app.exec();
}
