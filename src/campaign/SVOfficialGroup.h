#pragma once

// The community's official chat group on "api/official_group.php": its record, the four calls on
// the endpoint, and the intake check that turns a picked image into the PNG an upload sends.

#include "model/MultipartFormBody.h"
#include "net/APIClient.h"
#include "net/CancellationToken.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

inline constexpr const char* kOfficialGroupPath = "api/official_group.php";
// The largest PNG an upload may carry (exactly this many bytes pass).
inline constexpr qint64 kOfficialGroupMaxPNGBytes = 8'388'608;
// The largest picture the intake accepts, read from its header before a pixel is decoded: the
// longer side, and the pixels in all. It is uploaded at that size, so the QR view must show it.
inline constexpr int kOfficialGroupMaxSide = 6000;
inline constexpr qint64 kOfficialGroupMaxPixels = 24'000'000;

// The current QR record. Read strictly: the server's texts are shown as sent, and "expired" is
// the server's verdict alone.
struct SVOfficialGroupInfo {
    QString imagePath; // "image_path": below the API base or absolute
    qint64 version = 0;
    QString uploadedAt;
    QString expiresAt;
    double expiresTimestamp = 0; // decoded, never used
    bool isExpired = false;

    QUrl imageURL() const;
    friend bool operator==(const SVOfficialGroupInfo&, const SVOfficialGroupInfo&) = default;
};

// Every reply of the endpoint.
struct SVGroupResponse {
    bool success = false;
    std::optional<QString> message;
    std::optional<SVOfficialGroupInfo> data;
    std::optional<bool> hidden;
    std::optional<qint64> viewerID; // "viewer_id"
};

void from_json(const nlohmann::json& json, SVOfficialGroupInfo& out);
void from_json(const nlohmann::json& json, SVGroupResponse& out);

// The record, or none while no code has been uploaded. Fails with the reply's message, else
// with "加载失败".
QCoro::Task<std::optional<SVOfficialGroupInfo>> fetchOfficialGroup(CancellationToken cancel = {});
// The server's hidden flag for `viewerID`; APIError::unauthorized when the reply does not
// confirm that member.
QCoro::Task<bool> fetchOfficialGroupHidden(qint64 viewerID, CancellationToken cancel = {});
// Asks the server never to offer the group to the member of the token (the body is action=hide).
// Succeeds only when the reply confirms `viewerID` and reports the entry hidden.
QCoro::Task<void> hideOfficialGroup(qint64 viewerID, CancellationToken cancel = {});
// Sends the prepared PNG with the version of the record last loaded; the record of the reply.
QCoro::Task<std::optional<SVOfficialGroupInfo>> uploadOfficialGroupQRCode(QByteArray png, qint64 version,
                                                                          CancellationToken cancel = {});
// The multipart body of that upload: the one text field "version", then the file part "qrcode".
MultipartFormBody officialGroupUploadBody(const QByteArray& png, qint64 version);

// The picked bytes as the PNG to upload, in this order: the pixel size read from the header
// before anything is decoded, a full decode, QR detection, PNG encoding at the same size. Throws
// APIError::server with one of five fixed texts, unlocalised (the caller shows them localised).
// Keeps no state; safe on any thread. The picked bytes are the member's own: they are decoded once,
// by a decoder that has never had a server's picture.
QByteArray prepareOfficialGroupQRCode(const QByteArray& imageBytes);
// The same with another cap on the PNG's length (tests of the cap's exact edge), and into `decoded`
// when it is not null, the picture the PNG was encoded from, so that a caller shows the PNG
// without decoding it again.
QByteArray prepareOfficialGroupQRCode(const QByteArray& imageBytes, qint64 maxPNGBytes,
                                      QImage* decoded = nullptr);
// Its halves before and after the decode, for a caller that queues the decode itself
// (queuePickedPicture at 0) and so holds no thread while it waits: the refusal from the header, and
// the rest from the decoded picture and the size its reader decoded.
void refuseOfficialGroupQRCodeHeader(const QByteArray& imageBytes);
QByteArray officialGroupQRCodeOfPicture(QImage image, QSize decodedSize, qint64 maxPNGBytes,
                                        QImage* decoded = nullptr);

// The intake's texts, for callers that decide before the check runs.
inline constexpr const char* kOfficialGroupInvalidImageText = "图片数据无效，无法保存";
inline constexpr const char* kOfficialGroupNoCodeText = "未检测到二维码，请重新选择";
// Without the QR detection module nothing can be said of the picture's code.
inline constexpr const char* kOfficialGroupCannotCheckText = "二维码检测不可用，无法检查此图片";
inline constexpr const char* kOfficialGroupImageFailedText = "图片加载失败";
inline constexpr const char* kOfficialGroupTooLargeText = "图片不能超过8MB";

} // namespace skyvane
