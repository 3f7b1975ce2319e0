/*
 * Walks one member through deleting their account, with the page on show derived from state
 * instead of stored: currentCase() reads the session's user together with verified_ and flow_.
 * Each public coroutine hands a private step to action_, and the steps depend on each other
 * through flow_, the token that authenticateStep() obtains and the later requests send back. An
 * Apple token sets verified_ directly, while a password leads through sendCodeStep() and
 * verifyCodeStep() first. appear() has to run before any step, because ensureOwner() throws while
 * owner_ is empty.
 */
#include "account/MacAccountDeletionModel.h"

#include "account/AccountEndpoints.h"
#include "account/AppleIdentityProvider.h"
#include "account/MacCodeCountdown.h"
#include "account/MacPasswordRules.h"
#include "account/SecurityRecords.h"
#include "model/ActionMessageResponse.h"
#include "model/ProfileRecords.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/MacActionState.h"

#include <QPointer>
#include <QStringDecoder>

namespace skyvane {

MacAccountDeletionModel::MacAccountDeletionModel(QObject* parent)
    : QObject(parent), action_(new MacActionState(this)), countdown_(new MacCodeCountdown(this)),
      apple_(AppleIdentityProvider::shared()) {
    // Changes of the countdown and of the busy state are passed on as changed(), so a page needs
    // to listen to this one signal. Only a session change takes the longer way through
    // memberChanged(), which may ask the page to close.
    connect(&MacSession::shared(), &MacSession::userChanged, this, &MacAccountDeletionModel::memberChanged);
    connect(countdown_, &MacCodeCountdown::changed, this, &MacAccountDeletionModel::changed);
    connect(action_, &MacActionState::busyChanged, this, &MacAccountDeletionModel::changed);
}

MacAccountDeletionModel::~MacAccountDeletionModel() = default;

void MacAccountDeletionModel::setAppleProvider(std::shared_ptr<AppleIdentityProvider> provider) {
    // A null provider selects the shared one, so apple_ can be dereferenced by appleProvider() and
    // appleStep() without a check.
    apple_ = provider ? std::move(provider) : AppleIdentityProvider::shared();
    Q_EMIT changed();
}

// The order matters because flow_ stays set after the code was accepted; confirmStep() still needs
// it. With verified and hasFlow both true the answer is Final; testing hasFlow first would hold
// the page on Code.
MacAccountDeletionModel::Case MacAccountDeletionModel::caseFor(bool locked, bool verified, bool hasFlow,
                                                               bool usesApple) {
    if (locked)
        return Case::Locked;
    if (verified)
        return Case::Final;
    if (hasFlow)
        return Case::Code;
    return usesApple ? Case::Apple : Case::Password;
}

MacAccountDeletionModel::Case MacAccountDeletionModel::currentCase() const {
    const std::optional<User>& user = MacSession::shared().user();
    // With nobody signed in, both user tests are false, so the state alone decides: no flow and
    // not verified gives Password.
    return caseFor(user && user->accountDeleteLocked, verified_, !flow_.isEmpty(),
                   user && user->usesAppleSignIn);
}

QString MacAccountDeletionModel::lockedText() const {
    const std::optional<User>& user = MacSession::shared().user();
    if (user && user->accountDeleteLockedMessage)
        return *user->accountDeleteLockedMessage;
    return localizedText(QStringLiteral("注销功能已暂停，请稍后再试"));
}

void MacAccountDeletionModel::setPassword(const QString& text) {
    // Unchanged text emits nothing, so a page that writes the field back on changed() does not set
    // off an endless round of signals.
    if (password_ == text)
        return;
    password_ = text;
    Q_EMIT changed();
}

void MacAccountDeletionModel::setCode(const QString& text) {
    if (code_ == text)
        return;
    code_ = text;
    Q_EMIT changed();
}

bool MacAccountDeletionModel::canVerify() const {
    return MacPasswordRules::characterCount(code_) == 4;
}

bool MacAccountDeletionModel::canResend() const {
    return !countdown_->waiting();
}

void MacAccountDeletionModel::appear() {
    appeared_ = true;
    // With nobody signed in this stays empty, and every later ensureOwner() call throws.
    owner_ = MacSession::shared().userID();
    Q_EMIT changed();
}

void MacAccountDeletionModel::disappear() {
    password_.clear();
    // The flow token is dropped along with the typed texts, because it is what the code and
    // deletion requests are sent with.
    flow_.clear();
    code_.clear();
    Q_EMIT changed();
}

void MacAccountDeletionModel::memberChanged() {
    // A new record for the same member, such as one with a changed lock, only refreshes the page.
    // Before appear() there is no remembered member to compare with, so closing is not requested
    // then.
    if (appeared_ && MacSession::shared().userID() != owner_)
        Q_EMIT closeRequested();
    else
        Q_EMIT changed();
}

void MacAccountDeletionModel::cancelEmailConfirmation() {
    confirmEmail_ = false;
    // An empty flow_ is what takes currentCase() from Code back to Password or Apple.
    // dismissEmailConfirmation() keeps it, so there the page stays on the code rows and a code can
    // still be requested.
    flow_.clear();
    Q_EMIT changed();
}

void MacAccountDeletionModel::dismissEmailConfirmation() {
    confirmEmail_ = false;
    Q_EMIT changed();
}

void MacAccountDeletionModel::setConfirmDelete(bool shown) {
    confirmDelete_ = shown;
    Q_EMIT changed();
}

void MacAccountDeletionModel::ensureOwner() const {
    // The empty owner_ is tested on its own because two empty optionals compare equal; without
    // that test, a model that never appeared would pass while signed out. With owner 7 and member
    // 9 signed in, the second test throws.
    if (!owner_ || MacSession::shared().userID() != owner_)
        throw APIError::unauthorized();
}

QCoro::Task<void> MacAccountDeletionModel::authenticate() {
    auto running = action_->run([this] { return authenticateStep(std::nullopt); });
    co_await std::move(running);
}

QCoro::Task<void> MacAccountDeletionModel::signInWithApple() {
    auto running = action_->run([this] { return appleStep(); });
    co_await std::move(running);
}

QCoro::Task<void> MacAccountDeletionModel::sendCode() {
    // The dialog that asked is answered either way.
    confirmEmail_ = false;
    // Announced before the request starts, so the dialog goes away at once instead of staying up
    // until the reply.
    Q_EMIT changed();
    auto running = action_->run([this] { return sendCodeStep(); });
    co_await std::move(running);
}

QCoro::Task<void> MacAccountDeletionModel::verifyCode() {
    auto running = action_->run([this] { return verifyCodeStep(); });
    co_await std::move(running);
}

QCoro::Task<void> MacAccountDeletionModel::confirmDeletion() {
    confirmDelete_ = false;
    Q_EMIT changed();
    auto running = action_->run([this] { return confirmStep(); });
    co_await std::move(running);
}

// Serves both roads: authenticate() passes no token and the typed password is sent, appleStep()
// passes its token and the password is left out.
QCoro::Task<void> MacAccountDeletionModel::authenticateStep(std::optional<QString> appleToken) {
    // The model can be destroyed while the request is under way. After each co_await, self is
    // tested before any member is touched.
    const QPointer<MacAccountDeletionModel> self(this);
    ensureOwner();
    MacDeleteAuthentication body;
    if (appleToken)
        body.appleIdentityToken = std::move(appleToken);
    else
        body.password = password_;
    // Noted now because body is moved into the request below and can't be asked afterwards.
    const bool appleRoad = body.appleIdentityToken.has_value();
    // The typed password leaves the page with the request, whatever the outcome.
    password_.clear();
    Q_EMIT changed();
    auto checking = authenticateAccountDeletion(std::move(body));
    const AccountDeleteAuthResponse reply = co_await std::move(checking);
    if (!self)
        co_return;
    ensureOwner();
    // An empty flow token counts as a failure even when success is set, since an empty flow_ means
    // "no flow" to currentCase() and sendCodeStep(). A reply without the locked field counts as
    // not locked.
    if (!reply.success || reply.locked.value_or(false) || !reply.flow || reply.flow->isEmpty())
        throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("身份验证失败"))));
    flow_ = *reply.flow;
    email_ = reply.emailMasked ? *reply.emailMasked : reply.email.value_or(QString());
    // The Apple road goes straight to Final. The password road lands on Code with the e-mail
    // dialog open, and no code is requested until sendCode() is called.
    if (appleRoad)
        verified_ = true;
    else
        confirmEmail_ = true;
    Q_EMIT changed();
}

