#pragma once

#include "intents/wire/IntentWire.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace skyvane {

enum class SVIntentAuthentication { platformDefault, requiresLocalDeviceAuthentication };

struct SVIntentParameter {
    QString name;
    // Chinese texts, shown through intentText; empty when the intent has none.
    QString title;
    QString description;
    QString requestDialog;
    // Turns what the user typed into the value the intent reads; none refuses it. Without a reader
    // any text is taken as it is.
    std::optional<QString> (*read)(const QString& given) = nullptr;
    // What the reader takes, for the listing (raw values of an enumeration), and the name of that
    // enumeration (Chinese).
    QStringList choices;
    QString choicesTitle;
    // Left out, the intent decides itself (a photo parameter takes the photo on screen).
    bool optional = false;
};

// A plain function (or a lambda without captures): a coroutine must not outlive what it captured.
using SVIntentPerform = QCoro::Task<SVIntentOutcome> (*)(SVIntentArguments arguments);

// One intent as the command line and the running client know it.
struct SVIntentDefinition {
    QString typeName;
    QString title; // Chinese, shown through intentText
    QList<SVIntentParameter> parameters;
    bool opensApplication = false;
    bool discoverable = true;
    SVIntentAuthentication authentication = SVIntentAuthentication::platformDefault;
    bool toolIntent = false;
    SVIntentPerform perform = nullptr;

    const SVIntentParameter* parameter(const QString& name) const;
};

// Every intent of the application, in registration order. The registrations are listed in one
// table (SVIntentCatalog.cpp); a file adds its intents there with one line.
class SVIntentRegistry {
public:
    static SVIntentRegistry& shared();

    void add(SVIntentDefinition definition);
    const SVIntentDefinition* find(const QString& typeName) const;
    const QList<SVIntentDefinition>& all() const { return definitions_; }

private:
    QList<SVIntentDefinition> definitions_;
};

// One registration function of the table.
using SVIntentRegistration = void (*)(SVIntentRegistry& registry);
// The table, in the order the intents are listed.
QList<SVIntentRegistration> intentRegistrations();

// The application's side of running an intent: a client brings its main window forward for an
// intent that opens the application. Unset, nothing comes forward (a run without windows).
void setIntentApplicationOpener(std::function<void()> opener);

// Runs the intent named `typeName`: values are read by their parameters' readers (an unknown name
// or a refused value is a failure; a missing value asks with the parameter's request dialog), the
// intent performs, and the application comes forward when the intent opens it. With `snippet` in
// a process with windows, the answer's snippet window is shown as well.
QCoro::Task<SVIntentOutcome> runIntent(QString typeName, SVIntentArguments arguments, bool snippet = false);

} // namespace skyvane
