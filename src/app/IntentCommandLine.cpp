/*
 * Runs an intent command in up to two phases. The first works under a QCoreApplication and parses,
 * lists, forwards to a running instance or runs the intent in this process. Only when it returns
 * BecomeClient does the second phase create a QApplication, claim the instance role and enter the
 * event loop. Both use printAndAsk, which receives the way to run again as a callable and so does
 * not care where the intent runs.
 */
#include "app/IntentCommandLine.h"

#include "app/SingleInstance.h"
#include "app/SkyvaneMacApp.h"
#include "intents/IntentCommand.h"
#include "net/NetworkTrust.h"

#include <QApplication>
#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace skyvane {

namespace {

void nameIntentProcess() {
    QCoreApplication::setApplicationName(QStringLiteral("Skyvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Skyvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SKYVANE_VERSION));
}

bool onTerminal() {
    // Tests the input, not the output: a script that feeds stdin is never prompted, while a user
    // who pipes the output away still is.
    return ::isatty(STDIN_FILENO) == 1;
}

// Asks for a missing value on the terminal; none when the input ends.
std::optional<QString> askOnTerminal() {
    std::fputs("> ", stdout);
    // The prompt has no newline, so without a flush it could stay in the buffer while getline
    // waits.
    std::fflush(stdout);
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    return QString::fromStdString(line);
}

// Blocks until the coroutine ends, with an event loop turning meanwhile, so an application object
// must already exist.
SVIntentOutcome runHere(const IntentInvocation& invocation) {
    auto running = runIntent(invocation.typeName, invocation.arguments, invocation.snippet);
    return QCoro::waitFor(running);
}

// Prints the outcome; a needs-value on a terminal asks and runs again through `run`.
template <class Run> int printAndAsk(IntentInvocation invocation, SVIntentOutcome outcome, Run run) {
    while (true) {
        const int status = printIntentOutcome(outcome, stdout, stderr);
        if (outcome.kind != SVIntentOutcome::Kind::needsValue || !onTerminal())
            return status;
        const std::optional<QString> value = askOnTerminal();
        if (!value)
            return status;
        // Answers collect in this function's own copy of the invocation. An intent lacking two
        // values prints an outcome, asks, prints the next, asks again and prints the third, with
        // both answers in the last run.
        invocation.arguments.insert(outcome.parameter, *value);
        std::optional<SVIntentOutcome> next = run(invocation);
        // Only the forwarding callable can give none here, when the client stops answering or its
        // reply cannot be decoded.
        if (!next)
            return kIntentExitFailed;
        outcome = *next;
    }
}

// Done comes with *status set, BecomeClient with *clientRun filled and *status untouched.
enum class NextStep { Done, BecomeClient };

// Everything that needs no display: listing, forwarding to the client, or a run without windows.
NextStep runWithoutDisplay(int argc, char** argv, int* status, IntentInvocation* clientRun) {
    QCoreApplication core(argc, argv);
    nameIntentProcess();
    NetworkTrust::loadExtraCaFromEnvironment();
    // Drops the program name and the word "intent", leaving only what follows them.
    const IntentCommand command = parseIntentCommand(core.arguments().mid(2));
    if (const auto* usage = std::get_if<IntentUsageError>(&command)) {
        std::fprintf(stderr, "skyvane: %s\n%s", usage->message.toUtf8().constData(),
                     intentUsage().toUtf8().constData());
        *status = kIntentExitUsage;
        return NextStep::Done;
    }
    if (std::holds_alternative<IntentListRequest>(command)) {
        std::fputs((intentListing() + u'\n' + shortcutListing()).toUtf8().constData(), stdout);
        *status = kIntentExitDone;
        return NextStep::Done;
    }
    const IntentInvocation invocation = std::get<IntentInvocation>(command);
    SingleInstance instance;
    // Used for the runs after a question. Its failures come back as none, whereas the first
    // forward below tells them apart.
    const auto forward = [&instance](const IntentInvocation& run) -> std::optional<SVIntentOutcome> {
        QByteArray reply;
        if (instance.forwardIntent(encodeIntentInvocation(run), &reply) !=
            SingleInstance::IntentForward::Answered)
            return std::nullopt;
        return decodeIntentOutcome(reply);
    };
    QByteArray reply;
    switch (instance.forwardIntent(encodeIntentInvocation(invocation), &reply)) {
    case SingleInstance::IntentForward::Answered: {
        const std::optional<SVIntentOutcome> outcome = decodeIntentOutcome(reply);
        if (!outcome) {
            std::fputs("skyvane: the running client gave no readable answer\n", stderr);
            *status = kIntentExitFailed;
            return NextStep::Done;
        }
        *status = printAndAsk(invocation, *outcome, forward);
        return NextStep::Done;
    }
    // Unlike NoInstance this ends the run, since going on would run the intent here beside an
    // instance that exists.
    case SingleInstance::IntentForward::NoAnswer:
        std::fputs("skyvane: the running instance does not answer\n", stderr);
        *status = kIntentExitFailed;
        return NextStep::Done;
    case SingleInstance::IntentForward::NoInstance:
        break;
    }
    const SVIntentDefinition* definition = SVIntentRegistry::shared().find(invocation.typeName);
    // A type name missing from the registry gives a null definition and, without a snippet, goes
    // on to runHere, whose outcome is then printed.
    if (invocation.snippet || (definition && definition->opensApplication)) {
        *clientRun = invocation;
        return NextStep::BecomeClient;
    }
    *status = printAndAsk(
        invocation, runHere(invocation),
        [](const IntentInvocation& run) -> std::optional<SVIntentOutcome> { return runHere(run); });
    return NextStep::Done;
}

// No client runs: this process becomes it, runs the intent there and stays as the client.
int runAsClient(int argc, char** argv, const IntentInvocation& invocation) {
    QApplication application(argc, argv);
    SingleInstance instance;
    // The first phase found no instance, but that may have changed since, so the role is claimed
    // before any window is made.
    switch (instance.claim({})) {
    case SingleInstance::Role::Forwarded:
    case SingleInstance::Role::Unresponsive: {
        // Another start became the client meanwhile.
        QByteArray reply;
        if (instance.forwardIntent(encodeIntentInvocation(invocation), &reply) !=
            SingleInstance::IntentForward::Answered)
            return kIntentExitFailed;
        const std::optional<SVIntentOutcome> outcome = decodeIntentOutcome(reply);
        return outcome ? printIntentOutcome(*outcome, stdout, stderr) : kIntentExitFailed;
    }
    case SingleInstance::Role::Primary:
    case SingleInstance::Role::Standalone:
        break;
    }
    SkyvaneMacApp app;
    QObject::connect(&instance, &SingleInstance::linksReceived, &app, &SkyvaneMacApp::openLinks);
    // Has to come before runHere, because an intent that opens the application relies on the
    // opener set here.
    acceptIntents(instance, app);
    app.start();
    const int status = printAndAsk(
        invocation, runHere(invocation),
        [](const IntentInvocation& run) -> std::optional<SVIntentOutcome> { return runHere(run); });
    // An intent that could not run leaves no client behind.
    if (status != kIntentExitDone)
        return status;
    return QApplication::exec();
}

} // namespace

void acceptIntents(SingleInstance& instance, SkyvaneMacApp& app) {
    instance.setIntentHandler([](QByteArray message) { return answerIntentMessage(std::move(message)); });
    // The lambda keeps a reference, so app must outlive every intent that may call the opener. The
    // empty list means there is no link to open.
    setIntentApplicationOpener([&app] { app.openLinks({}); });
}

int runIntentCommand(int argc, char** argv) {
    int status = kIntentExitDone;
    IntentInvocation clientRun;
    // The core application is gone before a GUI one is made.
    if (runWithoutDisplay(argc, argv, &status, &clientRun) == NextStep::Done)
        return status;
    return runAsClient(argc, argv, clientRun);
}

} // namespace skyvane