QCoro::Task<void> MacAccountDeletionModel::appleStep() {
    const QPointer<MacAccountDeletionModel> self(this);
    // This copy keeps the provider alive until its answer arrives, even if setAppleProvider()
    // replaces apple_ meanwhile.
    const std::shared_ptr<AppleIdentityProvider> provider = apple_;
    auto requesting = provider->requestIdentityToken();
    const AppleIdentityResult result = co_await std::move(requesting);
    if (!self)
        co_return;
    if (result.failure)
        throw APIError::server(*result.failure);
    std::optional<QString> token;
    if (result.identityToken) {
        // Stateless makes a sequence cut off at the end an error instead of something held back
        // for a next call. Bytes ending in a lone 0xE4 therefore yield no token and the general
        // Apple error below.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(*result.identityToken);
        if (!decoder.hasError())
            token = std::move(text);
    }
    if (!token)
        throw APIError::server(localizedText(QStringLiteral("Apple 登录失败")));
    // The member check happens at the start of authenticateStep(), before the token is sent.
    auto checking = authenticateStep(std::move(token));
    co_await std::move(checking);
}

QCoro::Task<void> MacAccountDeletionModel::sendCodeStep() {
    const QPointer<MacAccountDeletionModel> self(this);
    ensureOwner();
    if (flow_.isEmpty())
        throw APIError::server(localizedText(QStringLiteral("请先完成身份验证")));
    auto sending = requestAccountDeletionCode(flow_);
    const FlowTokenResponse reply = co_await std::move(sending);
    if (!self)
        co_return;
    ensureOwner();
    if (!reply.success)
        throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("验证码发送失败"))));
    // Reached only after a successful send: a code typed for an earlier mail is dropped and the 60
    // second wait begins. A failed send leaves the countdown alone, so it can be retried at once.
    code_.clear();
    countdown_->restart();
    Q_EMIT changed();
}

