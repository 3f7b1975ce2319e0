// The home page and discovery: hot and featured photos, the daily pick, the hotspot stories and the
// recommended photos. The gallery's own list is answered with the gallery routes.

#include "RouteContext.h"
#include "SampleServer.h"

#include <QStringList>

#include <algorithm>
#include <functional>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

// Collects pointers to the approved photos in the order the data holds them. The hot, featured,
// daily and recommended replies all start from this list, so the approval rule for them lives
// here. The pointers refer to the photos inside the sample data and must not outlive them.
QList<const SamplePhoto*> approvedPhotos(const SampleData& data) {
    QList<const SamplePhoto*> out;
    for (const SamplePhoto& photo : data.photos()) {
        if (photo.status == u"approved")
            out.append(&photo);
    }
    return out;
}

// A photo as the lists of the home page and discovery describe it.
nlohmann::ordered_json listedPhotoJson(const SamplePhoto& photo, const SampleData& data) {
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
    out["user_id"] = photo.ownerID;
    // An unknown owner drops only the name and avatar; "user_id" above is sent regardless.
    if (const SampleMember* owner = data.member(photo.ownerID)) {
        out["username"] = utf8(owner->username);
        out["avatar"] = utf8(owner->avatarPath());
    }
    return out;
}

// Starting from an explicit array makes an empty list come out as [], where a default-constructed
// value would be null.
nlohmann::ordered_json photoList(const QList<const SamplePhoto*>& photos, const SampleData& data) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const SamplePhoto* photo : photos)
        out.push_back(listedPhotoJson(*photo, data));
    return out;
}

// The most liked approved photos.
ScriptedReply hotPhotos(RouteContext& context) {
    QList<const SamplePhoto*> photos = approvedPhotos(context.data());
    // A stable sort keeps photos with equal likes in data order, so the same ones make the cut
    // below on each request.
    std::stable_sort(photos.begin(), photos.end(),
                     [](const SamplePhoto* a, const SamplePhoto* b) { return a->likes > b->likes; });
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    // mid() returns what there is when fewer than six photos are approved, so no size check is
    // needed.
    for (const SamplePhoto* photo : photos.mid(0, 6)) {
        nlohmann::ordered_json row = listedPhotoJson(*photo, context.data());
        row["hot_reason"] = "本周点赞最多";
        rows.push_back(row);
    }
    return jsonReply({{"success", true}, {"data", rows}});
}

// Unlike the other photo lists here, these rows are built by hand, because "id" belongs to the
// featured entry and not to the photo. Rows keep the data order.
ScriptedReply featured(RouteContext& context) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    // Counts the featured rows so far. It is raised while "id" is built and read again for
    // "featured_id"; a braced list is evaluated left to right, so both get the same number, 101
    // for the first row. The ids follow position, so they shift when an earlier photo stops being
    // featured or approved.
    qint64 featuredID = 0;
    for (const SamplePhoto* photo : approvedPhotos(context.data())) {
        if (!photo->featured)
            continue;
        // A featured entry has an id of its own; "photo_id" names the photo it shows.
        nlohmann::ordered_json row{{"id", 100 + ++featuredID},
                                   {"featured_id", 100 + featuredID},
                                   {"photo_id", photo->id},
                                   {"title", utf8(photo->title)},
                                   {"file_path", utf8(photo->filePath())},
                                   {"medium_url", utf8(photo->mediumPath())},
                                   {"thumbnail_url", utf8(photo->thumbnailPath())}};
        if (const SampleMember* owner = context.data().member(photo->ownerID))
            row["username"] = utf8(owner->username);
        rows.push_back(row);
    }
    return jsonReply({{"success", true}, {"data", rows}});
}

// Narrows the approved photos with the caller's test, so the predicate never sees an unapproved
// one. It is called only during this function, which lets callers pass lambdas that capture locals
// by reference.
QList<const SamplePhoto*> photosOf(const SampleData& data,
                                   const std::function<bool(const SamplePhoto&)>& keep) {
    QList<const SamplePhoto*> out;
    for (const SamplePhoto* photo : approvedPhotos(data)) {
        if (keep(*photo))
            out.append(photo);
    }
    return out;
}

// The aircraft and the photographer of the day: fixed picks of the seed.
ScriptedReply dailyDiscovery(RouteContext& context) {
    const SampleData& data = context.data();
    const QString registration = QStringLiteral("B-30AA");
    nlohmann::ordered_json out{{"success", true}};
    // The data can switch the aircraft's photos off. The reply then still has the "aircraft"
    // object with its registration, but with an empty "photos" array.
    const QList<const SamplePhoto*> aircraftPhotos =
        data.dailyAircraftWithoutPhotos()
            ? QList<const SamplePhoto*>{}
            : photosOf(data, [](const SamplePhoto& p) {
                  // Either condition is enough, and the type prefix is case-sensitive: "A320" and
                  // "A330" pass whatever their registration, while "B-30AA" passes whatever its
                  // type.
                  return p.aircraftType.startsWith(u"A3") || p.registration == u"B-30AA";
              });
    out["aircraft"] = {{"registration_number", utf8(registration)},
                       {"photos", photoList(aircraftPhotos, data)}};
    // If the data has no member 5, the "photographer" key is absent from the reply altogether.
    if (const SampleMember* member = data.member(5)) {
        out["photographer"] = {
            {"user",
             {{"id", member->id},
              {"username", utf8(member->username)},
              {"avatar", utf8(member->avatarPath())},
              {"bio", utf8(member->bio)},
              {"city", utf8(member->city)}}},
            {"photos",
             photoList(photosOf(data, [&](const SamplePhoto& p) { return p.ownerID == member->id; }), data)}};
    }
    return jsonReply(out);
}

