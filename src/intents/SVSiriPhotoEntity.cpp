/*
 * Brings a photo from two sources, a server reply or the detail page on screen, into one snapshot
 * form, from which makePhotoEntity builds the entity. Both ways pass isEligibleSiriPhoto before a
 * snapshot exists, so neither yields one for a photo without an accepted status. They differ in
 * failure: the reply's reader throws, the screen's returns none. The remaining functions prepare a
 * photo search and cut its results to at most three distinct ids.
 */
#include "intents/SVSiriPhotoEntity.h"

#include "intents/IntentHTTP.h"
#include "intents/SVIntentText.h"
#include "model/PhotoDetail.h"
#include "net/APIClient.h"
#include "net/UserPerceivedText.h"
#include "ui/SVSiriPhotoContext.h"

#include <QSet>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace skyvane {

namespace {

constexpr qsizetype kMaxSiriPhotos = 3;
constexpr qsizetype kPhotoSearchLength = 100;

// A missing key and a value that is not a string both become an empty text, so one odd field does
// not cost the whole photo.
QString siriPhotoText(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get_ref<const std::string&>());
}

} // namespace

QString SVSiriPhotoEntity::typeDisplayName() {
    return intentText(QStringLiteral("航空摄影作品"));
}

const QList<SVSiriEntityProperty>& SVSiriPhotoEntity::properties() {
    static const QList<SVSiriEntityProperty> table{
        {"name", "作品名称", "摄影师为这张公开作品填写的名称。"},
        {"registration", "注册号", "照片中飞机的注册号；空白表示作者未填写。"},
        {"aircraftType", "机型", "照片中飞机的机型；空白表示作者未填写。"},
        {"airline", "航空公司", ""},
        {"airport", "拍摄机场", ""},
        {"photographer", "摄影师", ""},
        {"link", "照片链接", "该公开作品的 Skyvane 页面链接。"},
        {"preview", "预览图", ""},
    };
    return table;
}

QString SVSiriPhotoError::description() const {
    return intentText(QStringLiteral("这张照片已下架或暂不可公开查看。"));
}

// The status must match exactly, case included: "featured" passes, while "Featured" or a missing
// status does not. An id of 0 is refused as well.
bool isEligibleSiriPhoto(qint64 id, const std::optional<QString>& status) {
    return id > 0 && status && (*status == u"approved" || *status == u"featured");
}

// A wrong shape, a bad id and a status that is not accepted all throw the same error, so the
// caller learns only that the photo is unavailable.
SVSiriPhotoSnapshot photoSnapshot(const nlohmann::json& reply) {
    const auto photo = reply.is_object() ? reply.find("photo") : reply.end();
    // The object test comes first because the iterator may be read only once the key is known to
    // be there.
    if (!reply.is_object() || photo == reply.end() || !photo->is_object())
        throw SVSiriPhotoError::unavailable();
    const auto idValue = photo->find("id");
    const std::optional<qint64> id = nonNegativeInt(idValue == photo->end() ? nullptr : &*idValue);
    const auto statusValue = photo->find("status");
    const std::optional<QString> status =
        statusValue != photo->end() && statusValue->is_string()
            ? std::optional<QString>(QString::fromStdString(statusValue->get_ref<const std::string&>()))
            : std::nullopt;
    if (!id || !isEligibleSiriPhoto(*id, status))
        throw SVSiriPhotoError::unavailable();
    SVSiriPhotoSnapshot snapshot;
    snapshot.id = *id;
    snapshot.title = siriPhotoText(*photo, "title");
    snapshot.registration = siriPhotoText(*photo, "registration_number");
    snapshot.aircraftType = siriPhotoText(*photo, "aircraft_type");
    snapshot.airline = siriPhotoText(*photo, "airline");
    snapshot.airport = siriPhotoText(*photo, "airport");
    snapshot.photographer = siriPhotoText(*photo, "username");
    // Without a string here the path keeps its default value; a photo without a thumbnail is still
    // a valid snapshot.
    if (const auto thumbnail = photo->find("thumbnail_url");
        thumbnail != photo->end() && thumbnail->is_string())
        snapshot.thumbnailPath = QString::fromStdString(thumbnail->get_ref<const std::string&>());
    return snapshot;
}

