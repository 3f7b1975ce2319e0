#include "ui/SVSiriPhotoContext.h"

#include <QList>

namespace skyvane {

namespace {

struct SiriPhotoEntry {
    QPointer<QObject> view;
    PhotoDetail photo;
};

QList<SiriPhotoEntry>& siriPhotoEntries() {
    static QList<SiriPhotoEntry> entries;
    entries.removeIf([](const SiriPhotoEntry& entry) { return entry.view.isNull(); });
    return entries;
}

} // namespace

void SVSiriPhotoContext::setPhoto(QObject* view, std::optional<PhotoDetail> photo) {
    auto& entries = siriPhotoEntries();
    entries.removeIf([view](const SiriPhotoEntry& entry) { return entry.view == view; });
    if (view && photo)
        entries.append(SiriPhotoEntry{view, std::move(*photo)});
}

std::optional<PhotoDetail> SVSiriPhotoContext::photo(const QObject* view) {
    for (const SiriPhotoEntry& entry : siriPhotoEntries())
        if (entry.view == view)
            return entry.photo;
    return std::nullopt;
}

std::optional<PhotoDetail> SVSiriPhotoContext::latest() {
    const auto& entries = siriPhotoEntries();
    if (entries.isEmpty())
        return std::nullopt;
    return entries.last().photo;
}

} // namespace skyvane
