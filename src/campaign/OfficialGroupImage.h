#pragma once

// The official group's QR image as the server serves it: fetched without the sign-in token on a
// plain session of our own, and saved byte for byte where the member chooses.

#include "net/CancellationToken.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace skyvane {

class DecodeDrop;

// A reply above this is refused: twice the largest image an administrator can upload, so a
// hostile server cannot fill the memory.
inline constexpr qint64 kOfficialGroupMaxDownloadBytes = 16LL * 1024 * 1024;

// The image's bytes, unchanged. A status other than 200, a reply above the cap or bytes that are
// no image throw APIError::server("图片加载失败", localised); transport failures throw
// TransportError; a cancellation CancelledError. Main thread only; the bytes are read on the
// session's own thread, and checked in the decode queue, dropped with `drop`.
QCoro::Task<QByteArray> downloadOfficialGroupImage(QUrl url, CancellationToken cancel = {},
                                                   std::shared_ptr<DecodeDrop> drop = {});
// The session the downloads run on, on a thread of its own: for the tests.
QNetworkAccessManager* officialGroupImageSession();

// Where the QR image is saved: asked of the member with the proposed name; none when they cancel.
using OfficialGroupSaveChooser = std::function<std::optional<QString>(const QString& proposedName)>;
// Replaces the save dialog (tests); an empty chooser brings the dialog back.
void setOfficialGroupSaveChooser(OfficialGroupSaveChooser chooser);
// A free-standing save dialog that allows PNG files only and proposes `proposedName`.
std::optional<QString> chooseOfficialGroupSaveLocation(const QString& proposedName);

// Writes the bytes to `path` atomically: the old file or the whole new one, never a part. None on
// success, else the failure's description in the interface language.
std::optional<QString> writeOfficialGroupImage(const QString& path, const QByteArray& bytes);

} // namespace skyvane
