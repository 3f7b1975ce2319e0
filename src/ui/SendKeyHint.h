#pragma once

// One rule for sending from a compose field, wherever it is: Return sends from a single-line
// field; in a multi-line field Return starts a new line and Ctrl+Return sends. Each field shows
// its rule in a small hint under it.

#include <QLabel>

class QAbstractButton;
class QLineEdit;

namespace skyvane {

enum class SendKey { Return, ControlReturn };

// The hint, in the caption style and the secondary tone, retranslated on a language change.
class SendKeyHint : public QLabel {
    Q_OBJECT
public:
    explicit SendKeyHint(SendKey key, QWidget* parent = nullptr);

    // The hint's text in the interface language.
    static QString hintText(SendKey key);

protected:
    void changeEvent(QEvent* event) override;

private:
    SendKey key_;
};

// Return (or Enter) in `field` presses `send` while it is enabled.
void sendOnReturn(QLineEdit* field, QAbstractButton* send);
// Ctrl+Return (or Ctrl+Enter) anywhere inside `scope` presses `send` while it is enabled.
void sendOnControlReturn(QWidget* scope, QAbstractButton* send);

} // namespace skyvane
