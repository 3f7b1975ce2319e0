#pragma once

// One rule for sending from a compose field, wherever it is: Ctrl+Return sends. Return alone never
// sends: a comment or an activity message is easily sent half-typed, so in a single-line field it
// does nothing, and in a multi-line field it starts a new line. Each field shows the rule in a
// small hint under it.

#include <QLabel>

class QAbstractButton;
class QLineEdit;

namespace skyvane {

enum class ComposeField { SingleLine, MultiLine };

// The hint, in the caption style and the secondary tone, retranslated on a language change.
class SendKeyHint : public QLabel {
    Q_OBJECT
public:
    explicit SendKeyHint(ComposeField field, QWidget* parent = nullptr);

    // The hint's text in the interface language.
    static QString hintText(ComposeField field);

protected:
    void changeEvent(QEvent* event) override;

private:
    ComposeField field_;
};

// Ctrl+Return (or Ctrl+Enter) anywhere inside `scope` presses `send` while it is enabled.
void sendOnControlReturn(QWidget* scope, QAbstractButton* send);
// The same for a single-line field, which takes Return with any modifier as its own: the keys are
// read from the field's events, and Return alone still does nothing there.
void sendOnControlReturn(QLineEdit* field, QAbstractButton* send);

} // namespace skyvane
