// The staff console's content pages: featured candidates and the featured set, the site
// announcement, and the hotspot stories with their two published places. The public lists of the
// home page and discovery read the same state, so a change in the console shows there at once.
//
// Featured candidates are the gallery's approved photos (searched and paged by the gallery's own
// route); the featured set is the photos' "featured" flag. Hotspots start from the discovery
// seed, two of them published; each change checks the version the console last loaded.

#include "RouteContext.h"
#include "SampleServer.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <memory>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

// Seeding, publishing and swapping all use this limit. Raising it takes more than the number: the
// refusal text in "publish" says two, and "swap" looks for a single partner.
constexpr int kSampleHotspotPlaces = 2;

// Roles are compared exactly, so a role missing from the list is refused; there is no ranking in
// which a higher role includes a lower one.
bool contentRoleIn(const SampleMember& member, std::initializer_list<const char*> roles) {
    return std::any_of(roles.begin(), roles.end(),
                       [&](const char* role) { return member.role == QLatin1String(role); });
}

// Who may use what, as the console's module rules say.
bool mayReadFeatured(const SampleMember& member) {
    // Reading is wider than managing: a plain reviewer may see the featured pages but not change
    // the set.
    return contentRoleIn(member, {"admin", "reviewer", "senior_reviewer", "operations"});
}
bool mayManageFeatured(const SampleMember& member) {
    return contentRoleIn(member, {"admin", "senior_reviewer", "operations"});
}
// Guards both the announcement and the hotspots; here senior reviewers are left out as well.
bool mayEditContent(const SampleMember& member) {
    return contentRoleIn(member, {"admin", "operations"});
}

// The refusal for a request without a member, or of a member the rule does not admit.
std::optional<ScriptedReply> contentRefusal(RouteContext& context, bool (*admitted)(const SampleMember&)) {
    // An empty result means the request may go on, so callers return early when they get a value.
    // The member is tested first because the rule takes a reference and can't be given a null
    // pointer.
    SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    // A known member with the wrong role gets 403, kept apart from the unauthorized() answer for a
    // request with no member.
    if (!admitted(*member))
        return failed(QStringLiteral("没有权限执行此操作"), 403);
    return std::nullopt;
}

// A public route that answers staff only when the query item `name` is `value`.
SampleServer::Route contentStaffVariant(SampleServer::Route route, const char* name, const char* value) {
    // The route is captured by value, so the wrapper still holds the public handler once it is
    // registered under the same path. Of name and value only the pointers are copied, so pass
    // string literals or text that outlives the route.
    return [route, name, value](RouteContext& context) {
        // Any other value skips the check: for_featured=1 asks for a staff member, while a request
        // without it goes straight to the public route.
        if (context.queryValue(QString::fromLatin1(name)) == QLatin1String(value)) {
            if (auto refusal = contentRefusal(context, mayReadFeatured))
                return *refusal;
        }
        return route(context);
    };
}

