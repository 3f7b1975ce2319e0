/*
 * Holds the signed-in member and keeps it in step with the token in APIClient, announcing changes
 * by signals. While a request is awaited, the member or token can change, so several coroutines
 * here note one of them first and compare it again before acting on the reply. Sign-in and restore
 * report failures through error(), while applyLogin, acceptTerms and saveProfile throw. A
 * completed logout ends in expire(), which clears the session. The free functions at the end
 * supply the device identity and the recommendation preference, which is also kept locally per
 * member.
 */
#include "net/MacSession.h"

#include "model/APIResponse.h"
#include "net/APIRequest.h"
#include "net/Localization.h"
#include "net/MacActionResponse.h"
#include "net/Preferences.h"
#include "net/PushRegistration.h"
#include "net/SignOutHooks.h"
#include "net/StartTrace.h"

#include <QFile>
#include <QPointer>
#include <QSysInfo>
#include <QUuid>

namespace skyvane {

namespace {

// The reply of "api/recommendation_behavior.php".
struct MacRecommendationPreferenceResponse {
    bool success = false;
    // A successful reply may lack this; loading then falls back to the stored value, and saving
    // does not read it.
    std::optional<bool> enabled;
};

void from_json(const nlohmann::json& json, MacRecommendationPreferenceResponse& out) {
    json::requireObject(json);
    out.success = json::required<bool>(json, "success");
    out.enabled = json::optional<bool>(json, "enabled");
}

// The id is part of the key, so members sharing one computer keep separate values: id 42 gives
// "sv.mac.recommendations.42".
QString recommendationKey(qint64 userID) {
    return QStringLiteral("sv.mac.recommendations.") + QString::number(userID);
}
QString recentKey(qint64 userID) {
    return QStringLiteral("sv.mac.recent.") + QString::number(userID);
}

// Switching the preference off also removes what is stored under the member's recentKey; switching
// it on leaves that entry alone.
void storeRecommendation(qint64 userID, bool enabled) {
    Preferences::shared().setValue(recommendationKey(userID), enabled);
    if (!enabled)
        Preferences::shared().remove(recentKey(userID));
}

// The pretty host name that desktop settings let people choose (/etc/machine-info).
QString prettyHostName() {
    QFile file(QStringLiteral("/etc/machine-info"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // The first matching line decides, even when its value is empty; deviceName() then falls
        // back to the machine's host name.
        if (!line.startsWith(u"PRETTY_HOSTNAME="))
            continue;
        QString value = line.mid(int(qstrlen("PRETTY_HOSTNAME=")));
        // Removes one pair of matching quotes, single or double. The size check keeps a lone quote
        // character from counting as both the opening and the closing one.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value.trimmed();
    }
    return {};
}

} // namespace

MacSession& MacSession::shared() {
    // Created on the first call and not destroyed at exit, so code that runs during shutdown can
    // still use the reference.
    static MacSession* instance = [] {
        auto* session = new MacSession();
        // The member stays signed in for this run, but must know the sign-in will not survive it.
        QObject::connect(&APIClient::shared(), &APIClient::tokenPersistFailed, session, [session] {
            // With no member signed in when the failure is reported, there is nobody to tell and
            // no notice is sent.
            if (session->user_)
                Q_EMIT session->notice(
                    localizedText(QStringLiteral("登录状态未能保存到系统钥匙串，下次启动需要重新登录")));
        });
        return session;
    }();
    return *instance;
}

// The signal follows the assignment, so slots already read the new member. It also fires when one
// member's data replaces another's, so signedIn may still be true before and after it.
void MacSession::setUser(std::optional<User> user) {
    if (user_ == user)
        return;
    user_ = std::move(user);
    Q_EMIT userChanged();
}

void MacSession::setRestoring(bool value) {
    if (restoring_ == value)
        return;
    restoring_ = value;
    Q_EMIT restoringChanged();
}

void MacSession::setBusy(bool value) {
    if (busy_ == value)
        return;
    busy_ = value;
    Q_EMIT busyChanged();
}

void MacSession::setError(std::optional<QString> error) {
    if (error_ == error)
        return;
    error_ = std::move(error);
    Q_EMIT errorChanged();
}

// restoring_ starts as true and is not raised again here, so a later call, such as the one from
// saveProfile, refreshes the member without signalling a new restore.
QCoro::Task<void> MacSession::restore() {
    APIClient& client = APIClient::shared();
    auto loading = client.loadCredentials();
    co_await std::move(loading);
    StartTrace::mark("token read");
    const std::optional<QString> restoreToken = client.token();
    // Having no stored token is an ordinary start: the server is not asked and no error is set.
    if (!restoreToken) {
        setRestoring(false);
        co_return;
    }
    try {
        QString path = QStringLiteral("api/mobile/me.php");
        QString method = QStringLiteral("GET");
        auto asking = client.request<MeResponse>(std::move(path), std::move(method));
        const MeResponse reply = co_await std::move(asking);
        // A sign-in, sign-out or another member while the request was out wins over this reply.
        if (client.token() != restoreToken) {
            setRestoring(false);
            co_return;
        }
        // A refusal sets only the error. The token and any member already shown stay, so a failed
        // refresh does not sign anyone out.
        if (reply.success)
            setUser(reply.user);
        else
            setError(reply.message.value_or(localizedText(QStringLiteral("请求失败"))));
    } catch (...) {
        setError(describeError(std::current_exception()));
    }
    setRestoring(false);
}

// The arguments are taken by value because the coroutine outlives the caller's statement. Nothing
// suspends between the test of busy_ and setting it, so two quick calls on the main thread cannot
// both get through.
QCoro::Task<void> MacSession::login(QString account, QString password) {
    if (busy_)
        co_return;
    setBusy(true);
    setError(std::nullopt);
    nlohmann::ordered_json body;
    // Only the account is trimmed; spaces in a password may belong to it, so it is sent as typed.
    body["login"] = account.trimmed().toStdString();
    body["password"] = password.toStdString();
    body["device_name"] = deviceName().toStdString();
    body["device_id"] = installationIdentifier().toStdString();
    try {
        QString path = QStringLiteral("api/mobile/login.php");
        auto signingIn = APIClient::shared().postJSON<LoginResponse>(std::move(path), std::move(body));
        const LoginResponse reply = co_await std::move(signingIn);
        // A success flag without a token or member counts as a failure. The token is set before
        // the member, so that slots of userChanged already find the new one in APIClient.
        if (reply.success && reply.token && reply.user) {
            APIClient::shared().setToken(*reply.token);
            setUser(*reply.user);
        } else {
            setError(reply.message.value_or(localizedText(QStringLiteral("登录失败"))));
        }
    } catch (...) {
        setError(describeError(std::current_exception()));
    }
    // Reached after success, refusal and exception alike; a busy_ left true would turn every later
    // sign-in away.
    setBusy(false);
}

void MacSession::applyLogin(const LoginResponse& reply, std::optional<qint64> expectedUserID) {
    if (!(reply.success && reply.token && reply.user))
        throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("登录失败"))));
    // Checked before anything is changed, so a throw leaves the session as it was. With member 7
    // signed in and 7 expected, a reply for member 9 is rejected and 7 keeps the old token.
    if (expectedUserID && (!user_ || user_->id != *expectedUserID || reply.user->id != *expectedUserID))
        throw APIError::unauthorized();
    APIClient::shared().setToken(*reply.token);
    setUser(*reply.user);
    setError(std::nullopt);
}

