// The "skyvane" command. It hands "skyvane intent …" to a running client itself, loading nothing
// but Qt Core and Network, so a shortcut or script that runs an intent pays only for a socket
// round trip; everything else (the application, a run with no client, "intent list") is the
// client program beside it, which this process becomes.

#include "app/launcher/InstanceSocket.h"
#include "intents/wire/IntentWire.h"

#include <QCoreApplication>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kClientProgram = "skyvane-client";

// Replaces this process with the client program that sits beside this one, same arguments.
int becomeClient(char** argv) {
    char self[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string client = length > 0 ? std::string(self, size_t(length)) : std::string(argv[0]);
    client = client.substr(0, client.find_last_of('/') + 1) + kClientProgram;
    argv[0] = client.data();
    // Text recognition runs on the client's own worker threads. The OpenMP threads tesseract would
    // add on top spin for the CPU, and on a busy machine they starved each other for minutes.
    // OpenMP reads its limit once, as Qt Core loads it, so it is set before the client starts.
    ::setenv("OMP_THREAD_LIMIT", "1", 0);
    ::execv(client.c_str(), argv);
    std::fprintf(stderr, "skyvane: cannot start %s: %s\n", client.c_str(), std::strerror(errno));
    return 1;
}

// NAME [PARAMETER=VALUE ...] [--snippet]; none for anything the client should read itself
// ("list", a malformed argument), which then also prints the usage.
std::optional<skyvane::IntentInvocation> simpleInvocation(const QStringList& arguments) {
    if (arguments.isEmpty() || arguments.first() == u"list" || arguments.first().startsWith(u'-'))
        return std::nullopt;
    skyvane::IntentInvocation invocation{arguments.first(), {}, false};
    for (const QString& argument : arguments.mid(1)) {
        if (argument == u"--snippet") {
            invocation.snippet = true;
            continue;
        }
        const qsizetype equals = argument.indexOf(u'=');
        if (equals <= 0 || invocation.arguments.contains(argument.left(equals)))
            return std::nullopt;
        invocation.arguments.insert(argument.left(equals), argument.mid(equals + 1));
    }
    return invocation;
}

enum class Forwarded { Printed, NoClient };

Forwarded forwardToClient(skyvane::IntentInvocation invocation, int* status) {
    const QString path = skyvane::instance::defaultServerPath();
    while (true) {
        QByteArray reply;
        switch (skyvane::instance::forwardIntent(path, skyvane::encodeIntentInvocation(invocation), &reply,
                                                 3000, skyvane::instance::kIntentReplyTimeoutMs)) {
        case skyvane::instance::IntentForward::NoInstance:
            return Forwarded::NoClient;
        case skyvane::instance::IntentForward::NoAnswer:
            std::fputs("skyvane: the running instance does not answer\n", stderr);
            *status = skyvane::kIntentExitFailed;
            return Forwarded::Printed;
        case skyvane::instance::IntentForward::Answered:
            break;
        }
        const std::optional<skyvane::SVIntentOutcome> outcome = skyvane::decodeIntentOutcome(reply);
        if (!outcome) {
            std::fputs("skyvane: the running client gave no readable answer\n", stderr);
            *status = skyvane::kIntentExitFailed;
            return Forwarded::Printed;
        }
        *status = skyvane::printIntentOutcome(*outcome, stdout, stderr);
        // A missing value is asked for on a terminal, and the run handed over again.
        if (outcome->kind != skyvane::SVIntentOutcome::Kind::needsValue || ::isatty(STDIN_FILENO) != 1)
            return Forwarded::Printed;
        std::fputs("> ", stdout);
        std::fflush(stdout);
        std::string line;
        if (!std::getline(std::cin, line))
            return Forwarded::Printed;
        invocation.arguments.insert(outcome->parameter, QString::fromStdString(line));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], "intent") != 0)
        return becomeClient(argv);
    int status = skyvane::kIntentExitDone;
    {
        QCoreApplication application(argc, argv);
        const std::optional<skyvane::IntentInvocation> invocation =
            simpleInvocation(application.arguments().mid(2));
        if (invocation && forwardToClient(*invocation, &status) == Forwarded::Printed)
            return status;
    }
    return becomeClient(argv);
}
