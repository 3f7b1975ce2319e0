// The public gallery: approved photos, newest first, paged, searched and filtered by photo type.

#include "RouteContext.h"
#include "SampleServer.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

// This default covers a "limit" that is absent and one that is not a whole number, because both
// fail the conversion in galleryNumber.
constexpr qint64 kGalleryDefaultLimit = 30;
constexpr qint64 kGalleryMaximumLimit = 100;

// The fallback is used when the text is empty, is not a number or does not fit in 64 bits, and the
// clamp then applies to either value. For "limit", "500" becomes 100, "0" becomes 1 and "abc"
// becomes 30.
qint64 galleryNumber(const QString& text, qint64 fallback, qint64 low, qint64 high) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return std::clamp(ok ? value : fallback, low, high);
}

// The owner may be null, in which case only the title and registration are searched.
bool gallerySearchMatches(const SamplePhoto& photo, const SampleMember* owner, const QString& search) {
    if (search.isEmpty())
        return true;
    return photo.title.contains(search, Qt::CaseInsensitive) ||
           photo.registration.contains(search, Qt::CaseInsensitive) ||
           (owner && owner->username.contains(search, Qt::CaseInsensitive));
}

nlohmann::ordered_json galleryPhotoJson(const SamplePhoto& photo, const SampleMember* owner) {
    nlohmann::ordered_json out;
    out["id"] = photo.id;
    out["title"] = utf8(photo.title);
    out["registration_number"] = utf8(photo.registration);
    out["file_path"] = utf8(photo.filePath());
    out["medium_url"] = utf8(photo.mediumPath());
    out["thumbnail_url"] = utf8(photo.thumbnailPath());
    out["created_at"] = utf8(photo.createdAt);
    out["likes_count"] = photo.likes;
    out["views_count"] = photo.views;
    out["photo_type"] = utf8(photo.photoType);
    // Without a known owner both keys are left out rather than sent as null.
    if (owner) {
        out["user_id"] = owner->id;
        out["username"] = utf8(owner->username);
    }
    return out;
}

// GET "api/gallery.php": "limit" (1 to 100, 30 when absent), "offset", "search" (title,
// registration or photographer, any letter case) and "types" (raw values joined with ",").
ScriptedReply gallery(RouteContext& context) {
    const qint64 limit = galleryNumber(context.queryValue(QStringLiteral("limit")), kGalleryDefaultLimit, 1,
                                       kGalleryMaximumLimit);
    // The upper bound also keeps offset + limit far from overflowing in the paging loop.
    const qint64 offset = galleryNumber(context.queryValue(QStringLiteral("offset")), 0, 0, 1'000'000);
    // Trimming turns a search of blanks into an empty one, which matches every photo.
    const QString search = context.queryValue(QStringLiteral("search")).trimmed();
    // Empty parts are dropped, so "" and "," both give an empty set, which means no type filter.
    // The remaining parts are compared exactly, with letter case and spaces intact.
    const QStringList typeList = context.queryValue(QStringLiteral("types")).split(u',', Qt::SkipEmptyParts);
    const QSet<QString> types(typeList.cbegin(), typeList.cend());

    QList<const SamplePhoto*> matching;
    for (const SamplePhoto& photo : context.data().photos()) {
        if (photo.status != u"approved")
            continue;
        if (!types.isEmpty() && !types.contains(photo.photoType))
            continue;
        if (!gallerySearchMatches(photo, context.data().member(photo.ownerID), search))
            continue;
        matching.append(&photo);
    }
    // The id breaks ties between equal creation times. Without it std::sort could order such
    // photos arbitrarily, and a photo might repeat or go missing between two pages.
    std::sort(matching.begin(), matching.end(), [](const SamplePhoto* a, const SamplePhoto* b) {
        return a->createdAt != b->createdAt ? a->createdAt > b->createdAt : a->id > b->id;
    });
    nlohmann::ordered_json photos = nlohmann::ordered_json::array();
    // The end is capped at the number of matches: offset 60 and limit 30 over 75 matches give rows
    // 60 to 74. An offset past the end gives an empty array, not an error.
    for (qint64 i = offset; i < std::min<qint64>(offset + limit, matching.size()); ++i)
        photos.push_back(galleryPhotoJson(*matching[i], context.data().member(matching[i]->ownerID)));
    // "total" counts every match before paging, so a client can tell whether more pages follow.
    return jsonReply({{"success", true}, {"photos", photos}, {"total", matching.size()}});
}

} // namespace

void SampleServer::addGalleryRoutes() {
    addRoute("GET", QStringLiteral("api/gallery.php"), gallery);
}

} // namespace skyvane::sample