QCoro::Task<void> MacSession::logout() {
    APIClient& client = APIClient::shared();
    const std::optional<QString> logoutToken = client.token();
    // Push is unregistered first, while the token of this sign-in is still in place.
    if (push_) {
        auto unregistering = push_->unregister();
        co_await std::move(unregistering);
    }
    // If the token was replaced or cleared during the wait, this logout no longer concerns the
    // current session and must not end it.
    if (client.token() != logoutToken)
        co_return;
    try {
        QString path = QStringLiteral("api/mobile/logout.php");
        auto signingOut =
            client.postJSON<MacActionResponse>(std::move(path), nlohmann::ordered_json::object());
        co_await std::move(signingOut);
    } catch (...) {
        // The session ends locally whatever the server said.
    }
    // The sign-out request was a second wait, so the token is compared again before the local
    // session is cleared.
    if (client.token() == logoutToken)
        expire();
}

// The order matters to listeners: token and member are gone before the sign-out hooks run and
// expired() is emitted, so neither finds the old member still signed in.
void MacSession::expire() {
    if (push_)
        push_->resetLocally();
    APIClient::shared().setToken(std::nullopt);
    setUser(std::nullopt);
    runSignOutHooks();
    Q_EMIT expired();
}

// False when nobody is signed in. A member without a recorded revision is treated as having an
// empty one and must consent. The test is for inequality, not age, so any revision other than the
// current one asks again.
bool MacSession::needsTermsConsent() const {
    return user_ && user_->appTermsRevision.value_or(QString()) != QLatin1String(kCurrentTermsRevision);
}

