/*
 * Finds intents by type name and runs them. The registry fills itself from the registration table
 * on first use; runIntent then checks the arguments against the definition, calls the application
 * opener if the intent wants it, awaits perform and may show a snippet window. Argument problems
 * end the run before the opener is called, so an incomplete request brings nothing forward.
 */
#include "intents/SVIntent.h"

#include "intents/SVIntentAnswerView.h"
#include "intents/SVIntentText.h"
#include "intents/SiriIntents.h"

#include <QApplication>

namespace skyvane {

namespace {

// Returned by reference so that the setter and runIntent share one function object. Being a local
// static, it exists as soon as anyone asks for it, whatever the order of static initialisation.
std::function<void()>& applicationOpener() {
    static std::function<void()> opener;
    return opener;
}

// What asks for a parameter: its request dialog, else its title.
QString askingDialog(const SVIntentParameter& parameter) {
    return intentText(parameter.requestDialog.isEmpty() ? parameter.title : parameter.requestDialog);
}

} // namespace

const SVIntentParameter* SVIntentDefinition::parameter(const QString& name) const {
    for (const SVIntentParameter& candidate : parameters) {
        if (candidate.name == name)
            return &candidate;
    }
    return nullptr;
}

SVIntentRegistry& SVIntentRegistry::shared() {
    // The registrations run inside the initialisation of this static, so they must use the
    // registry passed to them. Calling shared() from one would re-enter the initialisation, which
    // is undefined behaviour.
    static auto* registry = [] {
        auto* filled = new SVIntentRegistry();
        for (const SVIntentRegistration registration : intentRegistrations())
            registration(*filled);
        return filled;
    }();
    return *registry;
}

void SVIntentRegistry::add(SVIntentDefinition definition) {
    // find returns the first match, so a second definition under the same name would never be run.
    // The assertion catches this in debug builds.
    Q_ASSERT(!find(definition.typeName));
    definitions_.append(std::move(definition));
}

// The pointer leads into the list, and a later add may move the elements, so it should not be kept
// across registrations.
const SVIntentDefinition* SVIntentRegistry::find(const QString& typeName) const {
    for (const SVIntentDefinition& definition : definitions_) {
        if (definition.typeName == typeName)
            return &definition;
    }
    return nullptr;
}

void setIntentApplicationOpener(std::function<void()> opener) {
    applicationOpener() = std::move(opener);
}

// The parameters are taken by value because the coroutine may resume after the caller's own
// strings are gone.
QCoro::Task<SVIntentOutcome> runIntent(QString typeName, SVIntentArguments arguments, bool snippet) {
    const SVIntentDefinition* definition = SVIntentRegistry::shared().find(typeName);
    if (!definition || !definition->perform)
        co_return SVIntentOutcome::failed(QStringLiteral("unknown intent: ") + typeName);
    SVIntentArguments values;
    for (auto given = arguments.cbegin(); given != arguments.cend(); ++given) {
        const SVIntentParameter* parameter = definition->parameter(given.key());
        if (!parameter)
            co_return SVIntentOutcome::failed(QStringLiteral("unknown parameter: ") + given.key());
        const std::optional<QString> value = parameter->read ? parameter->read(given.value()) : given.value();
        if (!value) {
            // A value the parameter does not know is asked for again, as a missing one.
            co_return SVIntentOutcome::needsValue(parameter->name, askingDialog(*parameter));
        }
        values.insert(parameter->name, *value);
    }
    // Asks for the first missing required parameter in declaration order, one per run. A missing
    // optional one is simply left out of values, so perform can tell that it was not given.
    for (const SVIntentParameter& parameter : definition->parameters) {
        if (!values.contains(parameter.name) && !parameter.optional)
            co_return SVIntentOutcome::needsValue(parameter.name, askingDialog(parameter));
    }
    // The application comes forward before the intent acts, as the system does for such intents.
    if (definition->opensApplication && applicationOpener())
        applicationOpener()();
    // The definition is not used after this call, so nothing depends on its pointer once the
    // coroutine has suspended.
    auto performing = definition->perform(std::move(values));
    SVIntentOutcome outcome = co_await std::move(performing);
    // The cast is null when the process runs a plain QCoreApplication or has no application
    // object, and widgets cannot be created there.
    if (snippet && outcome.snippetAnswerID && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (isPhotoCardSnippetID(*outcome.snippetAnswerID))
            presentPhotoCardSnippet(*outcome.snippetAnswerID);
        else
            presentAnswerSnippet(*outcome.snippetAnswerID);
    }
    co_return outcome;
}

} // namespace skyvane
