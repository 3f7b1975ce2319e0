/*
 * Keeps a short, most-recent-first list of photo ids for each member in the preferences, as JSON
 * text. Recording reads the stored list back, rebuilds it with the new id in front and writes it
 * out whole, so a value that reads as empty is replaced by a one-photo list.
 */
#include "browse/RecentlyViewedPhotos.h"

#include "net/Preferences.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace skyvane {

namespace {

constexpr qsizetype kRecentlyViewedLimit = 3;

} // namespace

QString recentlyViewedPhotosKey(std::optional<qint64> userID) {
    return QStringLiteral("sv.mac.recent.") + (userID ? QString::number(*userID) : QStringLiteral("guest"));
}

// Stored as JSON array text: the settings file keeps no distinction between a number and a text,
// and a list holding anything but integers must read as empty.
QList<qint64> recentlyViewedPhotoIDs(std::optional<qint64> userID) {
    const QVariant stored = Preferences::shared().value(recentlyViewedPhotosKey(userID));
    if (stored.typeId() != QMetaType::QString)
        return {};
    const QByteArray text = stored.toString().toUtf8();
    // With exceptions turned off, malformed text gives a discarded value; that is not an array, so
    // it ends in the empty return below.
    const nlohmann::json document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!document.is_array())
        return {};
    QList<qint64> ids;
    for (const nlohmann::json& element : document) {
        if (element.is_number_unsigned()) {
            // Non-negative JSON integers parse as unsigned, so 9223372036854775808 can arrive
            // here. It empties the whole list instead of wrapping to a negative id.
            if (element.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
                return {};
            ids.append(qint64(element.get<quint64>()));
        } else if (element.is_number_integer()) {
            ids.append(element.get<qint64>());
        } else {
            return {};
        }
    }
    return ids;
}

void recordRecentlyViewedPhoto(qint64 photoID, std::optional<qint64> userID) {
    QList<qint64> ids{photoID};
    for (qint64 id : recentlyViewedPhotoIDs(userID)) {
        // With 5, 7, 9 stored, recording 7 gives 7, 5, 9 and recording 4 gives 4, 5, 7.
        if (id != photoID && ids.size() < kRecentlyViewedLimit)
            ids.append(id);
    }
    nlohmann::json array = nlohmann::json::array();
    for (qint64 id : ids)
        array.push_back(id);
    Preferences::shared().setValue(recentlyViewedPhotosKey(userID), QString::fromStdString(array.dump()));
}

} // namespace skyvane