// The texts are plain pointers, so they must point at storage that lasts as long as the seed, as
// string literals do. The photo ids are looked up only when a reply is built.
struct SampleHotspotSeed {
    qint64 id;
    const char* title;
    const char* body;
    const char* publishedAt;
    QList<qint64> photoIDs;
    QStringList registrations;
};

// The list is built on the first call and kept until the program ends, so the returned reference
// stays valid. The order of entries matters, because it decides the "slot" each story gets.
const QList<SampleHotspotSeed>& sampleHotspots() {
    static const QList<SampleHotspotSeed> seeds{
        {1,
         "C919 首次执飞深圳航线",
         "国产大飞机本周首次执飞深圳航线，不少飞友一早守在跑道尽头。\n\n"
         "这组照片记录了它的进近与落地，也欢迎补充你拍到的机位。",
         "2026-10-20 08:00",
         {1, 3},
         {QStringLiteral("B-919A"), QStringLiteral("B-30AA")}},
        {2,
         "宽体机周末在浦东集结",
         "周末浦东机场迎来多架宽体客机，777 与 A330 同场亮相。",
         "2026-10-18 19:30",
         {7, 10},
         {QStringLiteral("B-2088"), QStringLiteral("B-30EF")}},
        {3,
         "高原航线的秋天",
         "成都出发的高原航线迎来秋季，航路上的雪山格外清晰。",
         "2026-10-12 12:00",
         {11},
         {QStringLiteral("B-652G")}},
    };
    return seeds;
}

// Joins each fixed story with the current sample data on every request, so changes to a photo show
// up in the next reply.
ScriptedReply hotspots(RouteContext& context) {
    SampleData& data = context.data();
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    // Raised before use, so the stories are numbered 1, 2, 3 in seed order, independently of their
    // ids.
    int slot = 0;
    for (const SampleHotspotSeed& seed : sampleHotspots()) {
        QList<const SamplePhoto*> photos;
        // Ids without a photo in the data are skipped, so a story can carry fewer photos than its
        // seed names, or an empty array. The rest keep the seed's order.
        for (qint64 id : seed.photoIDs) {
            if (const SamplePhoto* photo = data.photo(id))
                photos.append(photo);
        }
        // Registrations come straight from the seed and do not depend on which photos were found.
        nlohmann::ordered_json registrations = nlohmann::ordered_json::array();
        for (const QString& r : seed.registrations)
            registrations.push_back(utf8(r));
        rows.push_back({{"id", seed.id},
                        {"title", seed.title},
                        {"body", seed.body},
                        {"photos", photoList(photos, data)},
                        {"published_at", seed.publishedAt},
                        {"registrations", registrations},
                        {"version", 1},
                        {"slot", ++slot}});
    }
    return jsonReply({{"success", true}, {"data", rows}});
}

// Personalised: the photos of the aircraft types the member viewed last, then the rest; otherwise
// the newest first.
ScriptedReply recommendedPhotos(RouteContext& context) {
    SampleData& data = context.data();
    QList<const SamplePhoto*> photos = approvedPhotos(data);
    // This order is the whole answer for a plain request and the base for the personalised one, so
    // it has to come first.
    std::stable_sort(photos.begin(), photos.end(),
                     [](const SamplePhoto* a, const SamplePhoto* b) { return a->createdAt > b->createdAt; });
    if (context.queryValue(QStringLiteral("personalized")) == u"1") {
        // Only membership in this list is tested later, so repeated types do no harm and the order
        // of the recent ids has no effect.
        QStringList types;
        for (const QString& text :
             context.queryValue(QStringLiteral("recent_ids")).split(u',', Qt::SkipEmptyParts)) {
            // Parts that give no integer and ids that match no photo are passed over, so one bad
            // entry does not spoil the request.
            if (const auto id = integerText(text)) {
                if (const SamplePhoto* seen = data.photo(*id))
                    types.append(seen->aircraftType);
            }
        }
        // Moves photos of the viewed types to the front, and being stable it keeps both groups
        // newest first. With types A320, B777, A320 in date order and only B777 viewed, the result
        // is B777, A320, A320. With no viewed types the comparison is always false and the order
        // stays as it was.
        std::stable_sort(photos.begin(), photos.end(), [&](const SamplePhoto* a, const SamplePhoto* b) {
            return types.contains(a->aircraftType) && !types.contains(b->aircraftType);
        });
    }
    return jsonReply({{"success", true}, {"data", photoList(photos, data)}});
}

} // namespace

// The handlers are free functions that get all their data through the context, so the routes share
// no state of their own and can be registered in any order.
void SampleServer::addHomeRoutes() {
    addRoute("GET", QStringLiteral("api/get_hot_photos.php"), hotPhotos);
    addRoute("GET", QStringLiteral("api/featured.php"), featured);
    addRoute("GET", QStringLiteral("api/daily_discovery.php"), dailyDiscovery);
    addRoute("GET", QStringLiteral("api/hotspots.php"), hotspots);
    addRoute("GET", QStringLiteral("api/recommended_photos.php"), recommendedPhotos);
}

} // namespace skyvane::sample
