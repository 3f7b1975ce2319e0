// What every member sees: the site announcement, the community figures and the leaderboards.

#include "RouteContext.h"
#include "SampleServer.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

// The match is exact and covers two roles, so an admin or operations member is not counted among
// the reviewers in the community figures.
bool isReviewer(const SampleMember& member) {
    return member.role == u"reviewer" || member.role == u"senior_reviewer";
}

// The single accepted action is "get"; saving goes through the POST route on the same path, which
// rewrites updatedAt with each save.
ScriptedReply announcement(RouteContext& context) {
    if (context.queryValue(QStringLiteral("action")) != u"get")
        return failed(QStringLiteral("未知操作"));
    const SampleAnnouncement& a = context.data().announcement();
    return jsonReply({{"success", true},
                      {"data",
                       {{"id", a.id},
                        {"popup_content", utf8(a.popupContent)},
                        {"banner_content", utf8(a.bannerContent)},
                        {"show_banner", a.showBanner},
                        {"updated_at", utf8(a.updatedAt)}}}});
}

// A status other than the three named ones counts in uploaded alone, so approved, rejected and
// pending need not add up to it.
struct PhotoCounts {
    int uploaded = 0;
    int approved = 0;
    int rejected = 0;
    int pending = 0;
    int featured = 0;
    int appeals = 0;
    int likes = 0;
};

// Without an owner the tally covers the whole site; with one it skips other members' photos. Each
// call walks the full photo list.
PhotoCounts countPhotos(const SampleData& data, std::optional<qint64> owner) {
    PhotoCounts counts;
    for (const SamplePhoto& photo : data.photos()) {
        if (owner && photo.ownerID != *owner)
            continue;
        ++counts.uploaded;
        // Each comparison adds 0 or 1, so one pass fills all the figures.
        counts.approved += photo.status == u"approved";
        counts.rejected += photo.status == u"rejected";
        counts.pending += photo.status == u"pending";
        // Featured and appeals are counted whatever the photo's status is, unlike likes below.
        counts.featured += photo.featured;
        counts.appeals += !photo.appealStatus.isEmpty();
        // Likes count only while a photo is approved: a rejected photo with 12 likes adds 0.
        counts.likes += photo.status == u"approved" ? photo.likes : 0;
    }
    return counts;
}

// A percentage with one decimal, taken over decided photos only, so pending ones don't lower it.
// With 7 approved and 2 rejected, 7000.0 / 9 = 777.8 rounds to 778 and gives 77.8. With nothing
// decided it returns 0.0 instead of dividing by zero.
double passRate(const PhotoCounts& counts) {
    const int decided = counts.approved + counts.rejected;
    return decided == 0 ? 0.0 : std::round(1000.0 * counts.approved / decided) / 10.0;
}

ScriptedReply stats(RouteContext& context) {
    const QString scope = context.queryValue(QStringLiteral("scope"));
    nlohmann::ordered_json data;
    if (scope == u"community") {
        const PhotoCounts counts = countPhotos(context.data(), std::nullopt);
        nlohmann::ordered_json reviewers = nlohmann::ordered_json::array();
        // Reviewers are picked by role alone; the count and the profile list below come from this
        // one array, so they agree.
        for (const SampleMember& member : context.data().members()) {
            if (isReviewer(member))
                reviewers.push_back({{"id", member.id},
                                     {"username", utf8(member.username)},
                                     {"avatar", utf8(member.avatarPath())}});
        }
        // The deltas, the hourly rate and the priority count are fixed sample figures; the photo,
        // member and reviewer numbers are computed from the data.
        data = {{"galleryPhotos", counts.approved},
                {"registeredUsers", context.data().members().size()},
                {"onlineReviewers", reviewers.size()},
                {"pendingPhotos", counts.pending},
                {"galleryTodayDelta", 1},
                {"registeredTodayDelta", 0},
                {"growthPartialDay", true},
                {"onlineReviewerProfiles", reviewers},
                {"priorityPendingPhotos", 0},
                {"reviewedPerHour", 12.5},
                {"totalPhotos", counts.uploaded},
                {"approvedPhotos", counts.approved},
                {"featuredPhotos", counts.featured},
                {"scope", "community"}};
    } else if (scope == u"personal") {
        // Only the personal scope needs a member; the community figures are answered without one.
        const SampleMember* member = context.member();
        if (!member)
            return unauthorized();
        const PhotoCounts counts = countPhotos(context.data(), member->id);
        data = {{"uploadedPhotos", counts.uploaded},
                {"approvedPhotos", counts.approved},
                {"rejectedPhotos", counts.rejected},
                {"featuredPhotos", counts.featured},
                {"passRate", passRate(counts)},
                {"appealCount", counts.appeals},
                {"appealPassRate", 0},
                {"scope", "personal"}};
    } else {
        return failed(QStringLiteral("未知的统计范围"));
    }
    return jsonReply({{"success", true}, {"data", data}, {"scope", utf8(scope)}});
}

// One board: the members with a non-zero figure, highest first.
nlohmann::ordered_json board(const SampleData& data, const char* countKey,
                             const std::function<int(const SampleMember&)>& figure) {
    // Sorting pointers avoids copying members; they hold only as long as the member list is not
    // changed.
    QList<const SampleMember*> ranked;
    for (const SampleMember& member : data.members()) {
        if (figure(member) > 0)
            ranked.append(&member);
    }
    // The stable sort keeps tied members in data order: figures 3, 5, 3 give 5, then the first 3,
    // then the second. The figure is worked out anew in each comparison, which for the photo
    // boards means another walk through the photos.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](const SampleMember* a, const SampleMember* b) { return figure(*a) > figure(*b); });
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const SampleMember* member : ranked) {
        nlohmann::ordered_json row{
            {"id", member->id}, {"username", utf8(member->username)}, {"avatar", utf8(member->avatarPath())}};
        // The frame_icon key is left out when the member wears no frame or the frame id is not
        // found.
        if (member->activeFrame) {
            if (const SampleFrame* frame = data.frame(*member->activeFrame))
                row["frame_icon"] = utf8(frame->iconPath());
        }
        row[countKey] = figure(*member);
        rows.push_back(row);
    }
    return rows;
}

ScriptedReply leaderboard(RouteContext& context) {
    const SampleData& data = context.data();
    // The lambdas may capture by reference because board() finishes with them before this reply is
    // built.
    const auto counts = [&](const SampleMember& member) { return countPhotos(data, member.id); };
    return jsonReply(
        {{"success", true},
         {"data",
          {{"approvedPhotos",
            board(data, "photo_count", [&](const SampleMember& m) { return counts(m).approved; })},
           {"reviewedPhotos",
            board(data, "review_count", [](const SampleMember& m) { return m.reviewsDone; })},
           {"featuredPhotos",
            board(data, "featured_count", [&](const SampleMember& m) { return counts(m).featured; })},
           {"likedPhotographers",
            board(data, "likes_count", [&](const SampleMember& m) { return counts(m).likes; })}}}});
}

} // namespace

// These are the public GET handlers; the one for api/announcement.php shares its path with the
// console's POST handler.
void SampleServer::addCommunityRoutes() {
    addRoute("GET", QStringLiteral("api/announcement.php"), announcement);
    addRoute("GET", QStringLiteral("api/stats.php"), stats);
    addRoute("GET", QStringLiteral("api/leaderboard.php"), leaderboard);
}

} // namespace skyvane::sample
