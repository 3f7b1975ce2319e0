/*
 * Builds the requests for registering, resetting or changing a password, managing login devices
 * and mail preferences, deleting the account and reading a profile. Every function is a coroutine
 * that makes one call on APIClient::shared() and returns the decoded answer. Nothing is kept
 * between calls: the multi-step flows are tied together by the flow string, which the caller
 * carries from step to step. Parameters are taken by value so that the coroutine owns them while
 * it is suspended. No exception is caught here, so a failure thrown by the client reaches whoever
 * awaits the task.
 */
#include "account/AccountEndpoints.h"

#include "account/MacMailPreference.h"
#include "account/SecurityRecords.h"
#include "model/ActionMessageResponse.h"
#include "model/MultipartFormBody.h"
#include "model/ProfileRecords.h"
#include "model/User.h"
#include "net/APIRequest.h"
#include "net/MacSession.h"

namespace skyvane {

namespace {

// toStdString() yields UTF-8, the encoding nlohmann needs to serialize a string. The address goes
// in as given, with no trimming or check.
nlohmann::ordered_json emailBody(const QString& email) {
    nlohmann::ordered_json body;
    body["email"] = email.toStdString();
    return body;
}

// The part shared by the deletion steps that follow authentication; verifyAccountDeletionCode adds
// the code to it.
nlohmann::ordered_json deletionFlowBody(const QString& flow) {
    nlohmann::ordered_json body;
    body["flow"] = flow.toStdString();
    return body;
}

// Listing and revoking use this one path and differ by method: GET lists, a form POST with an
// action revokes.
const char kLoginDevicesPath[] = "api/mobile/login_devices.php";
const char kMailPreferencesPath[] = "api/mail_preferences.php";

} // namespace

QCoro::Task<FlowTokenResponse> requestRegistrationCode(QString email, CancellationToken cancel) {
    QString path = QStringLiteral("api/mobile/register_send_code.php");
    nlohmann::ordered_json body = emailBody(email);
    auto requesting =
        APIClient::shared().postJSON<FlowTokenResponse>(std::move(path), std::move(body), cancel);
    co_return co_await std::move(requesting);
}

// Sends the whole registration as one multipart form, the flow and the mailed code included. The
// LoginResponse is only returned: no session is changed here, so applying it is left to the
// caller.
QCoro::Task<LoginResponse> submitRegistration(MacRegistrationFields fields, CancellationToken cancel) {
    // The device fields go in first because QMap::insert replaces the value of an existing key: on
    // a name clash the registration's own value wins.
    QMap<QString, QString> text = deviceRegistrationFields();
    text.insert(QStringLiteral("flow"), fields.flow);
    text.insert(QStringLiteral("username"), fields.username);
    // Always sent as 1, whatever the fields hold, so the member's agreement has to be obtained
    // before this call.
    text.insert(QStringLiteral("agree_all"), QStringLiteral("1"));
    text.insert(QStringLiteral("terms_revision"), QString::fromLatin1(kCurrentTermsRevision));
    text.insert(QStringLiteral("email"), fields.email);
    text.insert(QStringLiteral("password"), fields.password);
    text.insert(QStringLiteral("password_confirm"), fields.confirmation);
    text.insert(QStringLiteral("email_code"), fields.code);
    // The avatar bytes are labelled image/jpeg without being converted or inspected, so they must
    // already be JPEG.
    MultipartFormBody form =
        MultipartFormBody::build(text, QStringLiteral("avatar"), QStringLiteral("avatar.jpg"),
                                 QStringLiteral("image/jpeg"), fields.avatarJPEG);

    QString path = QStringLiteral("api/mobile/register.php");
    QString method = QStringLiteral("POST");
    // Only the data is moved out of the form; contentType is a separate member and still intact on
    // the next line. The two must come from the same form, because a multipart content type names
    // the boundary used in its body.
    std::optional<QByteArray> body = std::move(form.data);
    std::optional<QString> contentType = form.contentType;
    auto registering = APIClient::shared().request<LoginResponse>(
        std::move(path), std::move(method), QueryItems{}, std::move(body), std::move(contentType),
        ProgressFunction{}, cancel);
    co_return co_await std::move(registering);
}

QCoro::Task<FlowTokenResponse> requestPasswordCode(QString email, CancellationToken cancel) {
    QString path = QStringLiteral("api/mobile/forgot_password_send_code.php");
    nlohmann::ordered_json body = emailBody(email);
    auto requesting =
        APIClient::shared().postJSON<FlowTokenResponse>(std::move(path), std::move(body), cancel);
    co_return co_await std::move(requesting);
}

// The only password step that sends the code; submitNewPassword sends the flow without it.
QCoro::Task<ActionMessageResponse> verifyPasswordCode(QString flow, QString code, CancellationToken cancel) {
    QString path = QStringLiteral("api/mobile/forgot_password_verify.php");
    nlohmann::ordered_json body;
    body["flow"] = flow.toStdString();
    body["code"] = code.toStdString();
    auto checking =
        APIClient::shared().postJSON<ActionMessageResponse>(std::move(path), std::move(body), cancel);
    co_return co_await std::move(checking);
}

// Serves two cases, chosen by expectedUserID. With 7 it posts to change_password.php and adds
// expected_user_id "7"; with nullopt it posts to forgot_password_reset.php and leaves that key
// out. The optional's presence decides, not its value, so an id of 0 still selects the change.
QCoro::Task<LoginResponse> submitNewPassword(QString flow, QString password, QString confirmation,
                                             std::optional<qint64> expectedUserID, CancellationToken cancel) {
    nlohmann::ordered_json body;
    const QMap<QString, QString> device = deviceRegistrationFields();
    // Copied before the named keys, so that an assignment below overwrites a device field of the
    // same name.
    for (auto it = device.constBegin(); it != device.constEnd(); ++it)
        body[it.key().toStdString()] = it.value().toStdString();
    body["flow"] = flow.toStdString();
    body["password"] = password.toStdString();
    body["password_confirm"] = confirmation.toStdString();
    // Sent as a JSON string, "7" rather than 7. This test and the choice of path below must stay
    // in step, since both depend on the same optional.
    if (expectedUserID)
        body["expected_user_id"] = QString::number(*expectedUserID).toStdString();
    QString path = expectedUserID ? QStringLiteral("api/mobile/change_password.php")
                                  : QStringLiteral("api/mobile/forgot_password_reset.php");
    auto submitting = APIClient::shared().postJSON<LoginResponse>(std::move(path), std::move(body), cancel);
    co_return co_await std::move(submitting);
}

QCoro::Task<MacDevicesResponse> fetchLoginDevices(CancellationToken cancel) {
    QString path = QString::fromLatin1(kLoginDevicesPath);
    QString method = QStringLiteral("GET");
    auto listing = APIClient::shared().request<MacDevicesResponse>(std::move(path), std::move(method),
                                                                   QueryItems{}, std::nullopt, std::nullopt,
                                                                   ProgressFunction{}, cancel);
    co_return co_await std::move(listing);
}

// The expected user id travels with the device id, so the request states which account it was
// meant for even if the session has changed meanwhile.
QCoro::Task<MacRevokeResponse> revokeLoginDevice(QString deviceID, qint64 expectedUserID,
                                                 CancellationToken cancel) {
    FormFields fields;
    fields.insert(QStringLiteral("action"), QStringLiteral("revoke"));
    fields.insert(QStringLiteral("device_id"), deviceID);
    fields.insert(QStringLiteral("expected_user_id"), QString::number(expectedUserID));
    QString path = QString::fromLatin1(kLoginDevicesPath);
    auto revoking = APIClient::shared().postForm<MacRevokeResponse>(std::move(path), QueryItems{},
                                                                    std::move(fields), cancel);
    co_return co_await std::move(revoking);
}

QCoro::Task<AccountDeleteAuthResponse> authenticateAccountDeletion(MacDeleteAuthentication body,
                                                                   CancellationToken cancel) {
    QString path = QStringLiteral("api/mobile/account_delete_authenticate.php");
    // The conversion goes through the to_json of MacDeleteAuthentication, so the key names are set
    // there and not here.
    nlohmann::ordered_json json = body;
    auto checking =
        APIClient::shared().postJSON<AccountDeleteAuthResponse>(std::move(path), std::move(json), cancel);
    co_return co_await std::move(checking);
}

QCoro::Task<FlowTokenResponse> requestAccountDeletionCode(QString flow, CancellationToken cancel) {
    QString path = QStringLiteral("api/mobile/account_delete_send_code.php");
    nlohmann::ordered_json body = deletionFlowBody(flow);
    auto sending = APIClient::shared().postJSON<FlowTokenResponse>(std::move(path), std::move(body), cancel);
    co_return co_await std::move(sending);
}

QCoro::Task<ActionMessageResponse> verifyAccountDeletionCode(QString flow, QString code,
                                                             CancellationToken cancel) {
    QString path = QStringLiteral("api/mobile/account_delete_verify_code.php");
    nlohmann::ordered_json body = deletionFlowBody(flow);
    body["code"] = code.toStdString();
    auto checking =
        APIClient::shared().postJSON<ActionMessageResponse>(std::move(path), std::move(body), cancel);
    co_return co_await std::move(checking);
}

// The last deletion step carries the flow alone, with neither the code nor the authentication
// data, so those have to be sent under the same flow first.
QCoro::Task<ActionMessageResponse> confirmAccountDeletion(QString flow, CancellationToken cancel) {
    QString path = QStringLiteral("api/mobile/account_delete_confirm.php");
    nlohmann::ordered_json body = deletionFlowBody(flow);
    auto deleting =
        APIClient::shared().postJSON<ActionMessageResponse>(std::move(path), std::move(body), cancel);
    co_return co_await std::move(deleting);
}

QCoro::Task<MacMailPreference> fetchMailPreferences(CancellationToken cancel) {
    QString path = QString::fromLatin1(kMailPreferencesPath);
    QString method = QStringLiteral("GET");
    auto reading = APIClient::shared().request<MacMailPreference>(std::move(path), std::move(method),
                                                                  QueryItems{}, std::nullopt, std::nullopt,
                                                                  ProgressFunction{}, cancel);
    co_return co_await std::move(reading);
}

// Answers with the same type as fetchMailPreferences, so a caller can handle both results alike.
// The categories text is sent unchanged, also when enabled is false or the text is empty.
QCoro::Task<MacMailPreference> saveMailPreferences(bool enabled, QString categoriesText,
                                                   qint64 expectedUserID, CancellationToken cancel) {
    FormFields fields;
    // Form values are text, so the flag is written as 1 or 0.
    fields.insert(QStringLiteral("enabled"), enabled ? QStringLiteral("1") : QStringLiteral("0"));
    fields.insert(QStringLiteral("categories"), categoriesText);
    fields.insert(QStringLiteral("expected_user_id"), QString::number(expectedUserID));
    QString path = QString::fromLatin1(kMailPreferencesPath);
    auto saving = APIClient::shared().postForm<MacMailPreference>(std::move(path), QueryItems{},
                                                                  std::move(fields), cancel);
    co_return co_await std::move(saving);
}

QCoro::Task<UserProfileResponse> fetchUserProfile(qint64 userID, CancellationToken cancel) {
    QString path = QStringLiteral("api/mobile/user_profile.php");
    QString method = QStringLiteral("GET");
    // The id goes in the query, since this GET has no body.
    QueryItems query{{QStringLiteral("user_id"), QString::number(userID)}};
    auto fetching = APIClient::shared().request<UserProfileResponse>(
        std::move(path), std::move(method), std::move(query), std::nullopt, std::nullopt, ProgressFunction{},
        cancel);
    co_return co_await std::move(fetching);
}

} // namespace skyvane
