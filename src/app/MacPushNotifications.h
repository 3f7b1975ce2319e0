#pragma once

#include "app/PushService.h"
#include "net/PushRegistration.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

// A clicked notification not yet opened: a photo, or the notification list when there is none.
// Every click has its own id, so two clicks on the same photo are two destinations.
struct MacPushDestination {
    QUuid id = QUuid::createUuid();
    std::optional<qint64> photoID;

    friend bool operator==(const MacPushDestination&, const MacPushDestination&) = default;
};

// The push registration of this device for the signed-in member: the device token is registered
// with the server once per member and token, unregistered on sign-out and forgotten when the
// session ends; a clicked notification becomes the pending destination. It also plays the part of
// the application's notification delegate, taking the push service's events. Main thread only.
class MacPushNotifications : public QObject, public PushRegistration {
    Q_OBJECT
public:
    static constexpr const char* kRegisterPath = "api/mobile/push_register.php";
    static constexpr const char* kUnregisterPath = "api/mobile/push_unregister.php";
    // Where the build or the environment names the push environment ("development" or
    // "production"); without it nothing is registered.
    static constexpr const char* kEnvironmentSetting = "SVAPNsEnvironment";

    static MacPushNotifications& shared();

    // Without a service the desktop's own is used.
    explicit MacPushNotifications(PushService* service = nullptr, QObject* parent = nullptr);

    // Replaces the push service (tests hand in a fake); the caller keeps ownership of `service`.
    void setService(PushService* service);
    PushService* service() const { return service_; }

    PushService::Authorization authorization() const { return authorization_; }
    bool requesting() const { return requesting_; }
    const std::optional<QString>& message() const { return message_; }
    const std::optional<MacPushDestination>& destination() const { return destination_; }
    void clearDestination() { setDestination(std::nullopt); }

    const std::optional<QString>& deviceToken() const { return deviceToken_; }
    std::optional<qint64> registeredOwner() const { return registeredOwner_; }
    const std::optional<QString>& registeredToken() const { return registeredToken_; }
    bool suspended() const { return suspended_; }
    bool registering() const { return registering_; }

    // Re-synchronises with the session: run once at launch and whenever the signed-in member
    // changes.
    QCoro::Task<void> sessionChanged();
    QCoro::Task<void> refreshAuthorization();
    // Starts the server registration when it is due; returns at once.
    void registerIfNeeded();
    // Asks the person for permission, for a signed-in member; registers when granted.
    QCoro::Task<void> requestPermission();

    // PushRegistration: sign-out clean-up (awaited before the logout request) and the local reset
    // when the session ends.
    QCoro::Task<void> unregister() override;
    void resetLocally() override;

    // The delegate's part: events of the push service.
    void didRegisterForRemoteNotifications(const QByteArray& deviceToken);
    void didFailToRegisterForRemoteNotifications(const QString& description);
    void didReceiveNotificationResponse(const QJsonObject& userInfo);

    // The photo a clicked notification's payload opens; none opens the notification list.
    static std::optional<qint64> photoIDForPayload(const QJsonObject& userInfo);
    // "sandbox" or "production" from the environment setting; none when it names neither.
    static std::optional<QString> serverEnvironment();

Q_SIGNALS:
    void authorizationChanged();
    void requestingChanged();
    void messageChanged();
    void destinationChanged();
    void registrationFinished();

private:
    static QCoro::Task<void> runRegistration(QPointer<MacPushNotifications> self, QString token,
                                             qint64 member);
    void setAuthorization(PushService::Authorization value);
    void setRequesting(bool value);
    void setMessage(std::optional<QString> value);
    void setDestination(std::optional<MacPushDestination> value);

    QPointer<PushService> service_;
    PushService::Authorization authorization_ = PushService::Authorization::NotDetermined;
    bool requesting_ = false;
    std::optional<QString> message_;
    std::optional<MacPushDestination> destination_;
    std::optional<QString> deviceToken_;
    bool registering_ = false;
    std::optional<qint64> registeredOwner_;
    std::optional<QString> registeredToken_;
    bool suspended_ = false;
};

} // namespace skyvane
