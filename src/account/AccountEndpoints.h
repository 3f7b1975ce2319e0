#pragma once

#include "net/CancellationToken.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

struct AccountDeleteAuthResponse;
struct ActionMessageResponse;
struct FlowTokenResponse;
struct LoginResponse;
struct MacDeleteAuthentication;
struct MacDevicesResponse;
struct MacMailPreference;
struct MacRevokeResponse;
struct UserProfileResponse;

// What the registration request carries besides this installation's two device fields. Texts are
// sent exactly as given: the caller decides what is trimmed.
struct MacRegistrationFields {
    QString username;
    QString email;
    QString password;
    QString confirmation;
    QString code;
    QString flow;
    QByteArray avatarJPEG;
};

// The e-mail verification requests of registration and of the password reset and change. Each
// sends one request through the shared APIClient and hands the reply back whole, "success" false
// included; the request routine's errors pass through.

// POST {"email"} to "api/mobile/register_send_code.php".
QCoro::Task<FlowTokenResponse> requestRegistrationCode(QString email, CancellationToken cancel = {});
// The multipart registration to "api/mobile/register.php": the text fields sorted by name, the
// avatar part ("avatar.jpg", image/jpeg) last. It records agreement to the current terms revision.
QCoro::Task<LoginResponse> submitRegistration(MacRegistrationFields fields, CancellationToken cancel = {});

// POST {"email"} to "api/mobile/forgot_password_send_code.php".
QCoro::Task<FlowTokenResponse> requestPasswordCode(QString email, CancellationToken cancel = {});
// POST {"flow", "code"} to "api/mobile/forgot_password_verify.php".
QCoro::Task<ActionMessageResponse> verifyPasswordCode(QString flow, QString code,
                                                      CancellationToken cancel = {});
// POST the device fields, "flow", "password" and "password_confirm" to
// "api/mobile/forgot_password_reset.php"; with an expected member to "api/mobile/change_password.php",
// adding "expected_user_id".
QCoro::Task<LoginResponse> submitNewPassword(QString flow, QString password, QString confirmation,
                                             std::optional<qint64> expectedUserID,
                                             CancellationToken cancel = {});

// The member's signed-in devices: GET "api/mobile/login_devices.php".
QCoro::Task<MacDevicesResponse> fetchLoginDevices(CancellationToken cancel = {});
// Signs one device out: the form "action" = "revoke", "device_id", "expected_user_id" posted to
// the same path.
QCoro::Task<MacRevokeResponse> revokeLoginDevice(QString deviceID, qint64 expectedUserID,
                                                 CancellationToken cancel = {});

// The account deletion flow, four JSON POSTs that hand their replies back whole.
// The identity check to "api/mobile/account_delete_authenticate.php".
QCoro::Task<AccountDeleteAuthResponse> authenticateAccountDeletion(MacDeleteAuthentication body,
                                                                   CancellationToken cancel = {});
// {"flow"} to "api/mobile/account_delete_send_code.php".
QCoro::Task<FlowTokenResponse> requestAccountDeletionCode(QString flow, CancellationToken cancel = {});
// {"flow", "code"} to "api/mobile/account_delete_verify_code.php".
QCoro::Task<ActionMessageResponse> verifyAccountDeletionCode(QString flow, QString code,
                                                             CancellationToken cancel = {});
// {"flow"} to "api/mobile/account_delete_confirm.php": the account is gone once this says yes.
QCoro::Task<ActionMessageResponse> confirmAccountDeletion(QString flow, CancellationToken cancel = {});

// The e-mail notification choices: GET "api/mail_preferences.php".
QCoro::Task<MacMailPreference> fetchMailPreferences(CancellationToken cancel = {});
// Stores them: the form "enabled" ("1" or "0"), "categories" (one compact JSON object) and
// "expected_user_id" posted to the same path. The reply is handed back whole, "success" false
// included.
QCoro::Task<MacMailPreference> saveMailPreferences(bool enabled, QString categoriesText,
                                                   qint64 expectedUserID, CancellationToken cancel = {});

// A member's public profile: GET "api/mobile/user_profile.php" with "user_id". The reply is handed
// back whole; the caller judges "success" and whose profile it is.
QCoro::Task<UserProfileResponse> fetchUserProfile(qint64 userID, CancellationToken cancel = {});

} // namespace skyvane
