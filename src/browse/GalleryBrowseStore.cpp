#include "browse/GalleryBrowseStore.h"

#include "model/JsonRead.h"
#include "net/Clock.h"
#include "net/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace skyvane {

namespace {

// One worker for every store of the process: a single thread runs the queue in order, so a read
// handed over after a write sees that write.
QThreadPool& checkpointWorker() {
    struct Worker {
        QThreadPool pool;
        Worker() {
            pool.setMaxThreadCount(1);
            pool.setThreadPriority(QThread::LowPriority);
        }
    };
    // Destroyed at exit after finishing what it was given, so a flushed checkpoint is written.
    static Worker worker;
    return worker.pool;
}

} // namespace

bool GalleryBrowseSnapshot::isUsable() const {
    return version == 1 && offset >= 0 && offset >= photos.size();
}

void from_json(const nlohmann::json& json, GalleryBrowseSnapshot& out) {
    json::requireObject(json);
    out.version = json::required<qint64>(json, "version");
    out.photos = json::required<QList<PhotoItem>>(json, "photos");
    out.search = json::required<QString>(json, "search");
    out.types = json::required<QList<QString>>(json, "types");
    out.total = json::required<qint64>(json, "total");
    out.offset = json::required<qint64>(json, "offset");
    out.hasMore = json::required<bool>(json, "hasMore");
    out.hasLoaded = json::required<bool>(json, "hasLoaded");
    out.visiblePhotoID = json::optional<qint64>(json, "visiblePhotoID");
}

void to_json(nlohmann::ordered_json& json, const GalleryBrowseSnapshot& snapshot) {
    json = nlohmann::ordered_json::object();
    json["version"] = snapshot.version;
    nlohmann::ordered_json photos = nlohmann::ordered_json::array();
    for (const PhotoItem& photo : snapshot.photos) {
        nlohmann::ordered_json element;
        to_json(element, photo);
        photos.push_back(std::move(element));
    }
    json["photos"] = std::move(photos);
    json["search"] = snapshot.search.toStdString();
    nlohmann::ordered_json types = nlohmann::ordered_json::array();
    for (const QString& type : snapshot.types)
        types.push_back(type.toStdString());
    json["types"] = std::move(types);
    json["total"] = snapshot.total;
    json["offset"] = snapshot.offset;
    json["hasMore"] = snapshot.hasMore;
    json["hasLoaded"] = snapshot.hasLoaded;
    json::putOptional(json, "visiblePhotoID", snapshot.visiblePhotoID);
}

GalleryBrowseStore::GalleryBrowseStore(QString directory) : directory_(std::move(directory)) {}

// Cancelling the delay is enough: the delay's coroutine then ends without touching the store.
GalleryBrowseStore::~GalleryBrowseStore() = default;

QString GalleryBrowseStore::fileURL(std::optional<qint64> userID) const {
    const QString name = userID ? QString::number(*userID) : QStringLiteral("guest");
    return QDir(directory_).filePath(QStringLiteral("v1-%1.json").arg(name));
}

QCoro::Task<std::optional<GalleryBrowseSnapshot>> GalleryBrowseStore::read(std::optional<qint64> userID) {
    const QString file = fileURL(userID);
    // The unwritten newest state wins over the file.
    if (latest_ && latest_->file == file) {
        // A copy: QCoro's co_return moves from an lvalue of a convertible type, which would empty
        // the waiting checkpoint.
        std::optional<GalleryBrowseSnapshot> waiting = latest_->snapshot;
        co_return waiting;
    }
    QFuture<std::optional<GalleryBrowseSnapshot>> reading =
        QtConcurrent::run(&checkpointWorker(), [file] { return readSnapshotFile(file); });
    // The store may be gone by now; nothing below touches it.
    std::optional<GalleryBrowseSnapshot> snapshot = co_await reading;
    co_return snapshot;
}

void GalleryBrowseStore::save(GalleryBrowseSnapshot snapshot, std::optional<qint64> userID) {
    QString file = fileURL(userID);
    if (latest_ && latest_->file != file)
        flush();
    latest_ = Pending{std::move(file), std::move(snapshot)};
    auto delay = writeAfterDelay(pendingWrite_.renew());
    Q_UNUSED(delay);
}

QCoro::Task<void> GalleryBrowseStore::writeAfterDelay(CancellationToken cancel) {
    try {
        auto waiting = Clock::shared().wait(kWriteDelayMs, cancel);
        co_await std::move(waiting);
    } catch (const CancelledError&) {
        // A newer save, a flush or the store's end took over.
        co_return;
    }
    if (cancel.isCancelled())
        co_return;
    flush();
}

void GalleryBrowseStore::flush() {
    pendingWrite_.renew();
    if (!latest_)
        return;
    Pending pending = std::move(*latest_);
    latest_.reset();
    checkpointWorker().start(
        [pending = std::move(pending)] { writeSnapshotFile(pending.snapshot, pending.file); });
}

std::optional<GalleryBrowseSnapshot> GalleryBrowseStore::readSnapshotFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    std::optional<GalleryBrowseSnapshot> snapshot = json::decode<GalleryBrowseSnapshot>(bytes);
    // An unusable file stays where it is; the next write replaces it.
    if (!snapshot || !snapshot->isUsable())
        return std::nullopt;
    return snapshot;
}

bool GalleryBrowseStore::writeSnapshotFile(const GalleryBrowseSnapshot& snapshot, const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    std::string encoded;
    try {
        nlohmann::ordered_json document;
        to_json(document, snapshot);
        encoded = document.dump();
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    // The new file replaces the old one whole, so a reader (or a crash) never sees half of it.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(encoded.data(), qint64(encoded.size())) != qint64(encoded.size())) {
        out.cancelWriting();
        return false;
    }
    // Linux has no per-folder "exclude from backup" mark; backup tools there decide by location,
    // and whoever creates a store chooses a cache-like folder for it.
    return out.commit();
}

void GalleryBrowseStore::waitForFileWork() {
    checkpointWorker().waitForDone();
}

} // namespace skyvane