// Shanghai is eight hours ahead of UTC, so 16:30 UTC is written as 00:30 of the next day. The text
// carries no zone marker.
QString contentNow() {
    return QDateTime::currentDateTimeUtc()
        .toTimeZone(QTimeZone("Asia/Shanghai"))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Another route's answer to the same request with its query replaced.
ScriptedReply contentAnswerWithQuery(const SampleServer::Route& route, RouteContext& context,
                                     const QByteArray& rawQuery) {
    // The query is replaced on a copy, so the caller's own request stays as it was. The inner
    // context works on the same sample data, and its answer therefore reflects changes made so
    // far.
    test::RecordedRequest request = context.request();
    request.rawQuery = rawQuery;
    RouteContext inner(request, context.data());
    return route(inner);
}

// With exceptions turned off, a body that is not JSON gives a discarded value. Its is_object() is
// false, which is why callers test that before reading a key.
nlohmann::json contentReplyJson(const ScriptedReply& reply) {
    return nlohmann::json::parse(reply.body.toStdString(), nullptr, false);
}

// A story is published exactly when it has a slot; publishedAt alone does not say so, since it
// stays after the story is taken down. The version starts at 1 and rises with each change made
// through the console.
struct SampleAdminHotspot {
    qint64 id = 0;
    QString title;
    QString body;
    QStringList registrations;
    nlohmann::ordered_json photos = nlohmann::ordered_json::array();
    std::optional<QString> publishedAt;
    qint64 version = 1;
    // The place on the public page, counted from 1; empty while unpublished.
    std::optional<int> slot;
};

// One instance is shared by all the hotspot handlers. It lives in memory, beside the sample data
// rather than in it.
struct SampleContentState {
    bool hotspotsSeeded = false;
    QList<SampleAdminHotspot> hotspots;
    // The highest id in use; new stories take the next one, so ids don't repeat.
    qint64 lastHotspotID = 0;

    // Returns a pointer into the list, or null for an unknown id. Appending to the list may move
    // its items, so don't keep the pointer across an append.
    SampleAdminHotspot* hotspot(qint64 id) {
        for (SampleAdminHotspot& item : hotspots) {
            if (item.id == id)
                return &item;
        }
        return nullptr;
    }
    int publishedCount() const {
        return int(std::count_if(hotspots.cbegin(), hotspots.cend(),
                                 [](const SampleAdminHotspot& item) { return item.slot.has_value(); }));
    }
};

// Serves both the public list and the console's. The published_at and slot keys are left out when
// unset, rather than sent as null.
nlohmann::ordered_json contentHotspotJson(const SampleAdminHotspot& item) {
    nlohmann::ordered_json registrations = nlohmann::ordered_json::array();
    for (const QString& registration : item.registrations)
        registrations.push_back(utf8(registration));
    nlohmann::ordered_json out{
        {"id", item.id},         {"title", utf8(item.title)},      {"body", utf8(item.body)},
        {"photos", item.photos}, {"registrations", registrations}, {"version", item.version}};
    if (item.publishedAt)
        out["published_at"] = utf8(*item.publishedAt);
    if (item.slot)
        out["slot"] = *item.slot;
    return out;
}

// "B-1234, b-5678 ," → B-1234, B-5678: the server keeps registrations in capitals, without blanks.
QStringList contentSplitRegistrations(const QString& text) {
    // Duplicates are tested after trimming and capitalising, so "b-1234, B-1234" yields one entry.
    // The order of first appearance is kept.
    QStringList out;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        const QString registration = part.trimmed().toUpper();
        if (!registration.isEmpty() && !out.contains(registration))
            out.append(registration);
    }
    return out;
}

} // namespace

