/*
 * Runs one coroutine action at a time and shows its failure in an alert box of the window. run()
 * clears the old message, awaits the action and stores the error text; messageChanged then drives
 * ActionAlert::sync(), which opens, updates, joins or closes a box. In the other direction, a
 * finished box clears the message. An alert closes and rewrites only a box it opened itself; a box
 * it joined is merely let go.
 */
#include "ui/MacActionState.h"

#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/PageParts.h"

#include <QMessageBox>
#include <QPushButton>

namespace skyvane {

void MacActionState::setBusy(bool busy) {
    if (busy_ == busy)
        return;
    busy_ = busy;
    Q_EMIT busyChanged();
}

void MacActionState::setMessage(std::optional<QString> message) {
    // An equal value emits nothing, which ends the circle of a closing box clearing the message
    // and a cleared message closing the box.
    if (message_ == message)
        return;
    message_ = std::move(message);
    Q_EMIT messageChanged();
}

QCoro::Task<void> MacActionState::run(Action action) {
    if (busy_)
        co_return;
    setBusy(true);
    setMessage(std::nullopt);
    const std::optional<qint64> member = MacSession::shared().userID();
    // The view and its state can be destroyed while the action is awaited, so no member may be
    // touched afterwards until this pointer has been tested.
    QPointer<MacActionState> self(this);
    std::exception_ptr failure;
    try {
        auto running = action();
        co_await std::move(running);
    } catch (...) {
        // Only kept here: reporting it needs the state object, whose survival is checked below.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure && MacSession::shared().userID() == member)
        setMessage(describeError(failure));
    // Comes after the message, so a listener to busyChanged already sees how the run ended.
    setBusy(false);
}

ActionAlert::ActionAlert(QWidget* view, MacActionState* state) : QObject(view), view_(view), state_(state) {
    connect(state, &MacActionState::messageChanged, this, &ActionAlert::sync);
    // Picks up a message that was set before this alert was connected.
    sync();
}

namespace {

// An alert box the window shows now with exactly this text.
QMessageBox* shownActionAlert(QWidget* window, const QString& text) {
    // The search covers the whole window by object name, so it also finds boxes opened by alerts
    // of other views.
    for (QMessageBox* box : window->findChildren<QMessageBox*>(QStringLiteral("actionAlert"))) {
        if (box->isVisible() && box->text() == text)
            return box;
    }
    return nullptr;
}

} // namespace

void ActionAlert::attach(QMessageBox* box, bool own) {
    box_ = box;
    ownsBox_ = own;
    connect(box, &QMessageBox::finished, this, [this] {
        if (state_)
            state_->setMessage(std::nullopt);
    });
}

void ActionAlert::detach() {
    // Cuts the finished connection, so that closing a box this alert has left cannot clear a newer
    // message.
    if (box_)
        disconnect(box_, nullptr, this, nullptr);
    box_ = nullptr;
    ownsBox_ = false;
}

void ActionAlert::sync() {
    if (!state_ || !view_)
        return;
    const std::optional<QString>& message = state_->message();
    if (!message) {
        // A joined box still speaks for the alert that opened it.
        if (box_ && ownsBox_)
            box_->close();
        else
            detach();
        return;
    }
    // The text of a joined box is not this alert's to change: a different message lets go of it,
    // then looks for another match or opens a new box. An owned box skips both steps and just gets
    // the new text.
    if (box_ && !ownsBox_) {
        if (box_->text() == *message)
            return;
        detach();
    }
    if (!box_) {
        if (QMessageBox* shown = shownActionAlert(view_->window(), *message)) {
            attach(shown, false);
            return;
        }
        auto* box = new QMessageBox(view_->window());
        box->setObjectName(QStringLiteral("actionAlert"));
        // The box deletes itself after closing, and box_ then reads null by itself, being a
        // QPointer.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->setIcon(QMessageBox::NoIcon);
        box->setTextFormat(Qt::PlainText);
        box->setWindowTitle(localizedText(QStringLiteral("提示")));
        QPushButton* ok = box->addButton(QString(), QMessageBox::AcceptRole);
        setFixedText(ok, QStringLiteral("确定"));
        ok->setObjectName(QStringLiteral("actionAlertOK"));
        box->setDefaultButton(ok);
        box->setEscapeButton(ok);
        attach(box, true);
    }
    // Server texts are shown as they are, never as markup.
    box_->setText(*message);
    box_->open();
}

} // namespace skyvane