QCoro::Task<void> MacSession::acceptTerms() {
    if (!user_)
        throw APIError::unauthorized();
    const qint64 memberID = user_->id;
    const QString revision = QString::fromLatin1(kCurrentTermsRevision);
    FormFields fields{{QStringLiteral("agreed"), QStringLiteral("1")},
                      {QStringLiteral("terms_revision"), revision},
                      {QStringLiteral("expected_user_id"), QString::number(memberID)}};
    QString path = QStringLiteral("api/mobile/terms_consent.php");
    auto consenting =
        APIClient::shared().postForm<MeResponse>(std::move(path), QueryItems{}, std::move(fields));
    const MeResponse reply = co_await std::move(consenting);
    // The success flag is not enough: the reply must name the member who agreed, that member must
    // still be signed in, and the revision must be the one sent. After a normal return
    // needsTermsConsent() is therefore false for the reply's member.
    if (reply.success && reply.user && reply.user->id == memberID && user_ && user_->id == memberID &&
        reply.user->appTermsRevision == revision) {
        setUser(reply.user);
        co_return;
    }
    throw APIError::server(
        reply.message.value_or(localizedText(QStringLiteral("条款确认未能保存，请稍后重试"))));
}

QCoro::Task<void> MacSession::saveProfile(QString bio, QString city) {
    nlohmann::ordered_json body;
    body["bio"] = bio.toStdString();
    body["city"] = city.toStdString();
    QString path = QStringLiteral("api/mobile/profile.php");
    auto saving = APIClient::shared().postJSON<APIResponse<User>>(std::move(path), std::move(body));
    const APIResponse<User> reply = co_await std::move(saving);
    if (!reply.success)
        throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("保存失败"))));
    // The member is fetched afresh instead of being taken from the reply. If that request fails,
    // restore() puts the failure in error() and does not throw, so a normal return means the
    // profile was saved, not that user() already shows it.
    auto reloading = restore();
    co_await std::move(reloading);
}

QString installationIdentifier() {
    QString identifier = Preferences::shared().text(QString::fromLatin1(kInstallationKey));
    // A new identifier is a random UUID in upper case, 36 characters with hyphens and no braces.
    // The write below happens on every call, also when the value is unchanged.
    if (identifier.isEmpty())
        identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    Preferences::shared().setValue(QString::fromLatin1(kInstallationKey), identifier);
    return identifier;
}

QString deviceName() {
    QString name = prettyHostName();
    if (name.isEmpty())
        name = QSysInfo::machineHostName().trimmed();
    return name.isEmpty() ? QStringLiteral("Mac") : name;
}

QMap<QString, QString> deviceRegistrationFields() {
    return {{QStringLiteral("device_id"), installationIdentifier()},
            {QStringLiteral("device_name"), deviceName()}};
}

// Failures are not reported: the caller gets the value last stored for the member, or false when
// there is none or nobody is signed in.
QCoro::Task<bool> loadRecommendationPreference() {
    MacSession& session = MacSession::shared();
    if (!session.user())
        co_return false;
    const qint64 memberID = session.user()->id;
    const bool stored = Preferences::shared().value(recommendationKey(memberID), false).toBool();
    try {
        QString path = QStringLiteral("api/recommendation_behavior.php");
        QString method = QStringLiteral("GET");
        auto asking = APIClient::shared().request<MacRecommendationPreferenceResponse>(std::move(path),
                                                                                       std::move(method));
        const MacRecommendationPreferenceResponse reply = co_await std::move(asking);
        // The reply is kept only while the same member is signed in; otherwise the value read
        // before the request is returned.
        if (reply.success && reply.enabled && session.userID() == memberID) {
            storeRecommendation(memberID, *reply.enabled);
            co_return *reply.enabled;
        }
    } catch (...) {
    }
    co_return stored;
}

QCoro::Task<void> saveRecommendationPreference(bool enabled) {
    MacSession& session = MacSession::shared();
    if (!session.user())
        throw APIError::unauthorized();
    const qint64 memberID = session.user()->id;
    FormFields fields{{QStringLiteral("action"), QStringLiteral("preference")},
                      {QStringLiteral("enabled"), enabled ? QStringLiteral("1") : QStringLiteral("0")},
                      {QStringLiteral("expected_user_id"), QString::number(memberID)}};
    QString path = QStringLiteral("api/recommendation_behavior.php");
    auto saving = APIClient::shared().postForm<MacRecommendationPreferenceResponse>(
        std::move(path), QueryItems{}, std::move(fields));
    const MacRecommendationPreferenceResponse reply = co_await std::move(saving);
    if (!reply.success)
        throw APIError::server(localizedText(QStringLiteral("设置保存失败")));
    // The server has accepted the change by now, but if the member changed during the wait the
    // local copy is left alone and the caller gets an error.
    if (session.userID() != memberID)
        throw APIError::unauthorized();
    storeRecommendation(memberID, enabled);
}

} // namespace skyvane
