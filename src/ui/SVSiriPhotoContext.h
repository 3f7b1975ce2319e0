#pragma once

#include "model/PhotoDetail.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <optional>

namespace skyvane {

// The photos on screen, per view, for the system intents ("this photo"). Linux has no voice
// assistant to tell; the record is kept for the intents' own use. Main thread only.
class SVSiriPhotoContext {
public:
    // The record `view` shows, or none while it loads or after a failure. A view that goes away
    // leaves the record.
    static void setPhoto(QObject* view, std::optional<PhotoDetail> photo);
    static std::optional<PhotoDetail> photo(const QObject* view);
    // The record of the most recent view that set one and still shows it.
    static std::optional<PhotoDetail> latest();
};

} // namespace skyvane
