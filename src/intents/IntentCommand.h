#pragma once

#include "intents/SVIntent.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <variant>

namespace skyvane {

// One run asked for on the command line, or handed to the running client over its socket.
struct IntentInvocation {
    QString typeName;
    SVIntentArguments arguments;
    bool snippet = false;
    friend bool operator==(const IntentInvocation&, const IntentInvocation&) = default;
};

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

struct IntentListRequest {};
struct IntentUsageError {
    QString message;
};
using IntentCommand = std::variant<IntentListRequest, IntentInvocation, IntentUsageError>;

// Reads the arguments after "intent": "list", or NAME [PARAMETER=VALUE ...] [--snippet]. The name
// and the parameters must be those of a registered intent.
IntentCommand parseIntentCommand(const QStringList& arguments);
QString intentUsage();
// The discoverable intents with their titles, parameters and flags.
QString intentListing();
// The ready-made shortcuts: short title, intent, symbol and phrases.
QString shortcutListing();

// The socket's form of a run and of its outcome: compact JSON. Decoding checks the UTF-8, the
// sizes, the members, and the intent's name and parameters against the registry; none refuses.
QByteArray encodeIntentInvocation(const IntentInvocation& invocation);
std::optional<IntentInvocation> decodeIntentInvocation(const QByteArray& message);
QByteArray encodeIntentOutcome(const SVIntentOutcome& outcome);
std::optional<SVIntentOutcome> decodeIntentOutcome(const QByteArray& message);
// A refusal of the receiver, as an outcome.
SVIntentOutcome refusedIntentOutcome();

// What the running client does with a message handed over its socket: checks it, runs the intent
// and gives back the encoded outcome, or the refusal without running anything.
QCoro::Task<QByteArray> answerIntentMessage(QByteArray message);

// Text from a server made safe to print: control characters (C0 but the line feed, DEL, C1) and
// the bidirectional overrides become U+FFFD, so no reply can drive the terminal.
QString terminalSafeText(const QString& text);
// Prints the outcome (dialog on `out`, errors on `err`) and returns the exit status.
int printIntentOutcome(const SVIntentOutcome& outcome, std::FILE* out, std::FILE* err);

} // namespace skyvane
