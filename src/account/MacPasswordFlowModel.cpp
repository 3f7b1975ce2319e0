/*
 * Runs the password change as three server steps: request a code, check it, then submit the new
 * password with the flow token that the first step returned. Each public step passes its private
 * coroutine to the shared action state, which also supplies the busy flag that the can... checks
 * consult. Before waiting, a step notes the signed-in member and generation_, and compares them
 * afterwards so that an outdated reply does not alter the form. State changes reach the view
 * through changed(), and finished() ends the flow.
 */
#include "account/MacPasswordFlowModel.h"

#include "account/AccountEndpoints.h"
#include "account/MacCodeCountdown.h"
#include "account/MacPasswordRules.h"
#include "model/ActionMessageResponse.h"
#include "model/ProfileRecords.h"
#include "model/User.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/MacActionState.h"

#include <QPointer>

namespace skyvane {

// Changes of the busy state and of the countdown are passed on as changed(), so a view needs to
// follow just this one signal.
MacPasswordFlowModel::MacPasswordFlowModel(bool changing, QObject* parent)
    : QObject(parent), changing_(changing), action_(new MacActionState(this)),
      countdown_(new MacCodeCountdown(this)) {
    connect(action_, &MacActionState::busyChanged, this, &MacPasswordFlowModel::changed);
    connect(countdown_, &MacCodeCountdown::changed, this, &MacPasswordFlowModel::changed);
    connect(&MacSession::shared(), &MacSession::userChanged, this, &MacPasswordFlowModel::memberChanged);
}

// Emits only when the value really differs, so writing back the text already held causes no
// further redraw.
template <class T> void MacPasswordFlowModel::assign(T& field, T value) {
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT changed();
}

void MacPasswordFlowModel::setEmail(const QString& text) {
    if (emailEditable())
        assign(email_, text);
}
void MacPasswordFlowModel::setCode(const QString& text) {
    assign(code_, text);
}
void MacPasswordFlowModel::setPassword(const QString& text) {
    assign(password_, text);
}
void MacPasswordFlowModel::setConfirmation(const QString& text) {
    assign(confirmation_, text);
}

bool MacPasswordFlowModel::canSendCode() const {
    return countdown_->remaining() <= 0 && !action_->busy() && !email_.isEmpty();
}

bool MacPasswordFlowModel::canVerify() const {
    return !action_->busy() && !flow_.isEmpty() && MacPasswordRules::characterCount(code_) == 4;
}

bool MacPasswordFlowModel::canSubmit() const {
    return !action_->busy() && !password_.isEmpty() && !confirmation_.isEmpty();
}

// Runs on each appearance, so owner_ is taken afresh. In change mode the address is assigned
// directly, since setEmail() refuses it there; with nobody signed in it becomes empty, which keeps
// canSendCode() false.
void MacPasswordFlowModel::appear() {
    appeared_ = true;
    const MacSession& session = MacSession::shared();
    owner_ = session.userID();
    if (changing_)
        assign(email_, session.user() ? session.user()->email : QString());
}

// Clears all three fields before the single signal, so no listener sees a half-cleared form.
void MacPasswordFlowModel::disappear() {
    code_.clear();
    password_.clear();
    confirmation_.clear();
    Q_EMIT changed();
}

// Before the first appear() owner_ is still empty, and without the appeared_ test an ordinary
// sign-in would look like a change of member. The generation goes up before finished() so that
// replies still under way are already outdated when the host reacts.
void MacPasswordFlowModel::memberChanged() {
    if (!changing_ || !appeared_ || MacSession::shared().userID() == owner_)
        return;
    ++generation_;
    Q_EMIT finished();
}

QCoro::Task<void> MacPasswordFlowModel::sendCode() {
    auto running = action_->run([this] { return sendCodeStep(); });
    co_await std::move(running);
}

QCoro::Task<void> MacPasswordFlowModel::verifyCode() {
    auto running = action_->run([this] { return verifyCodeStep(); });
    co_await std::move(running);
}

QCoro::Task<void> MacPasswordFlowModel::submit() {
    auto running = action_->run([this] { return submitStep(); });
    co_await std::move(running);
}

QCoro::Task<void> MacPasswordFlowModel::sendCodeStep() {
    const QPointer<MacPasswordFlowModel> self(this);
    const std::optional<qint64> member = MacSession::shared().userID();
    const quint64 generation = generation_;
    QString email = email_.trimmed();
    auto requesting = requestPasswordCode(std::move(email));
    const FlowTokenResponse reply = co_await std::move(requesting);
    // The order of the tests matters: self must be checked first, because generation_ belongs to
    // an object that may have been destroyed during the wait.
    if (!self || generation_ != generation || MacSession::shared().userID() != member)
        co_return;
    // A reply that claims success but carries no flow token counts as a failure, as the later
    // steps cannot run without it.
    if (!reply.success || !reply.flow)
        throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("发送失败"))));
    // A non-empty flow_ locks the address field, so the server's form of the address is stored
    // past setEmail(). The countdown starts only after acceptance, which leaves a failed request
    // free to be repeated at once.
    assign(flow_, *reply.flow);
    if (reply.email)
        assign(email_, *reply.email);
    countdown_->restart();
}

QCoro::Task<void> MacPasswordFlowModel::verifyCodeStep() {
    const QPointer<MacPasswordFlowModel> self(this);
    const std::optional<qint64> member = MacSession::shared().userID();
    const quint64 generation = generation_;
    QString flow = flow_;
    QString code = code_.trimmed();
    auto checking = verifyPasswordCode(std::move(flow), std::move(code));
    const ActionMessageResponse reply = co_await std::move(checking);
    if (!self || generation_ != generation || MacSession::shared().userID() != member)
        co_return;
    if (!reply.success)
        throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("操作失败"))));
    // A refused code throws above and stays in the field for correction; only an accepted one is
    // cleared.
    verified_ = true;
    code_.clear();
    Q_EMIT changed();
}

QCoro::Task<void> MacPasswordFlowModel::submitStep() {
    // Length and equality are tested here and not in canSubmit(), so a mismatch gives the user a
    // message instead of a button that stays grey.
    if (!MacPasswordRules::accepts(password_, confirmation_))
        throw APIError::server(MacPasswordRules::failureText());
    std::optional<qint64> expected;
    if (changing_) {
        // The separate test for an empty owner_ is needed: with nobody signed in then or now, two
        // empty optionals compare equal and the check would pass.
        if (!owner_ || MacSession::shared().userID() != owner_)
            throw APIError::unauthorized();
        expected = owner_;
    }
    const QPointer<MacPasswordFlowModel> self(this);
    const std::optional<qint64> member = MacSession::shared().userID();
    const quint64 generation = generation_;
    QString flow = flow_;
    QString password = password_;
    QString confirmation = confirmation_;
    auto submitting =
        submitNewPassword(std::move(flow), std::move(password), std::move(confirmation), expected);
    const LoginResponse reply = co_await std::move(submitting);
    // Whoever signed in or out meanwhile stays signed in or out. In change mode the session also
    // refuses a reply for anyone but the expected member.
    if (MacSession::shared().userID() != member)
        co_return;
    // Stands before the test of self on purpose: the password is already set on the server, so the
    // login is applied even if the form was closed meanwhile. Up to here only locals and the
    // session are used after the wait.
    MacSession::shared().applyLogin(reply, expected);
    if (!self || generation_ != generation)
        co_return;
    password_.clear();
    confirmation_.clear();
    flow_.clear();
    Q_EMIT changed();
    Q_EMIT finished();
}

} // namespace skyvane
