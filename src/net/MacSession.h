#pragma once

#include "model/User.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

class PushRegistration;

inline constexpr const char* kCurrentTermsRevision = "20261023";

// The one signed-in session of the process: the member, whether the stored sign-in is still
// being restored, whether a sign-in runs, and the last sign-in error. Main thread only.
class MacSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool restoring READ restoring NOTIFY restoringChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY userChanged)

public:
    static MacSession& shared();

    const std::optional<User>& user() const { return user_; }
    std::optional<qint64> userID() const { return user_ ? std::optional<qint64>(user_->id) : std::nullopt; }
    bool signedIn() const { return user_.has_value(); }
    bool restoring() const { return restoring_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    // Set by the application entry when it starts the one launch-time restore.
    bool bootstrapped() const { return bootstrapped_; }
    void setBootstrapped(bool value) { bootstrapped_ = value; }

    // Loads the stored token and asks the server for the member it belongs to.
    QCoro::Task<void> restore();
    // Signs in; failures land in error(). A second call while one runs does nothing.
    QCoro::Task<void> login(QString account, QString password);
    // Takes a sign-in reply that another flow received (registration, password reset or change).
    // With an expected member id, only that member, already signed in, may be signed in again.
    // Throws APIError.
    void applyLogin(const LoginResponse& reply, std::optional<qint64> expectedUserID);
    QCoro::Task<void> logout();
    // Ends the session locally: push state, token and member are forgotten, images emptied.
    void expire();

    bool needsTermsConsent() const;
    // Throws APIError or the request's failure.
    QCoro::Task<void> acceptTerms();
    // Throws APIError or the request's failure.
    QCoro::Task<void> saveProfile(QString bio, QString city);

    // The push model, when the application has one; none until then.
    void setPushRegistration(PushRegistration* push) { push_ = push; }

Q_SIGNALS:
    void userChanged();
    void restoringChanged();
    void busyChanged();
    void errorChanged();
    void expired();
    // The signed-in member's token could not be kept in the desktop's secret store: the text to
    // show them, in the shared alert of the window in front (the sign-in form is gone by then).
    void notice(const QString& text);

private:
    MacSession() = default;
    void setUser(std::optional<User> user);
    void setRestoring(bool value);
    void setBusy(bool value);
    void setError(std::optional<QString> error);

    std::optional<User> user_;
    bool restoring_ = true;
    bool busy_ = false;
    std::optional<QString> error_;
    bool bootstrapped_ = false;
    PushRegistration* push_ = nullptr;
};

// The identifier of this installation ("sv.mac.installation"), made once and then kept.
QString installationIdentifier();
// The computer's name as people see it, "Mac" when there is none.
QString deviceName();
// {"device_id": installation identifier, "device_name": device name}
QMap<QString, QString> deviceRegistrationFields();

// The member's preference for personalised recommendations, kept per member.
QCoro::Task<bool> loadRecommendationPreference();
// Throws APIError or the request's failure.
QCoro::Task<void> saveRecommendationPreference(bool enabled);

} // namespace skyvane
