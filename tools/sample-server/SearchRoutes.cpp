// The global search over the seeded photos, members and activities: whatever holds the text "q",
// ignoring case, in a photo's title or airport, a member's name or city, or an activity's title. Structured
// filters the client may add in "local_filters" are noted in the log and otherwise ignored.

#include "RouteContext.h"
#include "SampleData.h"
#include "SampleServer.h"

#include <cstdio>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

bool holdsSearchText(const QString& text, const QString& query) {
    return text.contains(query, Qt::CaseInsensitive);
}

} // namespace

void SampleServer::addSearchRoutes() {
    addRoute("GET", QStringLiteral("api/app_search.php"), [this](RouteContext& context) {
        const QString query = context.queryValue(QStringLiteral("q")).trimmed();
        const QString filters = context.queryValue(QStringLiteral("local_filters"));
        if (!filters.isEmpty())
            std::fprintf(stderr, "app_search: local_filters %s\n", filters.toUtf8().constData());
        nlohmann::ordered_json photos = nlohmann::ordered_json::array();
        nlohmann::ordered_json users = nlohmann::ordered_json::array();
        nlohmann::ordered_json events = nlohmann::ordered_json::array();
        if (!query.isEmpty()) {
            for (const SamplePhoto& photo : context.data().photos()) {
                // The airport too, as the service's own search does, so "广州" finds the photos
                // taken there.
                if (photo.status == u"approved" &&
                    (holdsSearchText(photo.title, query) || holdsSearchText(photo.airport, query)))
                    photos.push_back({{"id", photo.id},
                                      {"title", utf8(photo.title)},
                                      {"medium_url", utf8(photo.mediumPath())}});
            }
            for (const SampleMember& member : context.data().members()) {
                if (!member.discoverable)
                    continue;
                if (holdsSearchText(member.username, query) || holdsSearchText(member.city, query))
                    users.push_back({{"id", member.id},
                                     {"username", utf8(member.username)},
                                     {"avatar", utf8(member.avatarPath())},
                                     {"city", utf8(member.city)}});
            }
            if (activityTitles_) {
                for (const auto& [id, title] : activityTitles_()) {
                    if (holdsSearchText(title, query))
                        events.push_back({{"id", id}, {"title", utf8(title)}});
                }
            }
        }
        return jsonReply({{"success", true}, {"photos", photos}, {"users", users}, {"events", events}});
    });
}

} // namespace skyvane::sample
