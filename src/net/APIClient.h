#pragma once

#include "net/CancellationToken.h"
#include "net/Errors.h"
#include "net/SVAuthTokenStore.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace skyvane {

class CredentialBackend;
class KeychainStore;

// Records of the feature endpoints (model/).
template <class T> struct APIResponse;
struct User;
struct ActionMessageResponse;
struct SharedProfilePrivacy;
struct UpdateProfileResponse;
struct AvatarUpload;
struct AvatarFramesListResponse;
struct SiteAnnouncementResponse;
struct CommentsListResponse;
struct CommunityStatsResponse;
struct LeaderboardResponse;
struct MyPhotosResponse;
struct UploadFormData;
struct PushPreferences;

// Where the service lives; the base address can be overridden with SKYVANE_API_BASE.
inline constexpr const char* kServiceHostName = "www.skyvane.example";
inline constexpr const char* kServiceDomain = "skyvane.example";
inline constexpr const char* kServiceServerAddress = "192.0.2.80";

QUrl apiBaseURL();
// An API path ("api/gallery.php") or a server-given image path as an absolute address under the
// base, upgraded to https for the service's own hosts.
QUrl apiURL(const QString& path);
QUrl upgradeProductURLToHTTPS(const QUrl& url);
std::optional<QString> apiHostHeader();
QString appVersionString();
// Whether the bearer token may travel to this address: https on the API's own host and port.
bool isAPIOrigin(const QUrl& url);

using QueryItem = std::pair<QString, std::optional<QString>>;
using QueryItems = QList<QueryItem>;
using FormFields = QMap<QString, QString>;
using ProgressFunction = std::function<void(double fraction)>;

// Appends the text's UTF-8 bytes.
void appendString(QByteArray& buffer, const QString& text);

// Reports a transfer's progress on the main thread, as a fraction from 0 to 1; nothing while the
// expected total is unknown (below 1 byte).
class MacTransferProgress {
public:
    explicit MacTransferProgress(ProgressFunction report) : report_(std::move(report)) {}
    void bodyDataSent(qint64 bytesSent, qint64 totalBytesSent, qint64 totalBytesExpected) const;
    void didWriteData(qint64 bytesWritten, qint64 totalBytesWritten, qint64 totalBytesExpected) const;

private:
    ProgressFunction report_;
};

// The one client of the web API: every request goes through request(), postJSON() or postForm().
// Lives on the main thread.
class APIClient : public QObject {
    Q_OBJECT
public:
    static APIClient& shared();
    // Chooses the secret store of the shared client's token; call before the first shared().
    // The desktop's Secret Service is used when nothing was chosen.
    static void setSharedCredentialBackend(std::shared_ptr<CredentialBackend> backend);

    explicit APIClient(std::shared_ptr<CredentialBackend> backend, QObject* parent = nullptr);
    ~APIClient() override;

    // Sends one request and reads the reply as T (a record with from_json). Throws APIError,
    // TransportError or CancelledError. Defined in net/APIRequest.h.
    template <class T>
    QCoro::Task<T> request(QString path, QString method, QueryItems query = {},
                           std::optional<QByteArray> body = {}, std::optional<QString> contentType = {},
                           ProgressFunction progress = {}, CancellationToken cancel = {});
    template <class T>
    QCoro::Task<T> postJSON(QString path, nlohmann::ordered_json body, CancellationToken cancel = {});
    template <class T>
    QCoro::Task<T> postForm(QString path, QueryItems query, FormFields fields, CancellationToken cancel = {});

    // How long a transfer may go without progress before it ends as timed out (60 s).
    void setTransferTimeout(int milliseconds);

    // The sign-in token (none until loaded or set).
    std::optional<QString> token();
    void setToken(std::optional<QString> token);
    // Loads the stored token once per process; a second caller joins the load in flight.
    QCoro::Task<void> loadCredentials();

    // The form encoding of postForm: fields sorted by name, "+" sent as "%2B".
    static QByteArray encodeForm(const FormFields& fields);
    // Percent-encodes a query name or value: everything but unreserved characters and the
    // delimiters that cannot split a pair. "+" is escaped too, so the server never reads a blank.
    static QString encodeQueryComponent(const QString& text);

