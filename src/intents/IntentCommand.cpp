#include "intents/IntentCommand.h"

#include "intents/SVAppShortcuts.h"
#include "intents/SVIntentText.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

namespace skyvane {

namespace {

using Json = nlohmann::json;

QString outcomeKindName(SVIntentOutcome::Kind kind) {
    switch (kind) {
    case SVIntentOutcome::Kind::empty:
        return QStringLiteral("empty");
    case SVIntentOutcome::Kind::dialog:
        return QStringLiteral("dialog");
    case SVIntentOutcome::Kind::needsValue:
        return QStringLiteral("needsValue");
    case SVIntentOutcome::Kind::failure:
        return QStringLiteral("failure");
    }
    return {};
}

std::optional<QString> strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> jsonString(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get_ref<const std::string&>());
}

std::string utf8Of(const QString& text) {
    return text.toStdString();
}

QString authenticationName(SVIntentAuthentication authentication) {
    return authentication == SVIntentAuthentication::requiresLocalDeviceAuthentication
               ? QStringLiteral("requiresLocalDeviceAuthentication")
               : QStringLiteral("default");
}

// Whether the run names a registered intent with its own parameters, within the bounds.
bool invocationFitsRegistry(const IntentInvocation& invocation) {
    const SVIntentDefinition* definition = SVIntentRegistry::shared().find(invocation.typeName);
    if (!definition || invocation.arguments.size() > kMaxIntentArguments)
        return false;
    for (auto argument = invocation.arguments.cbegin(); argument != invocation.arguments.cend(); ++argument) {
        if (!definition->parameter(argument.key()) || argument.value().toUtf8().size() > kMaxIntentValueBytes)
            return false;
    }
    return true;
}

} // namespace

QString intentUsage() {
    return QStringLiteral("usage: skyvane intent list\n"
                          "       skyvane intent NAME [PARAMETER=VALUE ...] [--snippet]\n");
}

IntentCommand parseIntentCommand(const QStringList& arguments) {
    if (arguments.isEmpty())
        return IntentUsageError{QStringLiteral("no intent named")};
    if (arguments.size() == 1 && arguments.first() == u"list")
        return IntentListRequest{};
    IntentInvocation invocation;
    invocation.typeName = arguments.first();
    // A ready-made shortcut's phrase, given exactly, runs that shortcut's intent.
    if (!SVIntentRegistry::shared().find(invocation.typeName))
        if (const std::optional<SVAppShortcut> shortcut =
                SVAppShortcuts::shortcutForPhrase(invocation.typeName))
            invocation.typeName = shortcut->intent;
    const SVIntentDefinition* definition = SVIntentRegistry::shared().find(invocation.typeName);
    if (!definition)
        return IntentUsageError{QStringLiteral("unknown intent: ") + terminalSafeText(invocation.typeName)};
    for (const QString& argument : arguments.mid(1)) {
        if (argument == u"--snippet") {
            invocation.snippet = true;
            continue;
        }
        const qsizetype equals = argument.indexOf(u'=');
        if (equals <= 0)
            return IntentUsageError{QStringLiteral("not PARAMETER=VALUE: ") + terminalSafeText(argument)};
        const QString name = argument.left(equals);
        if (!definition->parameter(name))
            return IntentUsageError{QStringLiteral("unknown parameter of ") + definition->typeName +
                                    QStringLiteral(": ") + terminalSafeText(name)};
        if (invocation.arguments.contains(name))
            return IntentUsageError{QStringLiteral("parameter given twice: ") + name};
        const QString value = argument.mid(equals + 1);
        if (value.toUtf8().size() > kMaxIntentValueBytes)
            return IntentUsageError{QStringLiteral("value too long: ") + name};
        invocation.arguments.insert(name, value);
    }
    return invocation;
}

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
            if (!parameter.choices.isEmpty())
                out += QStringLiteral("\n        values: ") + parameter.choices.join(QStringLiteral(", "));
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

QByteArray encodeIntentInvocation(const IntentInvocation& invocation) {
    Json parameters = Json::object();
    for (auto argument = invocation.arguments.cbegin(); argument != invocation.arguments.cend(); ++argument)
        parameters[utf8Of(argument.key())] = utf8Of(argument.value());
    const Json message = {
        {"intent", utf8Of(invocation.typeName)}, {"parameters", parameters}, {"snippet", invocation.snippet}};
    return QByteArray::fromStdString(message.dump());
}

