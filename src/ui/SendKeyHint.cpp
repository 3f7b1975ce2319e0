/*
 * Lets Ctrl+Return press a send button and shows that rule in a label. For a general scope the
 * keys are shortcuts; for a single-line field an event filter sees the key press before the field
 * does. Both routes end in pressIfEnabled.
 */
#include "ui/SendKeyHint.h"

#include "net/Localization.h"
#include "ui/MacTextTone.h"
#include "ui/TextStyle.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>

namespace skyvane {

namespace {

void pressIfEnabled(QAbstractButton* send) {
    if (send->isEnabled())
        send->click();
}

class ControlReturnFilter : public QObject {
public:
    ControlReturnFilter(QAbstractButton* send, QObject* parent) : QObject(parent), send_(send) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Return is the main key, Enter the one on the keypad. Testing the flag alone, not the
        // whole set, matters because keypad keys also carry a keypad modifier.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            !key->modifiers().testFlag(Qt::ControlModifier))
            return false;
        // The filter belongs to the field and may outlive the button; the pointer is null then.
        if (send_)
            pressIfEnabled(send_);
        // Consumed even when the button is disabled or gone, so the field does not see the
        // combination.
        return true;
    }

private:
    QPointer<QAbstractButton> send_;
};

} // namespace

SendKeyHint::SendKeyHint(ComposeField field, QWidget* parent) : QLabel(parent), field_(field) {
    setObjectName(QStringLiteral("sendKeyHint"));
    setTextFormat(Qt::PlainText);
    applyTextStyle(this, TextStyle::Caption);
    applyTextTone(this, TextTone::Secondary);
    setText(hintText(field_));
}

QString SendKeyHint::hintText(ComposeField field) {
    return localizedText(field == ComposeField::SingleLine
                             ? QStringLiteral("按 Ctrl+Enter 发送")
                             : QStringLiteral("按 Ctrl+Enter 发送，Enter 换行"));
}

void SendKeyHint::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setText(hintText(field_));
}

void sendOnControlReturn(QWidget* scope, QAbstractButton* send) {
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, scope);
        // Limits the keys to focus inside the scope. With the default window context, two scopes
        // in one window would make them ambiguous.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // The button as context ends the connection when it is destroyed.
        QObject::connect(shortcut, &QShortcut::activated, send, [send] { pressIfEnabled(send); });
    }
}

void sendOnControlReturn(QLineEdit* field, QAbstractButton* send) {
    // The field owns the filter, so both go together.
    field->installEventFilter(new ControlReturnFilter(send, field));
}

} // namespace skyvane