    // Feature endpoints
    // Defined in model/FeatureEndpoints.cpp. Each sends one request and hands back the reply
    // whole, "success" false included; the four privacy and push-preference calls return only
    // their payload and throw APIError::server when the reply carries none. Errors of the request
    // routine pass through unchanged.
    QCoro::Task<APIResponse<User>> uploadProfileBackground(QByteArray imageData,
                                                           CancellationToken cancel = {});
    QCoro::Task<SharedProfilePrivacy> fetchProfilePrivacy(CancellationToken cancel = {});
    QCoro::Task<SharedProfilePrivacy> saveProfilePrivacy(SharedProfilePrivacy privacy,
                                                         CancellationToken cancel = {});
    // Without an avatar a form body with "username"; with one a multipart body.
    QCoro::Task<UpdateProfileResponse> updateProfile(QString username, std::optional<AvatarUpload> avatar,
                                                     CancellationToken cancel = {});
    QCoro::Task<AvatarFramesListResponse> fetchAvatarFrames(CancellationToken cancel = {});
    QCoro::Task<ActionMessageResponse> setAvatarFrame(qint64 frameID, CancellationToken cancel = {});
    QCoro::Task<ActionMessageResponse> removeAvatarFrame(CancellationToken cancel = {});
    QCoro::Task<SiteAnnouncementResponse> fetchAnnouncement(CancellationToken cancel = {});
    QCoro::Task<CommentsListResponse> fetchComments(qint64 photoID, CancellationToken cancel = {});
    QCoro::Task<ActionMessageResponse> addComment(qint64 photoID, QString content,
                                                  std::optional<qint64> parentID,
                                                  CancellationToken cancel = {});
    QCoro::Task<CommunityStatsResponse> fetchCommunityStats(QString scope, CancellationToken cancel = {});
    QCoro::Task<LeaderboardResponse> fetchLeaderboard(CancellationToken cancel = {});
    QCoro::Task<MyPhotosResponse> fetchMyPhotos(QString type, CancellationToken cancel = {});
    QCoro::Task<ActionMessageResponse> deletePendingPhoto(qint64 photoID, CancellationToken cancel = {});
    QCoro::Task<ActionMessageResponse> deleteOwnPhoto(qint64 photoID, CancellationToken cancel = {});
    QCoro::Task<ActionMessageResponse> submitAppeal(qint64 photoID, QString reason,
                                                    CancellationToken cancel = {});
    QCoro::Task<ActionMessageResponse> reuploadPhoto(qint64 photoID, QByteArray imageData, QString fileName,
                                                     UploadFormData form, int previewWidth, int previewHeight,
                                                     QString mimeType, CancellationToken cancel = {});
    QCoro::Task<PushPreferences> fetchPushPreferences(CancellationToken cancel = {});
    QCoro::Task<PushPreferences> savePushPreferences(PushPreferences preferences,
                                                     CancellationToken cancel = {});
    // End of feature endpoints.

Q_SIGNALS:
    // The Secret Service did not take the token; it lives in memory until the process ends.
    void tokenPersistFailed();

private:
    struct RequestSpec {
        QString path;
        QString method;
        QueryItems query;
        std::optional<QByteArray> body;
        std::optional<QString> contentType;
        ProgressFunction progress;
        CancellationToken cancel;
    };
    // Sends the request and returns the body of a 2xx reply without its byte-order mark; every
    // other outcome is thrown.
    QCoro::Task<QByteArray> send(RequestSpec spec);
    // The error for a 2xx body that is not the expected record.
    static APIError undecodableReplyError(const QByteArray& bytes);
    static void notifyGalleryContentChanged(const QString& path, const QByteArray& bytes);
    void persistToken(const std::optional<QString>& token);

    QNetworkAccessManager* network_;
    std::unique_ptr<KeychainStore> keychain_;
    std::optional<SVAuthTokenStore> tokens_;
    bool credentialReadInFlight_ = false;
    int transferTimeoutMs_ = 60'000;

Q_SIGNALS:
    void credentialReadFinished(QPrivateSignal);
};

} // namespace skyvane
