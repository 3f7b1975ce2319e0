#pragma once

// Single public gallery photos as the system intents speak of them: the plain record read from the
// server, the entity with its properties and preview, the one error, and who may leave the client.

#include "net/Errors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace skyvane {

struct PhotoDetail;

struct SVSiriPhotoSnapshot {
    qint64 id = 0;
    QString title;
    QString registration;
    QString aircraftType;
    QString airline;
    QString airport;
    QString photographer;
    std::optional<QString> thumbnailPath;

    friend bool operator==(const SVSiriPhotoSnapshot&, const SVSiriPhotoSnapshot&) = default;
};

// The small preview, held in memory only.
struct SVSiriPreviewFile {
    QByteArray data;
    QString fileName = QStringLiteral("preview.jpg");
    QString contentType = QStringLiteral("image/jpeg");

    friend bool operator==(const SVSiriPreviewFile&, const SVSiriPreviewFile&) = default;
};

// One property of the entity as the intents list it: its name in the code, title and description
// (Chinese keys; empty when there is none).
struct SVSiriEntityProperty {
    const char* name;
    const char* title;
    const char* description;
};

struct SVSiriPhotoEntity {
    qint64 id = 0;
    QString name;
    QString registration;
    QString aircraftType;
    QString airline;
    QString airport;
    QString photographer;
    QUrl link;
    std::optional<SVSiriPreviewFile> preview;

    // "航空摄影作品"
    static QString typeDisplayName();
    // The properties after the identifier, in order.
    static const QList<SVSiriEntityProperty>& properties();
    QString displayTitle() const { return name; }
    // The registration, one blank, the type: the blank stays when either is empty.
    QString displaySubtitle() const { return registration + u' ' + aircraftType; }

    friend bool operator==(const SVSiriPhotoEntity&, const SVSiriPhotoEntity&) = default;
};

// The photo is withdrawn, missing or not public.
class SVSiriPhotoError : public Error {
public:
    enum class Kind { unavailable };
    static SVSiriPhotoError unavailable() { return SVSiriPhotoError(); }
    Kind kind() const { return Kind::unavailable; }
    QString description() const override;
    friend bool operator==(const SVSiriPhotoError&, const SVSiriPhotoError&) { return true; }
};

// A photo may leave the client when its id is positive and its status is exactly "approved" or
// "featured".
bool isEligibleSiriPhoto(qint64 id, const std::optional<QString>& status);

// The snapshot of a detail reply object already read as a success; throws SVSiriPhotoError for a
// missing "photo" object, a bad or zero id or a status that is not public.
SVSiriPhotoSnapshot photoSnapshot(const nlohmann::json& reply);
// The snapshot of a loaded record, none when it may not leave the client.
std::optional<SVSiriPhotoSnapshot> photoSnapshot(const PhotoDetail& detail);

// The entity of the eligible photo in the photo window in front, without preview; none when there
// is no such window or its photo may not leave the client.
std::optional<SVSiriPhotoEntity> photoEntityOnScreen();

SVSiriPhotoEntity makePhotoEntity(const SVSiriPhotoSnapshot& snapshot,
                                  std::optional<SVSiriPreviewFile> preview);

// The ids of a search reply object already read as a success: positive, once each, in list order,
// at most three. None when "photos" is not a list of objects.
std::optional<QList<qint64>> searchPhotoIDs(const nlohmann::json& reply);

// The ids a batch looks up: at least 1, once each, at most the first three.
QList<qint64> photoBatchIDs(const QList<qint64>& ids);

// The search text as it is sent: trimmed and cut to 100 characters.
QString photoSearchText(const QString& text);

} // namespace skyvane
