#pragma once

// The small preview an intent's photo carries: fetched from the service's own hosts only, bounded
// in time and size, and re-encoded small.

#include "intents/SVSiriPhotoEntity.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace skyvane {

inline constexpr qint64 kSiriPreviewMaxBytes = 2'000'000;
inline constexpr int kSiriPreviewMaxPixels = 640;
inline constexpr int kSiriPreviewQuality = 80;
inline constexpr int kSiriPreviewRequestTimeoutMs = 3'000;
inline constexpr int kSiriPreviewDownloadTimeoutMs = 4'000;

// https, on the API's host, the service's domain or any host under it (exact comparison).
bool previewAddressAllowed(const QUrl& url);

// The picture decoded at most 640 pixels on its long side, turned upright, as JPEG of quality 80;
// none when it cannot be decoded or encoded. Safe on any bytes; it waits for its decode, so only on a
// thread of its own, never on the shared pool. encodePreviewJPEG() is its second half: the decoded
// picture as that JPEG.
std::optional<QByteArray> makePreviewJPEG(const QByteArray& bytes);
std::optional<QByteArray> encodePreviewJPEG(const QImage& image);

// The preview of an allowed address (previewAddressAllowed), downloaded, decoded and re-encoded off
// the window's thread: jpeg ends with the preview JPEG, or none on any failure; stop() ends the
// transfer if it still runs.
struct PreviewDownload {
    QFuture<std::optional<QByteArray>> jpeg;
    std::function<void()> stop;
};
PreviewDownload startPreviewDownload(const QUrl& url);

// The preview of a thumbnail address (absolute or relative to the API), its whole download bounded
// by kSiriPreviewDownloadTimeoutMs. Never throws: every failure gives none. Sends no cookie, no
// application header and no token.
QCoro::Task<std::optional<SVSiriPreviewFile>> downloadPreview(std::optional<QString> path);

} // namespace skyvane
