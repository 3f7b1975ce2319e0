#pragma once

// The last three photos a member opened, most recent first, kept in the preferences per member
// and sent with the recommendation request.

#include <QList>
#include <QString>

#include <optional>

namespace skyvane {

// "sv.mac.recent." followed by the member's id, or "guest" without one.
QString recentlyViewedPhotosKey(std::optional<qint64> userID);
// The stored list; empty when nothing is stored or the value is not a JSON array of integers.
QList<qint64> recentlyViewedPhotoIDs(std::optional<qint64> userID);
// Puts the photo first, drops its older place and keeps three.
void recordRecentlyViewedPhoto(qint64 photoID, std::optional<qint64> userID);

} // namespace skyvane
