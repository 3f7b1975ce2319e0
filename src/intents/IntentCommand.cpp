/*
 * Turns a command line or a received message into an intent to run, runs the message's one, and
 * lists the intents and shortcuts as text. Both ways in resolve the given name through
 * intentNameOrPhrase() and check it and its parameters against SVIntentRegistry::shared(), so the
 * intents must be registered before. parseIntentCommand() tells what is wrong in an
 * IntentUsageError; decodeIntentInvocation() gives only null, which answerIntentMessage() answers
 * with the refused outcome.
 */
#include "intents/IntentCommand.h"

#include "intents/SVAppShortcuts.h"
#include "intents/SVIntentText.h"

namespace skyvane {

namespace {

QString authenticationName(SVIntentAuthentication authentication) {
    return authentication == SVIntentAuthentication::requiresLocalDeviceAuthentication
               ? QStringLiteral("requiresLocalDeviceAuthentication")
               : QStringLiteral("default");
}

// A ready-made shortcut's phrase, given exactly where an intent's name goes, runs that shortcut's
// intent.
QString intentNameOrPhrase(const QString& given) {
    // A registered type name wins over a phrase spelt the same.
    if (!SVIntentRegistry::shared().find(given))
        if (const std::optional<SVAppShortcut> shortcut = SVAppShortcuts::shortcutForPhrase(given))
            return shortcut->intent;
    // Neither a type name nor a phrase: returned unchanged, so that the caller's own lookup fails
    // and its error can quote what was given.
    return given;
}

// Whether the run names a registered intent with its own parameters, within the bounds.
bool invocationFitsRegistry(const IntentInvocation& invocation) {
    const SVIntentDefinition* definition = SVIntentRegistry::shared().find(invocation.typeName);
    if (!definition || invocation.arguments.size() > kMaxIntentArguments)
        return false;
    for (auto argument = invocation.arguments.cbegin(); argument != invocation.arguments.cend(); ++argument) {
        // An unknown parameter refuses the whole run rather than being dropped. The bound is on
        // UTF-8 bytes, as in parseIntentCommand().
        if (!definition->parameter(argument.key()) || argument.value().toUtf8().size() > kMaxIntentValueBytes)
            return false;
    }
    return true;
}

} // namespace

// Takes the intent's name or a phrase first, then PARAMETER=VALUE and --snippet in any order. The
// first argument that does not fit ends the parse with its error.
IntentCommand parseIntentCommand(const QStringList& arguments) {
    if (arguments.isEmpty())
        return IntentUsageError{QStringLiteral("no intent named")};
    // Only when alone: with anything after it, "list" is looked up as an intent's name.
    if (arguments.size() == 1 && arguments.first() == u"list")
        return IntentListRequest{};
    IntentInvocation invocation;
    invocation.typeName = arguments.first();
    invocation.typeName = intentNameOrPhrase(invocation.typeName);
    const SVIntentDefinition* definition = SVIntentRegistry::shared().find(invocation.typeName);
    if (!definition)
        return IntentUsageError{QStringLiteral("unknown intent: ") + terminalSafeText(invocation.typeName)};
    for (const QString& argument : arguments.mid(1)) {
        if (argument == u"--snippet") {
            invocation.snippet = true;
            continue;
        }
        const qsizetype equals = argument.indexOf(u'=');
        // Covers both no equals sign (-1) and an empty name, as in "=x" (0).
        if (equals <= 0)
            return IntentUsageError{QStringLiteral("not PARAMETER=VALUE: ") + terminalSafeText(argument)};
        const QString name = argument.left(equals);
        if (!definition->parameter(name))
            return IntentUsageError{QStringLiteral("unknown parameter of ") + definition->typeName +
                                    QStringLiteral(": ") + terminalSafeText(name)};
        // Refused because insert() would replace the earlier value. `name` is a registered
        // parameter's by now, so it is quoted as it is.
        if (invocation.arguments.contains(name))
            return IntentUsageError{QStringLiteral("parameter given twice: ") + name};
        // Only the first equals sign splits: "page=a=b" gives "page" the value "a=b", and "page="
        // gives it an empty one.
        const QString value = argument.mid(equals + 1);
        if (value.toUtf8().size() > kMaxIntentValueBytes)
            return IntentUsageError{QStringLiteral("value too long: ") + name};
        invocation.arguments.insert(name, value);
    }
    return invocation;
}

// Each intent has a line with its type name and title, then its parameters indented by four
// spaces, with what they ask and accept indented by eight.
QString intentListing() {
    QString out;
    for (const SVIntentDefinition& definition : SVIntentRegistry::shared().all()) {
        if (!definition.discoverable)
            continue;
        out += definition.typeName + u'\t' + intentText(definition.title) + u'\n';
        for (const SVIntentParameter& parameter : definition.parameters) {
            out += QStringLiteral("    ") + parameter.name + u'\t' + intentText(parameter.title);
            if (!parameter.description.isEmpty())
                out += QStringLiteral(" — ") + intentText(parameter.description);
            if (!parameter.requestDialog.isEmpty())
                out += QStringLiteral("\n        asks: ") + intentText(parameter.requestDialog);
            if (!parameter.choices.isEmpty()) {
                out += QStringLiteral("\n        values");
                if (!parameter.choicesTitle.isEmpty())
                    out += QStringLiteral(" (") + intentText(parameter.choicesTitle) + u')';
                out += QStringLiteral(": ") + parameter.choices.join(QStringLiteral(", "));
            }
            // Ends the parameter's last line, whichever that is: the optional parts above begin
            // with their own line break and leave the end open.
            out += u'\n';
        }
        out += QStringLiteral("    opens the application: ") +
               (definition.opensApplication ? QStringLiteral("yes") : QStringLiteral("no")) +
               QStringLiteral("; authentication: ") + authenticationName(definition.authentication) +
               QStringLiteral("; tool intent: ") +
               (definition.toolIntent ? QStringLiteral("yes") : QStringLiteral("no")) + u'\n';
    }
    return out;
}

// A phrase of several words has to be quoted in a shell, since parseIntentCommand() looks for it
// in the first argument only.
QString shortcutListing() {
    QString out = QStringLiteral("Shortcuts (tile colour: ") +
                  QString::fromLatin1(SVAppShortcuts::kTileColor) +
                  QStringLiteral("); a phrase given as the argument runs its intent:\n");
    for (const SVAppShortcut& shortcut : SVAppShortcuts::appShortcuts()) {
        out += intentText(shortcut.shortTitle) + u'\t' + shortcut.intent + QStringLiteral("\tsymbol ") +
               shortcut.systemImage + u'\n';
        for (const QString& phrase : shortcut.phrases)
            out += QStringLiteral("    ") + phrase + u'\n';
    }
    return out;
}

std::optional<IntentInvocation> decodeIntentInvocation(const QByteArray& message) {
    std::optional<IntentInvocation> invocation = readIntentInvocation(message);
    // Resolved before the check, which knows type names only and would refuse a phrase.
    if (invocation)
        invocation->typeName = intentNameOrPhrase(invocation->typeName);
    if (!invocation || !invocationFitsRegistry(*invocation))
        return std::nullopt;
    return invocation;
}

QCoro::Task<QByteArray> answerIntentMessage(QByteArray message) {
    const std::optional<IntentInvocation> invocation = decodeIntentInvocation(message);
    if (!invocation)
        co_return encodeIntentOutcome(refusedIntentOutcome());
    // `invocation` lives in this coroutine's frame, so it outlasts the run awaited below.
    auto running = runIntent(invocation->typeName, invocation->arguments, invocation->snippet);
    const SVIntentOutcome outcome = co_await std::move(running);
    co_return encodeIntentOutcome(outcome);
}

} // namespace skyvane
