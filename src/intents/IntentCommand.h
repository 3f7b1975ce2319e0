#pragma once

#include "intents/SVIntent.h"
#include "intents/wire/IntentWire.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace skyvane {

struct IntentListRequest {};
struct IntentUsageError {
    QString message;
};
using IntentCommand = std::variant<IntentListRequest, IntentInvocation, IntentUsageError>;

// Reads the arguments after "intent": "list", or NAME [PARAMETER=VALUE ...] [--snippet]. The name
// and the parameters must be those of a registered intent.
IntentCommand parseIntentCommand(const QStringList& arguments);
// The discoverable intents with their titles, parameters and flags.
QString intentListing();
// The ready-made shortcuts: short title, intent, symbol and phrases.
QString shortcutListing();

// Decodes a run handed over the socket and checks its intent's name and parameters against the
// registry; none refuses it.
std::optional<IntentInvocation> decodeIntentInvocation(const QByteArray& message);

// What the running client does with a message handed over its socket: checks it, runs the intent
// and gives back the encoded outcome, or the refusal without running anything.
QCoro::Task<QByteArray> answerIntentMessage(QByteArray message);

} // namespace skyvane
