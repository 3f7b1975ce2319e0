#pragma once

#include <QObject>

namespace skyvane {

inline constexpr const char* kGalleryContentChangedNotification = "sv.galleryContentChanged";

// Process-wide announcements that no single owner could deliver (the system's notification centre).
class AppEvents : public QObject {
    Q_OBJECT
public:
    static AppEvents& shared();

Q_SIGNALS:
    // "sv.galleryContentChanged": photo content changed on the server (upload, review, deletion...).
    void galleryContentChanged();

private:
    AppEvents() = default;
};

} // namespace skyvane
