#pragma once

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace skyvane {

// Where a photo is saved: asked of the member with the proposed file name; none when they cancel.
using SaveLocationChooser = std::function<std::optional<QString>(const QString& proposedName)>;
// Replaces the save dialog (tests); an empty chooser brings the dialog back.
void setSaveLocationChooser(SaveLocationChooser chooser);
// A free-standing save dialog in the member's downloads folder that filters for image files.
std::optional<QString> chooseSaveLocation(const QString& proposedName);

// The last path component of the source, cut down to a bare file name: no "/" or "\", no control
// or direction characters, no leading blanks or dots, at most 255 bytes cut between characters
// before the extension. "<photo id>.jpg" when nothing is left.
QString proposedDownloadFileName(const QUrl& source, qint64 photoID);

// The request for a photo's full-size file, outside the request routine: no client headers, no
// cache, and the bearer token only to the API's own origin. A request with the token follows only
// same-origin redirects; one without it follows redirects that stay on https.
QNetworkRequest photoDownloadRequest(const QUrl& source, const std::optional<QString>& token);
// Whether the download of `request` may follow a redirect to `target`.
bool photoDownloadRedirectAllowed(const QNetworkRequest& request, const QUrl& target);

} // namespace skyvane
