#pragma once

#include <QString>

class QFileDialog;

namespace skyvane {

// Where the client's file dialogs start: the folder last chosen in one of them while it still
// exists; else the desktop's Pictures folder; else the home folder. Never the folder the process
// happened to start in.
QString fileDialogStartFolder();

// Remembers the folder of a file chosen in a file dialog, for the next dialog.
void rememberFileDialogChoice(const QString& chosenFile);

// Sets up one of the client's file dialogs: it starts in fileDialogStartFolder(), with
// `proposedName` filled in when given (a save); its dates are written in the interface language;
// and what is chosen in it is remembered.
void prepareFileDialog(QFileDialog* dialog, const QString& proposedName = QString());

} // namespace skyvane
