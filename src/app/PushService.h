#pragma once

#include "net/Errors.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace skyvane {

// The desktop's remote-notification service as the push model uses it: permission, device
// registration (the token arrives later by signal), delivered notifications and the badge, and
// the notifications the person clicks. Main thread only.
class PushService : public QObject {
    Q_OBJECT
public:
    enum class Authorization { NotDetermined, Denied, Authorized, Provisional, Ephemeral };
    Q_ENUM(Authorization)

    using QObject::QObject;

    virtual QCoro::Task<Authorization> authorizationStatus() = 0;
    // Asks the person for permission to alert, play sounds and badge. True when granted; throws
    // PushServiceError when the question cannot be asked.
    virtual QCoro::Task<bool> requestAuthorization() = 0;
    // Answers later with registered() or registrationFailed().
    virtual void registerForRemoteNotifications() = 0;
    virtual void unregisterForRemoteNotifications() = 0;
    // Throws PushServiceError on failure.
    virtual QCoro::Task<void> setBadgeCount(int count) = 0;
    virtual void removeAllDeliveredNotifications() = 0;
    // Opens the desktop's notification settings for this client, where a refusal is undone.
    virtual void openNotificationSettings() = 0;

Q_SIGNALS:
    void registered(const QByteArray& deviceToken);
    void registrationFailed(const QString& description);
    // The person clicked a notification; its payload as it came.
    void notificationClicked(const QJsonObject& userInfo);
};

// A failure the push service reports, with its own description.
class PushServiceError : public Error {
public:
    explicit PushServiceError(QString description) : description_(std::move(description)) {}
    QString description() const override { return description_; }

private:
    QString description_;
};

} // namespace skyvane