QCoro::Task<void> MacAccountDeletionModel::verifyCodeStep() {
    const QPointer<MacAccountDeletionModel> self(this);
    ensureOwner();
    // Only the copy that is sent is trimmed; after a rejection the field still holds what was
    // typed.
    auto checking = verifyAccountDeletionCode(flow_, code_.trimmed());
    const ActionMessageResponse reply = co_await std::move(checking);
    if (!self)
        co_return;
    ensureOwner();
    if (!reply.success)
        throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("操作失败"))));
    code_.clear();
    verified_ = true;
    Q_EMIT changed();
}

QCoro::Task<void> MacAccountDeletionModel::confirmStep() {
    const QPointer<MacAccountDeletionModel> self(this);
    ensureOwner();
    auto deleting = confirmAccountDeletion(flow_);
    const ActionMessageResponse reply = co_await std::move(deleting);
    if (!self)
        co_return;
    ensureOwner();
    if (!reply.success)
        throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("操作失败"))));
    // The account no longer exists: its token is worthless, so no logout request is sent.
    MacSession::shared().expire();
    // If expiring the session changes the member at once, memberChanged() has already asked the
    // page to close, and the model may be gone by now. Listeners should also expect
    // closeRequested() twice.
    if (self)
        Q_EMIT closeRequested();
}

} // namespace skyvane
