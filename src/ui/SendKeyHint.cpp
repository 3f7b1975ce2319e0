#include "ui/SendKeyHint.h"

#include "net/Localization.h"
#include "ui/MacTextTone.h"
#include "ui/TextStyle.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLineEdit>
#include <QShortcut>

namespace skyvane {

namespace {

void pressIfEnabled(QAbstractButton* send) {
    if (send->isEnabled())
        send->click();
}

} // namespace

SendKeyHint::SendKeyHint(SendKey key, QWidget* parent) : QLabel(parent), key_(key) {
    setObjectName(QStringLiteral("sendKeyHint"));
    setTextFormat(Qt::PlainText);
    applyTextStyle(this, TextStyle::Caption);
    applyTextTone(this, TextTone::Secondary);
    setText(hintText(key_));
}

QString SendKeyHint::hintText(SendKey key) {
    return localizedText(key == SendKey::Return ? QStringLiteral("按 Enter 发送")
                                                : QStringLiteral("按 Ctrl+Enter 发送，Enter 换行"));
}

void SendKeyHint::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setText(hintText(key_));
}

void sendOnReturn(QLineEdit* field, QAbstractButton* send) {
    // returnPressed covers the keypad's Enter as well.
    QObject::connect(field, &QLineEdit::returnPressed, send, [send] { pressIfEnabled(send); });
}

void sendOnControlReturn(QWidget* scope, QAbstractButton* send) {
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, scope);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, send, [send] { pressIfEnabled(send); });
    }
}

} // namespace skyvane
