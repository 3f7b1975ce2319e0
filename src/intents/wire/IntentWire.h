#pragma once

// What "skyvane intent" and the running client say to each other over the single-instance socket,
// and how the command prints it. Light on purpose (Qt Core and header-only JSON): the launcher
// that forwards a run to the running client links nothing else.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdio>
#include <optional>

namespace skyvane {

// The values an intent is run with, by parameter name, already read by the parameters' readers.
using SVIntentArguments = QHash<QString, QString>;

// How a run ended. Texts are already in the intents' language.
struct SVIntentOutcome {
    enum class Kind {
        empty,      // done, nothing to say
        dialog,     // done, with a sentence (a read intent's answer, failures included)
        needsValue, // a parameter's value is missing or unusable: ask with `dialog` and run again
        failure,    // any other error, described by `dialog`
        refused,    // the running client refused the run: no such intent or parameter, too long
    };
    Kind kind = Kind::empty;
    QString dialog;
    // needsValue: the parameter to ask for.
    QString parameter;
    // A read intent's answer kept for its snippet (SVAnswerSnippetIntent's answerID).
    std::optional<QString> snippetAnswerID;

    static SVIntentOutcome empty() { return {}; }
    static SVIntentOutcome said(QString text) { return {Kind::dialog, std::move(text), {}, {}}; }
    static SVIntentOutcome needsValue(QString parameter, QString dialog) {
        return {Kind::needsValue, std::move(dialog), std::move(parameter), {}};
    }
    static SVIntentOutcome failed(QString description) {
        return {Kind::failure, std::move(description), {}, {}};
    }
    friend bool operator==(const SVIntentOutcome&, const SVIntentOutcome&) = default;
};

// One run asked for on the command line, or handed to the running client over its socket.
struct IntentInvocation {
    QString typeName;
    SVIntentArguments arguments;
    bool snippet = false;
    friend bool operator==(const IntentInvocation&, const IntentInvocation&) = default;
};

QString intentUsage();

// Exit statuses of "skyvane intent".
inline constexpr int kIntentExitDone = 0;
inline constexpr int kIntentExitFailed = 1;
inline constexpr int kIntentExitNeedsValue = 2;
inline constexpr int kIntentExitUsage = 64;

// Bounds of what the socket carries for an intent; the receiver checks them again.
inline constexpr qsizetype kMaxIntentMessageBytes = 8192;
inline constexpr qsizetype kMaxIntentNameBytes = 128;
inline constexpr qsizetype kMaxIntentValueBytes = 4096;
inline constexpr int kMaxIntentArguments = 8;

// The socket's form of a run and of its outcome: compact JSON.
QByteArray encodeIntentInvocation(const IntentInvocation& invocation);
// The form alone: UTF-8, the sizes and the members; the names are not checked here.
std::optional<IntentInvocation> readIntentInvocation(const QByteArray& message);
QByteArray encodeIntentOutcome(const SVIntentOutcome& outcome);
std::optional<SVIntentOutcome> decodeIntentOutcome(const QByteArray& message);
// A refusal of the receiver, as an outcome.
SVIntentOutcome refusedIntentOutcome();

// Text from a server made safe to print: control characters (C0 but the line feed, DEL, C1) and
// the bidirectional overrides become U+FFFD, so no reply can drive the terminal.
QString terminalSafeText(const QString& text);
// Prints the outcome (dialog on `out`, errors on `err`) and returns the exit status.
int printIntentOutcome(const SVIntentOutcome& outcome, std::FILE* out, std::FILE* err);

} // namespace skyvane