void SampleServer::addContentAdminRoutes() {
    // Each handler copies the shared pointer, which keeps the state alive after this function
    // returns.
    auto state = std::make_shared<SampleContentState>();
    // The public routes must be registered before this function runs. Their handlers are taken
    // here, ahead of the addRoute calls below that register the same paths again; taken later,
    // they would be the console's own versions.
    const Route publicGallery = routes_.value(QStringLiteral("api/gallery.php")).value("GET");
    const Route publicFeatured = routes_.value(QStringLiteral("api/featured.php")).value("GET");
    const Route publicHotspots = routes_.value(QStringLiteral("api/hotspots.php")).value("GET");

    // The photos of the aircraft a hotspot names, as the gallery lists them.
    const auto photosFor = [publicGallery](RouteContext& context, const QStringList& registrations) {
        // Runs one gallery search per registration, asking for three photos each, so two
        // registrations give at most six when the gallery honours the limit. The results follow
        // the order of the registrations.
        nlohmann::ordered_json photos = nlohmann::ordered_json::array();
        for (const QString& registration : registrations) {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("limit"), QStringLiteral("3"));
            query.addQueryItem(QStringLiteral("search"), registration);
            const nlohmann::json page = contentReplyJson(
                contentAnswerWithQuery(publicGallery, context, query.toString(QUrl::FullyEncoded).toUtf8()));
            // A failed or unexpected gallery answer adds no photos and does not stop the others.
            if (page.is_object() && page.contains("photos") && page["photos"].is_array()) {
                for (const nlohmann::json& photo : page["photos"])
                    photos.push_back(nlohmann::ordered_json::parse(photo.dump()));
            }
        }
        return photos;
    };

    // Seeding calls other routes and so needs a request context; it therefore runs on the first
    // hotspot request instead of at registration. Each hotspot handler calls it before touching
    // the list.
    const auto seedHotspots = [state, publicHotspots, photosFor](RouteContext& context) {
        if (state->hotspotsSeeded)
            return;
        // Set before the work starts, so seeding is tried once only: if the discovery answer can't
        // be used, the list holds just the drafts below.
        state->hotspotsSeeded = true;
        // This is the original public handler. The one registered further down reads this very
        // state and would return an empty list at this point.
        const nlohmann::json seed = contentReplyJson(contentAnswerWithQuery(publicHotspots, context, {}));
        if (seed.is_object() && seed.contains("data") && seed["data"].is_array()) {
            for (const nlohmann::json& row : seed["data"]) {
                SampleAdminHotspot item;
                // A missing key falls back to the default given here, so an incomplete row still
                // becomes a story.
                item.id = row.value("id", qint64(0));
                item.title = QString::fromStdString(row.value("title", std::string()));
                item.body = QString::fromStdString(row.value("body", std::string()));
                for (const nlohmann::json& registration : row.value("registrations", nlohmann::json::array()))
                    item.registrations.append(QString::fromStdString(registration.get<std::string>()));
                // The text round trip turns plain json into the ordered_json the story stores.
                item.photos =
                    nlohmann::ordered_json::parse(row.value("photos", nlohmann::json::array()).dump());
                item.publishedAt = QString::fromStdString(row.value("published_at", std::string()));
                // Two places only: the discovery seed's third story waits unpublished.
                if (state->publishedCount() < kSampleHotspotPlaces)
                    item.slot = state->publishedCount() + 1;
                // Taking the maximum works whatever order the rows come in, and keeps later ids
                // clear of the seeded ones.
                state->lastHotspotID = std::max(state->lastHotspotID, item.id);
                // Appended only after its slot is set, because publishedCount() looks at stored
                // stories: the first row sees 0 and takes place 1, the second sees 1 and takes
                // place 2, the third sees 2 and gets none.
                state->hotspots.append(item);
            }
        }
        // These two get no slot or date, so they appear in the console but not in the public list.
        const struct {
            const char* title;
            const char* body;
            QStringList registrations;
        } drafts[] = {
            {"ARJ21 高原验证飞行回顾",
             "今年夏天的高原验证飞行留下了不少好照片，整理成一组专题。",
             {QStringLiteral("B-652G")}},
            {"Boeing 787 returns to Hongqiao",
             "A short English story about the 787's return, kept unpublished.",
             {QStringLiteral("B-2088")}},
        };
        for (const auto& draft : drafts) {
            SampleAdminHotspot item;
            // Continues after the highest seeded id: if that is 3, the drafts become 4 and 5.
            item.id = ++state->lastHotspotID;
            item.title = QString::fromUtf8(draft.title);
            item.body = QString::fromUtf8(draft.body);
            item.registrations = draft.registrations;
            // The photos are stored with the story, not looked up on each read; later gallery
            // changes reach it only when a save fetches them again.
            item.photos = photosFor(context, item.registrations);
            state->hotspots.append(item);
        }
    };

    // Every successful hotspot change answers with the full list, which gives the console the new
    // versions it must send next time. The message key is left out for a plain read.
    const auto hotspotList = [state](const QString& message) {
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (const SampleAdminHotspot& item : std::as_const(state->hotspots))
            rows.push_back(contentHotspotJson(item));
        nlohmann::ordered_json out{{"success", true}, {"data", rows}};
        if (!message.isEmpty())
            out["message"] = utf8(message);
        return jsonReply(out);
    };

    // ---- featured --------------------------------------------------------------------------

    addRoute("GET", QStringLiteral("api/gallery.php"),
             contentStaffVariant(publicGallery, "for_featured", "1"));
    // Only action=published is kept for staff; other featured requests are answered as before.
    addRoute("GET", QStringLiteral("api/featured.php"),
             contentStaffVariant(publicFeatured, "action", "published"));

    addRoute("POST", QStringLiteral("api/publish_featured.php"), [](RouteContext& context) {
        if (auto refusal = contentRefusal(context, mayManageFeatured))
            return *refusal;
        const QString mode = context.formValue(QStringLiteral("mode")).value_or(QString());
        if (mode != u"append" && mode != u"replace")
            return failed(QStringLiteral("未知的发布方式"));
        // The field holds a JSON array as text, such as [12, 15]. Missing or malformed text parses
        // to a discarded value and is refused as not being an array.
        const nlohmann::json ids = nlohmann::json::parse(
            context.formValue(QStringLiteral("photo_ids")).value_or(QString()).toStdString(), nullptr, false);
        if (!ids.is_array() || ids.empty())
            return failed(QStringLiteral("请选择要发布的照片"));
        // All ids are checked before any flag changes, so one bad id leaves the featured set
        // untouched.
        QList<SamplePhoto*> chosen;
        for (const nlohmann::json& id : ids) {
            // An id sent as a string, such as "12", is not an integer in JSON and is refused like
            // an unknown photo.
            SamplePhoto* photo = id.is_number_integer() ? context.data().photo(id.get<qint64>()) : nullptr;
            if (!photo || photo->status != u"approved")
                return failed(QStringLiteral("所选照片不存在或未通过审核"));
            chosen.append(photo);
        }
        // Clearing must come before the loop that sets the flags, or it would wipe the new choice
        // too. In "append" mode the earlier photos keep their flag.
        if (mode == u"replace") {
            for (SamplePhoto& photo : context.data().photos())
                photo.featured = false;
        }
        for (SamplePhoto* photo : chosen)
            photo->featured = true;
        return succeeded(QStringLiteral("已发布 %1 张精选照片").arg(chosen.size()));
    });

    addRoute("POST", QStringLiteral("api/delete_featured.php"), [publicFeatured](RouteContext& context) {
        if (auto refusal = contentRefusal(context, mayManageFeatured))
            return *refusal;
        // This is the id of the entry, not of the photo; the list row below links the two.
        const std::optional<qint64> featuredID =
            integerText(context.formValue(QStringLiteral("featured_id")));
        // Entry ids are those the featured list handed out.
        const nlohmann::json list = contentReplyJson(contentAnswerWithQuery(publicFeatured, context, {}));
        if (featuredID && list.is_object() && list.contains("data")) {
            for (const nlohmann::json& row : list["data"]) {
                // The default of -1 stands in for a row without an id.
                if (row.value("featured_id", qint64(-1)) != *featuredID)
                    continue;
                if (SamplePhoto* photo = context.data().photo(row.value("photo_id", qint64(0))))
                    photo->featured = false;
                return succeeded(QStringLiteral("已移除"));
            }
        }
        return failed(QStringLiteral("精选记录不存在"));
    });

    // ---- announcement ----------------------------------------------------------------------

    addRoute("POST", QStringLiteral("api/announcement.php"), [](RouteContext& context) {
        // The action comes from the query, while the content comes from the form. It is checked
        // before the role, so an unknown action gets the same answer from everyone.
        if (context.queryValue(QStringLiteral("action")) != u"save")
            return failed(QStringLiteral("未知操作"));
        if (auto refusal = contentRefusal(context, mayEditContent))
            return *refusal;
        if (context.formValue(QStringLiteral("mode")) != QStringLiteral("replace"))
            return failed(QStringLiteral("未知的保存方式"));
        // A reference into the shared data: the public announcement route reads the same object,
        // so a save shows on the next request.
        SampleAnnouncement& announcement = context.data().announcement();
        // A save replaces everything. A field left out of the form becomes empty text and clears
        // what was there.
        announcement.bannerContent = context.formValue(QStringLiteral("banner_content")).value_or(QString());
        announcement.popupContent = context.formValue(QStringLiteral("popup_content")).value_or(QString());
        // Only "1" turns the banner on; a missing field or any other text turns it off.
        announcement.showBanner = context.formValue(QStringLiteral("show_banner")) == QStringLiteral("1");
        // A new version: members who closed the old pop-up see this one.
        announcement.updatedAt = contentNow();
        return succeeded(QStringLiteral("公告已保存"));
    });

    // ---- hotspots --------------------------------------------------------------------------

    addRoute("GET", QStringLiteral("api/hotspots.php"), [state, seedHotspots](RouteContext& context) {
        // A visitor's request may come before any from the console, so the public route seeds too.
        seedHotspots(context);
        QList<const SampleAdminHotspot*> published;
        for (const SampleAdminHotspot& item : std::as_const(state->hotspots)) {
            if (item.slot)
                published.append(&item);
        }
        // The comparison reads both slots without testing them, which relies on the loop above
        // having kept only published stories.
        std::sort(
            published.begin(), published.end(),
            [](const SampleAdminHotspot* a, const SampleAdminHotspot* b) { return *a->slot < *b->slot; });
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (const SampleAdminHotspot* item : published)
            rows.push_back(contentHotspotJson(*item));
        return jsonReply({{"success", true}, {"data", rows}});
    });

    addRoute("GET", QStringLiteral("api/admin_hotspots.php"),
             [seedHotspots, hotspotList](RouteContext& context) {
                 // The refusal comes before seeding, so a request that is turned away leaves the
                 // state alone.
                 if (auto refusal = contentRefusal(context, mayEditContent))
                     return *refusal;
                 seedHotspots(context);
                 return hotspotList({});
             });

    addRoute(
        "POST", QStringLiteral("api/admin_hotspots.php"),
        [state, seedHotspots, hotspotList, photosFor](RouteContext& context) {
            if (auto refusal = contentRefusal(context, mayEditContent))
                return *refusal;
            seedHotspots(context);
            const QString action = context.formValue(QStringLiteral("action")).value_or(QString());
            // Every action must send both numbers, even a save that creates a story, where the
            // version is read but not compared.
            const std::optional<qint64> id = integerText(context.formValue(QStringLiteral("id")));
            const std::optional<qint64> version = integerText(context.formValue(QStringLiteral("version")));
            if (!id || !version)
                return failed(QStringLiteral("参数错误"));
            const QString stale = QStringLiteral("热点已被其他人修改，请刷新后重试");

            if (action == u"save") {
                const QString title = context.formValue(QStringLiteral("title")).value_or(QString());
                const QString body = context.formValue(QStringLiteral("body")).value_or(QString());
                // Trimming is for the test only; the text is stored as typed, outer blanks
                // included.
                if (title.trimmed().isEmpty() || body.trimmed().isEmpty())
                    return failed(QStringLiteral("标题和正文不能为空"));
                const QStringList registrations = contentSplitRegistrations(
                    context.formValue(QStringLiteral("registrations")).value_or(QString()));
                SampleAdminHotspot* item = nullptr;
                // Id 0 asks for a new story; any other id must exist and match the loaded version.
                if (*id == 0) {
                    // The pointer is taken after the append, since growing the list may move its
                    // items. The new story starts at version 1 and without a slot.
                    state->hotspots.append(SampleAdminHotspot{});
                    item = &state->hotspots.last();
                    item->id = ++state->lastHotspotID;
                } else {
                    item = state->hotspot(*id);
                    if (!item)
                        return failed(QStringLiteral("热点不存在"));
                    // If the console loaded version 3 and another save has made it 4, a request
                    // carrying 3 is refused instead of overwriting that work.
                    if (item->version != *version)
                        return failed(stale);
                    ++item->version;
                }
                item->title = title;
                item->body = body;
                // Editing only the text keeps the stored photos. They are fetched again when the
                // registrations differ, in order as well as content, or when there are none yet,
                // as with a new story.
                if (item->registrations != registrations || item->photos.empty()) {
                    item->registrations = registrations;
                    item->photos = photosFor(context, registrations);
                }
                return hotspotList(QStringLiteral("已保存"));
            }

            // The remaining actions need an existing story at the loaded version, so an unknown
            // action sent with a bad id is answered as a missing story.
            SampleAdminHotspot* item = state->hotspot(*id);
            if (!item)
                return failed(QStringLiteral("热点不存在"));
            if (item->version != *version)
                return failed(stale);
            if (action == u"publish") {
                if (item->slot)
                    return failed(QStringLiteral("该热点已上架"));
                // Checked before a place is searched for, so at least one is free when the loop
                // below starts.
                if (state->publishedCount() >= kSampleHotspotPlaces)
                    return failed(QStringLiteral("最多同时上架两个热点，请先下架一个"));
                // Finds the lowest free place: if only place 2 is taken the story gets 1, if only
                // place 1 is taken it gets 2. Unpublished stories have an empty slot, which equals
                // no number.
                int slot = 1;
                while (std::any_of(state->hotspots.cbegin(), state->hotspots.cend(),
                                   [slot](const SampleAdminHotspot& other) { return other.slot == slot; }))
                    ++slot;
                item->slot = slot;
                // The first date is kept when a story is published again. The empty test covers
                // seeded stories, whose date is set to empty text when the seed has none.
                if (!item->publishedAt || item->publishedAt->isEmpty())
                    item->publishedAt = contentNow();
                ++item->version;
                return hotspotList(QStringLiteral("已上架"));
            }
            if (action == u"unpublish") {
                if (!item->slot)
                    return failed(QStringLiteral("该热点未上架"));
                // Only the slot is cleared; the other published story keeps its place, so a story
                // in place 2 does not move up to 1.
                item->slot.reset();
                ++item->version;
                return hotspotList(QStringLiteral("已下架"));
            }
            if (action == u"swap") {
                SampleAdminHotspot* other = nullptr;
                // Looks for the other published story; the count test below makes sure there is
                // just one to find.
                for (SampleAdminHotspot& candidate : state->hotspots) {
                    if (candidate.slot && candidate.id != item->id)
                        other = &candidate;
                }
                if (!item->slot || !other || state->publishedCount() != kSampleHotspotPlaces)
                    return failed(QStringLiteral("只有两个已上架的热点可以交换位置"));
                // Both stories changed place, so both versions rise, and a console still holding
                // either old version must reload before changing that story.
                std::swap(item->slot, other->slot);
                ++item->version;
                ++other->version;
                return hotspotList(QStringLiteral("已交换位置"));
            }
            return failed(QStringLiteral("未知操作"));
        });
}

} // namespace skyvane::sample