std::optional<SVSiriPhotoSnapshot> photoSnapshot(const PhotoDetail& detail) {
    if (!isEligibleSiriPhoto(detail.id, detail.status))
        return std::nullopt;
    // The values are matched to the snapshot's fields by position, and several neighbours are
    // plain strings, so a change in the struct's order would swap texts without an error. Absent
    // optionals become empty texts, just as in the reply's reader.
    return SVSiriPhotoSnapshot{detail.id,
                               detail.title,
                               detail.registrationNumber.value_or(QString()),
                               detail.aircraftType.value_or(QString()),
                               detail.airline.value_or(QString()),
                               detail.airport.value_or(QString()),
                               detail.username.value_or(QString()),
                               detail.thumbnailURL};
}

// The thumbnail path is not carried over: an entity shows only the preview passed in here, so a
// caller that wants one must have it ready first. The link is built from the id alone.
SVSiriPhotoEntity makePhotoEntity(const SVSiriPhotoSnapshot& snapshot,
                                  std::optional<SVSiriPreviewFile> preview) {
    SVSiriPhotoEntity entity;
    entity.id = snapshot.id;
    entity.name = snapshot.title;
    entity.registration = snapshot.registration;
    entity.aircraftType = snapshot.aircraftType;
    entity.airline = snapshot.airline;
    entity.airport = snapshot.airport;
    entity.photographer = snapshot.photographer;
    entity.link = apiURL(QStringLiteral("photo_detail.php?id=") + QString::number(snapshot.id));
    entity.preview = std::move(preview);
    return entity;
}

// None has two causes that the caller cannot tell apart: no photo is on screen, or the one there
// is not eligible. The entity has no preview.
std::optional<SVSiriPhotoEntity> photoEntityOnScreen() {
    const std::optional<PhotoDetail> detail = SVSiriPhotoContext::latest();
    if (!detail)
        return std::nullopt;
    const std::optional<SVSiriPhotoSnapshot> snapshot = photoSnapshot(*detail);
    if (!snapshot)
        return std::nullopt;
    return makePhotoEntity(*snapshot, std::nullopt);
}

std::optional<QList<qint64>> searchPhotoIDs(const nlohmann::json& reply) {
    const auto photos = reply.is_object() ? reply.find("photos") : reply.end();
    // Every element must be an object, even those after the third kept one; a single other value
    // refuses the whole reply. A bad id inside an object is only skipped.
    if (!reply.is_object() || photos == reply.end() || !photos->is_array() ||
        !std::all_of(photos->begin(), photos->end(), [](const nlohmann::json& v) { return v.is_object(); }))
        return std::nullopt;
    QList<qint64> ids;
    // Stops once three ids are kept, so skipped entries do not use up places: 7, 7, 0, 9, 12, 15
    // gives 7, 9, 12.
    for (const nlohmann::json& photo : *photos) {
        if (ids.size() == kMaxSiriPhotos)
            break;
        const auto value = photo.find("id");
        const std::optional<qint64> id = nonNegativeInt(value == photo.end() ? nullptr : &*value);
        if (id && *id >= 1 && !ids.contains(*id))
            ids.append(*id);
    }
    return ids;
}

// The same rule for ids that are already numbers: 5, 5, -1, 8 gives 5, 8, in the order of their
// first appearance.
QList<qint64> photoBatchIDs(const QList<qint64>& ids) {
    QList<qint64> kept;
    for (const qint64 id : ids) {
        if (kept.size() == kMaxSiriPhotos)
            break;
        if (id >= 1 && !kept.contains(id))
            kept.append(id);
    }
    return kept;
}

QString photoSearchText(const QString& text) {
    // Trimmed before the cut, so outer spaces do not count towards the 100 characters.
    return userPerceivedPrefix(text.trimmed(), kPhotoSearchLength);
}

} // namespace skyvane