std::optional<IntentInvocation> decodeIntentInvocation(const QByteArray& message) {
    if (message.size() > kMaxIntentMessageBytes || !strictUtf8(message))
        return std::nullopt;
    const Json document = Json::parse(message.cbegin(), message.cend(), nullptr, false);
    if (document.is_discarded() || !document.is_object() || document.size() != 3)
        return std::nullopt;
    const std::optional<QString> name = jsonString(document, "intent");
    const auto parameters = document.find("parameters");
    const auto snippet = document.find("snippet");
    if (!name || name->toUtf8().size() > kMaxIntentNameBytes || parameters == document.end() ||
        !parameters->is_object() || snippet == document.end() || !snippet->is_boolean())
        return std::nullopt;
    IntentInvocation invocation{*name, {}, snippet->get<bool>()};
    for (const auto& [key, value] : parameters->items()) {
        if (!value.is_string())
            return std::nullopt;
        invocation.arguments.insert(QString::fromStdString(key),
                                    QString::fromStdString(value.get_ref<const std::string&>()));
    }
    if (!invocationFitsRegistry(invocation))
        return std::nullopt;
    return invocation;
}

QByteArray encodeIntentOutcome(const SVIntentOutcome& outcome) {
    Json message = {{"kind", utf8Of(outcomeKindName(outcome.kind))},
                    {"dialog", utf8Of(outcome.dialog)},
                    {"parameter", utf8Of(outcome.parameter)}};
    if (outcome.snippetAnswerID)
        message["answerID"] = utf8Of(*outcome.snippetAnswerID);
    return QByteArray::fromStdString(message.dump());
}

std::optional<SVIntentOutcome> decodeIntentOutcome(const QByteArray& message) {
    if (!strictUtf8(message))
        return std::nullopt;
    const Json document = Json::parse(message.cbegin(), message.cend(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    const std::optional<QString> kind = jsonString(document, "kind");
    const std::optional<QString> dialog = jsonString(document, "dialog");
    const std::optional<QString> parameter = jsonString(document, "parameter");
    if (!kind || !dialog || !parameter)
        return std::nullopt;
    SVIntentOutcome outcome;
    outcome.dialog = *dialog;
    outcome.parameter = *parameter;
    outcome.snippetAnswerID = jsonString(document, "answerID");
    for (const auto candidate : {SVIntentOutcome::Kind::empty, SVIntentOutcome::Kind::dialog,
                                 SVIntentOutcome::Kind::needsValue, SVIntentOutcome::Kind::failure}) {
        if (outcomeKindName(candidate) == *kind) {
            outcome.kind = candidate;
            return outcome;
        }
    }
    return std::nullopt;
}

SVIntentOutcome refusedIntentOutcome() {
    return SVIntentOutcome::failed(QStringLiteral("the running client refused the intent"));
}

QCoro::Task<QByteArray> answerIntentMessage(QByteArray message) {
    const std::optional<IntentInvocation> invocation = decodeIntentInvocation(message);
    if (!invocation)
        co_return encodeIntentOutcome(refusedIntentOutcome());
    auto running = runIntent(invocation->typeName, invocation->arguments, invocation->snippet);
    const SVIntentOutcome outcome = co_await std::move(running);
    co_return encodeIntentOutcome(outcome);
}

QString terminalSafeText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool control = (u < 0x20 && u != u'\n') || (u >= 0x7F && u <= 0x9F);
        const bool bidi = (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
        out += control || bidi ? QChar(0xFFFD) : c;
    }
    return out;
}

int printIntentOutcome(const SVIntentOutcome& outcome, std::FILE* out, std::FILE* err) {
    const QByteArray dialog = terminalSafeText(outcome.dialog).toUtf8();
    switch (outcome.kind) {
    case SVIntentOutcome::Kind::empty:
        return kIntentExitDone;
    case SVIntentOutcome::Kind::dialog:
        std::fprintf(out, "%s\n", dialog.constData());
        std::fflush(out);
        return kIntentExitDone;
    case SVIntentOutcome::Kind::needsValue:
        std::fprintf(out, "%s\n", dialog.constData());
        std::fflush(out);
        return kIntentExitNeedsValue;
    case SVIntentOutcome::Kind::failure:
        std::fprintf(err, "skyvane: %s\n", dialog.constData());
        std::fflush(err);
        return kIntentExitFailed;
    }
    return kIntentExitFailed;
}

} // namespace skyvane
