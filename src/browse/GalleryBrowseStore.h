#pragma once

// The gallery's browsing position kept per member on disk, so a member who comes back finds the
// gallery where they left it without reloading it.

#include "model/PhotoItem.h"
#include "net/CancellationToken.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <optional>

namespace skyvane {

// One checkpoint: the loaded photos, the filter, the search text as typed, the paging position and
// the photo in view. Stored as one JSON object; a file of another version, with a negative offset
// or with fewer rows consumed than photos held is unusable.
struct GalleryBrowseSnapshot {
    qint64 version = 1;
    QList<PhotoItem> photos;
    QString search;
    QStringList types; // raw photo-type values, sorted
    qint64 total = 0;
    qint64 offset = 0;
    bool hasMore = true;
    bool hasLoaded = false;
    std::optional<qint64> visiblePhotoID;

    bool isUsable() const;

    friend bool operator==(const GalleryBrowseSnapshot&, const GalleryBrowseSnapshot&) = default;
};

void from_json(const nlohmann::json& json, GalleryBrowseSnapshot& out);
void to_json(nlohmann::ordered_json& json, const GalleryBrowseSnapshot& snapshot);

// Keeps the newest checkpoint of each member in memory for half a second (on the shared clock), so
// a burst of changes costs one write, then writes it atomically on the process's one low-priority
// file worker. Reads and writes run on that worker one after the other, in the order they were
// handed over. Used on the main thread only. A checkpoint still waiting when the store goes away
// is not written.
class GalleryBrowseStore {
public:
    static constexpr qint64 kWriteDelayMs = 500;

    explicit GalleryBrowseStore(QString directory);
    ~GalleryBrowseStore();
    GalleryBrowseStore(const GalleryBrowseStore&) = delete;
    GalleryBrowseStore& operator=(const GalleryBrowseStore&) = delete;

    const QString& directory() const { return directory_; }
    // "v1-<id>.json", or "v1-guest.json" when signed out, inside the folder.
    QString fileURL(std::optional<qint64> userID) const;

    // The member's newest checkpoint: the one still waiting in memory, else the file's; none when
    // there is no usable file.
    QCoro::Task<std::optional<GalleryBrowseSnapshot>> read(std::optional<qint64> userID);
    // Records the member's newest checkpoint and restarts the delay. Another member's waiting
    // checkpoint is handed to the worker at once.
    void save(GalleryBrowseSnapshot snapshot, std::optional<qint64> userID);
    // Ends the delay and hands the waiting checkpoint, if any, to the worker.
    void flush();

    bool hasPendingWrite() const { return latest_.has_value(); }

    // The file work itself, run on the worker; public for tests.
    static std::optional<GalleryBrowseSnapshot> readSnapshotFile(const QString& path);
    static bool writeSnapshotFile(const GalleryBrowseSnapshot& snapshot, const QString& path);
    // Blocks until the worker has finished everything handed to it so far.
    static void waitForFileWork();

private:
    QCoro::Task<void> writeAfterDelay(CancellationToken cancel);

    struct Pending {
        QString file;
        GalleryBrowseSnapshot snapshot;
    };
    QString directory_;
    CancellationSource pendingWrite_;
    std::optional<Pending> latest_;
};

} // namespace skyvane
