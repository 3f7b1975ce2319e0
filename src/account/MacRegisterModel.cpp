/*
 * Holds what the registration form has entered and runs its three requests through one
 * MacActionState. The setters store through assign, which emits changed() for the view to redraw.
 * Sending a code comes first, because the flow_ it brings back is needed by submit and also locks
 * the e-mail. Steps that wait on the server remember the signed-in member beforehand and discard
 * the reply if it differs afterwards.
 */
#include "account/MacRegisterModel.h"

#include "account/AccountEndpoints.h"
#include "account/MacCodeCountdown.h"
#include "account/MacPasswordRules.h"
#include "model/ProfileRecords.h"
#include "model/User.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/MacActionState.h"
#include "upload/ImageFilePicker.h"

#include <QPointer>
#include <QWidget>

namespace skyvane {

MacRegisterModel::MacRegisterModel(QObject* parent)
    : QObject(parent), action_(new MacActionState(this)), countdown_(new MacCodeCountdown(this)) {
    connect(action_, &MacActionState::busyChanged, this, &MacRegisterModel::changed);
    connect(countdown_, &MacCodeCountdown::changed, this, &MacRegisterModel::changed);
}

// An equal value emits nothing, which ends the circle of field edit, changed(), view redraw and
// setter.
template <class T> void MacRegisterModel::assign(T& field, T value) {
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT changed();
}

void MacRegisterModel::setUsername(const QString& text) {
    assign(username_, text);
}
// Ignored once flow_ is set, so the address cannot drift from the one the code went to.
void MacRegisterModel::setEmail(const QString& text) {
    if (emailEditable())
        assign(email_, text);
}
void MacRegisterModel::setPassword(const QString& text) {
    assign(password_, text);
}
void MacRegisterModel::setConfirmation(const QString& text) {
    assign(confirmation_, text);
}
void MacRegisterModel::setCode(const QString& text) {
    assign(code_, text);
}
void MacRegisterModel::setAvatar(std::optional<QByteArray> jpeg) {
    assign(avatar_, std::move(jpeg));
}
void MacRegisterModel::setAgreed(bool agreed) {
    assign(agreed_, agreed);
}

bool MacRegisterModel::canSendCode() const {
    return countdown_->remaining() <= 0 && !action_->busy() && !email_.isEmpty();
}

// The passwords are not tested here, so the button can be enabled while they still break the
// rules; submitStep then reports the reason.
bool MacRegisterModel::canSubmit() const {
    return !action_->busy() && agreed_ && avatar_ && !username_.isEmpty() && !flow_.isEmpty() &&
           !code_.isEmpty();
}

QCoro::Task<void> MacRegisterModel::sendCode() {
    auto running = action_->run([this] { return sendCodeStep(); });
    co_await std::move(running);
}

QCoro::Task<void> MacRegisterModel::pickAvatar(QWidget* dialogParent) {
    // Guarded because the step takes the widget when it runs; a widget destroyed before then
    // arrives as null.
    QPointer<QWidget> parent(dialogParent);
    auto running = action_->run([this, parent] { return pickAvatarStep(parent); });
    co_await std::move(running);
}

QCoro::Task<void> MacRegisterModel::submit() {
    auto running = action_->run([this] { return submitStep(); });
    co_await std::move(running);
}

QCoro::Task<void> MacRegisterModel::sendCodeStep() {
    const QPointer<MacRegisterModel> self(this);
    // An empty optional means nobody is signed in, so going from none to member 7 counts as a
    // change just as 5 to 7 does.
    const std::optional<qint64> member = MacSession::shared().userID();
    QString email = email_.trimmed();
    auto requesting = requestRegistrationCode(std::move(email));
    const FlowTokenResponse reply = co_await std::move(requesting);
    // The form is gone, or someone signed in or out meanwhile: the reply belongs to nobody.
    if (!self || MacSession::shared().userID() != member)
        co_return;
    // A reply marked successful but without a flow is also a failure, since submit could do
    // nothing with it.
    if (!reply.success || !reply.flow)
        throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("发送失败"))));
    // A further code replaces the earlier flow, so submit sends the latest one.
    assign(flow_, *reply.flow);
    countdown_->restart();
}

QCoro::Task<void> MacRegisterModel::pickAvatarStep(QWidget* dialogParent) {
    const QPointer<MacRegisterModel> self(this);
    auto picking = pickImageFile(dialogParent, true);
    std::optional<QByteArray> picked = co_await std::move(picking);
    // Without a picked file the earlier avatar stays.
    if (self && picked)
        setAvatar(std::move(picked));
}

QCoro::Task<void> MacRegisterModel::submitStep() {
    // Also guards the dereference of avatar_ below.
    if (!agreed_ || !avatar_)
        co_return;
    // Thrown before any request is made, so mismatched or unacceptable passwords cost no call to
    // the server.
    if (!MacPasswordRules::accepts(password_, confirmation_))
        throw APIError::server(MacPasswordRules::failureText());

    MacRegistrationFields fields;
    fields.username = username_.trimmed();
    fields.email = email_;
    fields.password = password_;
    fields.confirmation = confirmation_;
    fields.code = code_;
    fields.flow = flow_;
    fields.avatarJPEG = *avatar_;
    const QPointer<MacRegisterModel> self(this);
    const std::optional<qint64> member = MacSession::shared().userID();
    auto registering = submitRegistration(std::move(fields));
    const LoginResponse reply = co_await std::move(registering);
    // A sign-in or sign-out that happened meanwhile is newer than this reply and stays. A form
    // closed meanwhile does not stop the new account from being signed in.
    if (MacSession::shared().userID() != member)
        co_return;
    // Up to here only locals and the shared session are used after the wait, because this object
    // may already be destroyed.
    MacSession::shared().applyLogin(reply, std::nullopt);
    // Hosts replace the sign-in form as soon as a member is signed in, which may take this with it.
    if (!self)
        co_return;
    // The passwords are not kept once the account is signed in.
    password_.clear();
    confirmation_.clear();
    Q_EMIT changed();
    Q_EMIT finished();
}

} // namespace skyvane
