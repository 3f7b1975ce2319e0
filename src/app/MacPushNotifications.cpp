/*
 * Tracks the push permission, the device token and the last clicked destination, and registers the
 * token with the server for the signed-in member. Tokens, failures and clicks arrive as signals of
 * the push service. A new token or a session change leads to registerIfNeeded(), which lets one
 * registration run at a time; unregister() blocks new ones, waits for the running one and then
 * clears the server's and the local state. The coroutines check a guarded pointer after waiting,
 * because the object may be gone by then.
 */
#include "app/MacPushNotifications.h"

#include "app/DesktopPushService.h"
#include "model/JsonRead.h"
#include "net/APIRequest.h"
#include "net/Localization.h"
#include "net/MacActionResponse.h"
#include "net/MacSession.h"

#include <QJsonValue>
#include <QSet>

#include <nlohmann/json.hpp>
#include <qcoro/qcorosignal.h>

#include <cmath>

namespace skyvane {

namespace {

bool isPhotoCategory(const QString& category) {
    static const QSet<QString> photoCategories{
        QStringLiteral("photo_review"),  QStringLiteral("photo_appeal"), QStringLiteral("photo_featured"),
        QStringLiteral("photo_comment"), QStringLiteral("photo_like"),
    };
    return photoCategories.contains(category);
}

// A number (a fraction cut toward zero) or a decimal integer text.
std::optional<qint64> relatedID(const QJsonValue& value) {
    if (value.isDouble()) {
        // Whole numbers are taken as 64-bit integers without passing through a double, which would
        // round an id above 2^53 such as 9007199254740993.
        const QVariant number = value.toVariant();
        if (number.typeId() == QMetaType::LongLong)
            return number.toLongLong();
        const double real = std::trunc(value.toDouble());
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!std::isfinite(real) || real < -9223372036854775808.0 || real >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<qint64>(real);
    }
    if (value.isString())
        return json::parseIntegerText(value.toString().toStdString());
    return std::nullopt;
}

} // namespace

MacPushNotifications& MacPushNotifications::shared() {
    // Never deleted, so its destructor does not run while the process is shutting down.
    static auto* instance = new MacPushNotifications();
    return *instance;
}

MacPushNotifications::MacPushNotifications(PushService* service, QObject* parent) : QObject(parent) {
    setService(service ? service : new DesktopPushService(this));
}

void MacPushNotifications::setService(PushService* service) {
    // Without this the replaced service would go on delivering tokens and clicks here. The old
    // service is disconnected but not deleted.
    if (service_)
        disconnect(service_, nullptr, this, nullptr);
    service_ = service;
    if (!service_)
        return;
    connect(service_, &PushService::registered, this,
            &MacPushNotifications::didRegisterForRemoteNotifications);
    connect(service_, &PushService::registrationFailed, this,
            &MacPushNotifications::didFailToRegisterForRemoteNotifications);
    connect(service_, &PushService::notificationClicked, this,
            &MacPushNotifications::didReceiveNotificationResponse);
}

void MacPushNotifications::setAuthorization(PushService::Authorization value) {
    // Like the three setters below, this one signals real changes only.
    if (authorization_ == value)
        return;
    authorization_ = value;
    Q_EMIT authorizationChanged();
}

void MacPushNotifications::setRequesting(bool value) {
    if (requesting_ == value)
        return;
    requesting_ = value;
    Q_EMIT requestingChanged();
}

void MacPushNotifications::setMessage(std::optional<QString> value) {
    if (message_ == value)
        return;
    message_ = std::move(value);
    Q_EMIT messageChanged();
}

void MacPushNotifications::setDestination(std::optional<MacPushDestination> value) {
    // A second click on the same photo while the first still waits gives no signal. Once the
    // destination has been emptied, the same photo counts as a change again.
    if (destination_ == value)
        return;
    destination_ = std::move(value);
    Q_EMIT destinationChanged();
}

// Any other setting gives none, and runRegistration() then ends without contacting the server.
std::optional<QString> MacPushNotifications::serverEnvironment() {
    const QString setting = qEnvironmentVariable(kEnvironmentSetting);
    if (setting == QLatin1String("development"))
        return QStringLiteral("sandbox");
    if (setting == QLatin1String("production"))
        return QStringLiteral("production");
    return std::nullopt;
}

// Needs both a photo category and a positive id: "photo_like" with 42 gives 42, while the same
// category with 0, or another category with 42, gives none.
std::optional<qint64> MacPushNotifications::photoIDForPayload(const QJsonObject& userInfo) {
    const QJsonValue category = userInfo.value(QStringLiteral("sv_category"));
    const QString categoryText = category.isString() ? category.toString() : QString();
    const std::optional<qint64> related = relatedID(userInfo.value(QStringLiteral("sv_related_id")));
    if (isPhotoCategory(categoryText) && related && *related >= 1)
        return related;
    return std::nullopt;
}

void MacPushNotifications::didRegisterForRemoteNotifications(const QByteArray& deviceToken) {
    deviceToken_ = hexByteStrings(deviceToken).join(QString());
    registerIfNeeded();
}

void MacPushNotifications::didFailToRegisterForRemoteNotifications(const QString& description) {
    setMessage(description);
}

void MacPushNotifications::didReceiveNotificationResponse(const QJsonObject& userInfo) {
    // A click sets a destination even when no photo id is found; one without an id leads to the
    // notifications window.
    MacPushDestination destination;
    destination.photoID = photoIDForPayload(userInfo);
    setDestination(destination);
}

QCoro::Task<void> MacPushNotifications::refreshAuthorization() {
    if (!service_)
        co_return;
    QPointer<MacPushNotifications> self(this);
    auto reading = service_->authorizationStatus();
    const PushService::Authorization status = co_await std::move(reading);
    if (self)
        self->setAuthorization(status);
}

QCoro::Task<void> MacPushNotifications::sessionChanged() {
    QPointer<MacPushNotifications> self(this);
    auto refreshing = refreshAuthorization();
    co_await std::move(refreshing);
    if (!self)
        co_return;
    // Read after the wait, so that a sign-out in the meantime is seen.
    if (!MacSession::shared().signedIn()) {
        // The token stays: the next member registers it again.
        registeredOwner_.reset();
        co_return;
    }
    // Lifts the block that unregister() or resetLocally() has set; without it no registration
    // would start for the next member.
    suspended_ = false;
    if (authorization_ != PushService::Authorization::Authorized &&
        authorization_ != PushService::Authorization::Provisional)
        co_return;
    // A token the service reports comes in through didRegisterForRemoteNotifications(). The call
    // after this one covers a token that is already held.
    if (service_)
        service_->registerForRemoteNotifications();
    registerIfNeeded();
}

void MacPushNotifications::registerIfNeeded() {
    if (suspended_ || registering_)
        return;
    const std::optional<qint64> member = MacSession::shared().userID();
    if (!member || !deviceToken_ || deviceToken_->isEmpty())
        return;
    // Both parts must match. The same token is sent again when member 8 follows member 7, and a
    // new token is sent again for the same member.
    if (registeredOwner_ == member && registeredToken_ == deviceToken_)
        return;
    // Must be set before the call: the coroutine runs at once up to its first wait, and without a
    // server environment it finishes there and clears the flag. Set afterwards, the flag would
    // stay true and block every later registration. Dropping the returned task does not stop the
    // coroutine.
    registering_ = true;
    auto registration = runRegistration(QPointer<MacPushNotifications>(this), *deviceToken_, *member);
    Q_UNUSED(registration);
}

QCoro::Task<void> MacPushNotifications::runRegistration(QPointer<MacPushNotifications> self, QString token,
                                                        qint64 member) {
    const QMap<QString, QString> fields = deviceRegistrationFields();
    const std::optional<QString> environment = serverEnvironment();
    if (environment) {
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["device_token"] = token.toStdString();
        body["environment"] = environment->toStdString();
        body["device_id"] = fields.value(QStringLiteral("device_id")).toStdString();
        body["device_name"] =
            fields.value(QStringLiteral("device_name"), QStringLiteral("Mac")).toStdString();
        QString path = QString::fromLatin1(kRegisterPath);
        std::optional<MacActionResponse> reply;
        // Kept for later instead of being reported in the catch block, so that the checks of
        // object and member below apply to failures as well as replies.
        std::exception_ptr failure;
        try {
            auto sending = APIClient::shared().postJSON<MacActionResponse>(std::move(path), std::move(body));
            reply = co_await std::move(sending);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        // What comes back for a member who is no longer signed in is dropped.
        if (MacSession::shared().userID() == member) {
            if (failure) {
                self->setMessage(describeError(failure));
            } else if (reply->success) {
                self->registeredOwner_ = member;
                self->registeredToken_ = token;
            } else {
                self->setMessage(reply->message ? *reply->message
                                                : localizedText(QStringLiteral("保存失败")));
            }
        }
    }
    if (!self)
        co_return;
    // Reached with or without a request, and also when the reply was dropped. The flag falls
    // before the signal, so whoever waits for the signal finds no registration running.
    self->registering_ = false;
    Q_EMIT self->registrationFinished();
}

QCoro::Task<void> MacPushNotifications::requestPermission() {
    // A second request while one is running does nothing, so requesting_ is cleared only by the
    // call that set it.
    if (requesting_ || !MacSession::shared().signedIn() || !service_)
        co_return;
    QPointer<MacPushNotifications> self(this);
    setRequesting(true);
    setMessage(std::nullopt);
    try {
        auto asking = service_->requestAuthorization();
        const bool granted = co_await std::move(asking);
        if (!self)
            co_return;
        // The answer is just yes or no; the exact authorization is read from the service again
        // before remote notifications are asked for.
        auto refreshing = refreshAuthorization();
        co_await std::move(refreshing);
        if (!self)
            co_return;
        if (granted && service_)
            service_->registerForRemoteNotifications();
    } catch (...) {
        if (self)
            self->setMessage(describeError(std::current_exception()));
    }
    if (self)
        self->setRequesting(false);
}

QCoro::Task<void> MacPushNotifications::unregister() {
    QPointer<MacPushNotifications> self(this);
    // Set before the first wait, so that no token arriving meanwhile can start a new registration.
    suspended_ = true;
    if (registering_) {
        // The running registration's outcome lands first, so it cannot outlive the sign-out.
        auto finishing = qCoro(this, &MacPushNotifications::registrationFinished);
        co_await std::move(finishing);
        if (!self)
            co_return;
    }
    if (deviceToken_) {
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["device_token"] = deviceToken_->toStdString();
        QString path = QString::fromLatin1(kUnregisterPath);
        try {
            auto sending = APIClient::shared().postJSON<MacActionResponse>(std::move(path), std::move(body));
            co_await std::move(sending);
        } catch (...) {
            // The server forgets stale tokens itself; the local clean-up goes on.
        }
        if (!self)
            co_return;
    }
    // Forgotten whatever the server answered. Otherwise the same member signing in again with the
    // same token would look registered, and registerIfNeeded() would skip the request.
    registeredOwner_.reset();
    registeredToken_.reset();
    setDestination(std::nullopt);
    if (service_) {
        service_->unregisterForRemoteNotifications();
        // A failure to clear the badge must not keep the delivered notifications from being
        // removed.
        try {
            auto clearing = service_->setBadgeCount(0);
            co_await std::move(clearing);
        } catch (...) {
        }
        if (!self)
            co_return;
        if (service_)
            service_->removeAllDeliveredNotifications();
    }
}

// The local part of unregister(), without a server request or a wait, so it is done when it
// returns. The device token is kept and the badge count is left alone.
void MacPushNotifications::resetLocally() {
    suspended_ = true;
    registeredOwner_.reset();
    registeredToken_.reset();
    setDestination(std::nullopt);
    if (service_) {
        service_->unregisterForRemoteNotifications();
        service_->removeAllDeliveredNotifications();
    }
}

} // namespace skyvane
