#pragma once

#include "model/PhotoDetail.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <optional>

namespace skyvane {

// The photos on screen, per view, for the system intents ("this photo"): an intent left without
// a photo takes the one of the photo window in front. Main thread only.
class SVSiriPhotoContext {
public:
    // The record `view` shows, or none while it loads or after a failure. A view that goes away,
    // or whose window is closed, leaves the record.
    static void setPhoto(QObject* view, std::optional<PhotoDetail> photo);
    static std::optional<PhotoDetail> photo(const QObject* view);
    // The record of the view whose window came to the front last (or, before any did, the view
    // that set its record last) and still shows it.
    static std::optional<PhotoDetail> latest();
};

} // namespace skyvane
