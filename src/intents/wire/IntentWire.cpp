/*
 * Turns intent runs and their outcomes into JSON bytes and back, and prints an outcome for the
 * terminal. A run is encoded by one side and read by the other under strict limits; the outcome
 * travels back the same way and ends in printIntentOutcome, which picks the stream and the exit
 * status. Both readers reject bad UTF-8 before parsing and return nullopt instead of throwing on
 * malformed JSON. The functions share no state, so the member names and kind names must match
 * between each encoder and its reader.
 */
#include "intents/wire/IntentWire.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

namespace skyvane {

namespace {

using Json = nlohmann::json;

// These names are the wire form of the kind: the encoder writes them and decodeIntentOutcome
// compares against them, so changing one breaks exchange with a process that still uses the old
// name.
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
    case SVIntentOutcome::Kind::refused:
        return QStringLiteral("refused");
    }
    return {};
}

std::optional<QString> strictUtf8(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end an error instead of state kept for a next
    // call. The conversion to QString does the decoding, so hasError is meaningful only after it.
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

} // namespace

QString intentUsage() {
    return QStringLiteral("usage: skyvane intent list\n"
                          "       skyvane intent NAME [PARAMETER=VALUE ...] [--snippet]\n");
}

QByteArray encodeIntentInvocation(const IntentInvocation& invocation) {
    // Starts as an explicit object so that a run without arguments is sent as {} and not null,
    // which the reader would reject.
    Json parameters = Json::object();
    for (auto argument = invocation.arguments.cbegin(); argument != invocation.arguments.cend(); ++argument)
        parameters[utf8Of(argument.key())] = utf8Of(argument.value());
    const Json message = {
        {"intent", utf8Of(invocation.typeName)}, {"parameters", parameters}, {"snippet", invocation.snippet}};
    return QByteArray::fromStdString(message.dump());
}

std::optional<IntentInvocation> readIntentInvocation(const QByteArray& message) {
    // The size is tested first, so an oversized message is neither decoded nor parsed.
    if (message.size() > kMaxIntentMessageBytes || !strictUtf8(message))
        return std::nullopt;
    const Json document = Json::parse(message.cbegin(), message.cend(), nullptr, false);
    // Exactly three members, together with the three lookups below, means that an unknown extra
    // member rejects the message.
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
    if (invocation.arguments.size() > kMaxIntentArguments)
        return std::nullopt;
    // Limits count UTF-8 bytes, not characters: "é" counts as two. Two values of 4096 bytes each
    // would pass here, but cannot arrive together because the whole message is held to 8192.
    for (const QString& value : std::as_const(invocation.arguments)) {
        if (value.toUtf8().size() > kMaxIntentValueBytes)
            return std::nullopt;
    }
    return invocation;
}

QByteArray encodeIntentOutcome(const SVIntentOutcome& outcome) {
    Json message = {{"kind", utf8Of(outcomeKindName(outcome.kind))},
                    {"dialog", utf8Of(outcome.dialog)},
                    {"parameter", utf8Of(outcome.parameter)}};
    // Left out when unset, so the reader can tell no answer from an empty id.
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
    // These three are required even when their text is empty, as the encoder writes them every
    // time. Other members are ignored, and an answerID that is not a string reads as absent.
    if (!kind || !dialog || !parameter)
        return std::nullopt;
    SVIntentOutcome outcome;
    outcome.dialog = *dialog;
    outcome.parameter = *parameter;
    outcome.snippetAnswerID = jsonString(document, "answerID");
    // A new kind has to be added to this list as well as to outcomeKindName; otherwise it is
    // encoded but rejected here as unknown.
    for (const auto candidate :
         {SVIntentOutcome::Kind::empty, SVIntentOutcome::Kind::dialog, SVIntentOutcome::Kind::needsValue,
          SVIntentOutcome::Kind::failure, SVIntentOutcome::Kind::refused}) {
        if (outcomeKindName(candidate) == *kind) {
            outcome.kind = candidate;
            return outcome;
        }
    }
    return std::nullopt;
}

SVIntentOutcome refusedIntentOutcome() {
    return {SVIntentOutcome::Kind::refused, QStringLiteral("no such intent or parameter"), {}, {}};
}

QString terminalSafeText(const QString& text) {
    QString out;
    out.reserve(text.size());
    // Replaces one UTF-16 unit by one, so the length is kept. Surrogates lie outside the tested
    // ranges, so characters stored as pairs pass through whole. A tab (0x09) is replaced like an
    // escape (0x1B); only the line feed is spared among the C0 controls.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool control = (u < 0x20 && u != u'\n') || (u >= 0x7F && u <= 0x9F);
        const bool bidi = (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
        out += control || bidi ? QChar(0xFFFD) : c;
    }
    return out;
}

int printIntentOutcome(const SVIntentOutcome& outcome, std::FILE* out, std::FILE* err) {
    // Filtering also replaces any NUL, which would otherwise end the text early at %s. The dialog
    // is passed as an argument and never as the format, so a percent sign in it prints as itself.
    const QByteArray dialog = terminalSafeText(outcome.dialog).toUtf8();
    switch (outcome.kind) {
    case SVIntentOutcome::Kind::empty:
        return kIntentExitDone;
    case SVIntentOutcome::Kind::dialog:
        std::fprintf(out, "%s\n", dialog.constData());
        std::fflush(out);
        return kIntentExitDone;
    // The question goes to `out` like an answer; only the exit status tells the two apart.
    case SVIntentOutcome::Kind::needsValue:
        std::fprintf(out, "%s\n", dialog.constData());
        std::fflush(out);
        return kIntentExitNeedsValue;
    case SVIntentOutcome::Kind::failure:
        std::fprintf(err, "skyvane: %s\n", dialog.constData());
        std::fflush(err);
        return kIntentExitFailed;
    case SVIntentOutcome::Kind::refused:
        std::fprintf(err, "skyvane: %s\n%s", dialog.constData(), intentUsage().toUtf8().constData());
        std::fflush(err);
        return kIntentExitUsage;
    }
    return kIntentExitFailed;
}

} // namespace skyvane
