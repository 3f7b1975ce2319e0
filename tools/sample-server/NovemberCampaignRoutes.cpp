// The November upload campaign's ranking: the seeded members among generated participants with
// drawn avatars, one place shared by two, the plain sample member in second place.

#include "NovemberCampaignRoutes.h"

#include "RouteContext.h"
#include "SampleImageRenderer.h"
#include "SampleServer.h"

#include <QDateTime>

#include <memory>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;
using Json = nlohmann::ordered_json;

// Answers the ranking request with the campaign's dates, its phase, the best entries and the
// caller's own row. The ranking is computed anew for each request from fixed rules: entries are
// put in order first, then get their counts, then places, then tie marks, each pass needing the
// one before. The phase setting and the reference time for moved dates are static, so they hold
// for the whole process and not for one server. A changed phase therefore shows in the next reply.
constexpr double kCampaignRealStart = 1793462400; // 2026-11-01 00:00 UTC+8
constexpr double kCampaignRealEnd = 1796054400;   // 2026-12-01 00:00 UTC+8
constexpr int kCampaignParticipants = 60;
// The generated ids run from 7001 to 7060. Ranking and avatar routes both count from here, so an
// entry's avatar path always has a route.
constexpr qint64 kCampaignFirstParticipant = 7001;

// The first four fields are given on creation; rank and tied are only valid after the later passes
// of campaignRanking().
struct CampaignEntry {
    qint64 id;
    QString username;
    std::optional<QString> avatar;
    qint64 count;
    qint64 rank = 0;
    bool tied = false;
};

// Returns a reference so that setSampleCampaignPhase() can write through it. The real dates apply
// until then.
SampleCampaignPhase& campaignPhaseSlot() {
    static SampleCampaignPhase phase = SampleCampaignPhase::Real;
    return phase;
}

double campaignClock() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Start and end of the campaign, fixed when the server starts so a countdown runs steadily.
std::pair<double, double> campaignDates() {
    // Taken at the first call and kept, so later requests and phase changes work from the same
    // moment.
    static const double startedAt = campaignClock();
    switch (campaignPhaseSlot()) {
    case SampleCampaignPhase::Before: {
        // The start lies 2 days, 3 hours, 4 minutes and 5 seconds ahead, which is 183845 seconds,
        // so each unit of a countdown has its own value. The campaign then lasts 30 days, as the
        // real one does.
        const double start = startedAt + 2 * 86400 + 3 * 3600 + 4 * 60 + 5;
        return {start, start + 30 * 86400};
    }
    case SampleCampaignPhase::During:
        return {startedAt - 10 * 86400, startedAt + 20 * 86400};
    case SampleCampaignPhase::After:
        return {startedAt - 40 * 86400, startedAt - 10 * 86400};
    case SampleCampaignPhase::Real:
        break;
    }
    return {kCampaignRealStart, kCampaignRealEnd};
}

QString campaignAvatarPath(qint64 id) {
    return QStringLiteral("uploads/campaign/avatars/%1.jpg").arg(id);
}

// The ranking, best first: counts fall, places follow the counts, equal counts share a place.
QList<CampaignEntry> campaignRanking(const SampleData& data) {
    static const char* const stems[] = {"jetwash", "Contrail", "apron", "Finals", "spotter",
                                        "Heavy",   "tailfin",  "Gate",  "runway", "Vortex"};
    QList<CampaignEntry> entries;
    for (int i = 0; i < kCampaignParticipants; ++i) {
        const qint64 id = kCampaignFirstParticipant + i;
        // The stem changes with each entry and the number after ten of them, so names stay unique:
        // 0 gives jetwash_1, 10 gives jetwash_2 and 59 gives Vortex_6.
        CampaignEntry entry{id, QString::fromLatin1(stems[i % 10]) + u'_' + QString::number(i / 10 + 1),
                            campaignAvatarPath(id), 0};
        // True for 4, 13, 22 and so on up to 58, seven entries in all.
        if (i % 9 == 4)
            entry.avatar.reset(); // the client falls back to the default avatar
        entries.append(entry);
    }
    // The seeded ordinary members among them, sample_user second; staff take no part.
    const auto seeded = [&](qint64 id, int position) {
        if (const SampleMember* member = data.member(id); member && member->role == u"user")
            entries.insert(position, {id, member->username, member->avatarPath(), 0});
    };
    // Positions count from zero, so these become places 2 and 21. The order matters: inserting at
    // 1 after inserting at 20 would push the later member down by one.
    seeded(5, 1);
    seeded(6, 20);
    // The counts run 120, 115, 110, 105, 105, 100 and then fall by one: 99, 98 and so on.
    qint64 count = 125;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Places 4 and 5 hold the same count, and so share place 4; no other place is shared.
        if (i != 4)
            count -= i < 6 ? 5 : 1;
        entries[i].count = std::max<qint64>(count, 1);
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const bool sameAsBefore = i > 0 && entries[i].count == entries[i - 1].count;
        // A shared place uses up the next one: the fourth and fifth entries both get 4, and the
        // sixth gets 6.
        entries[i].rank = sameAsBefore ? entries[i - 1].rank : qint64(i + 1);
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Looks both ways because the first of two equal entries can only learn of the tie from
        // the one after it.
        const bool before = i > 0 && entries[i - 1].count == entries[i].count;
        const bool after = i + 1 < entries.size() && entries[i + 1].count == entries[i].count;
        entries[i].tied = before || after;
    }
    return entries;
}

Json campaignEntryJson(const CampaignEntry& entry) {
    Json out = {{"id", entry.id}, {"username", utf8(entry.username)}};
    // A missing avatar is sent as null, so the key is always present.
    out["avatar"] = entry.avatar ? Json(utf8(*entry.avatar)) : Json(nullptr);
    out["count"] = entry.count;
    out["rank"] = entry.rank;
    out["tied"] = entry.tied;
    return out;
}

ScriptedReply novemberCampaign(RouteContext& context) {
    const QList<CampaignEntry> ranking = campaignRanking(context.data());
    const SampleMember* member = context.member();
    const bool full = context.queryValue(QStringLiteral("scope")) == u"full";
    const auto [start, end] = campaignDates();
    Json rankings = Json::array();
    // Without the full scope only the first five rows are sent.
    for (qsizetype i = 0; i < ranking.size() && (full || i < 5); ++i)
        rankings.push_back(campaignEntryJson(ranking[i]));
    const double now = campaignClock();
    // The intents' answers read the campaign's state from this word.
    const char* phase = now < start ? "upcoming" : (now >= end ? "ended" : "active");
    Json body = {{"success", true},    {"phase", phase}, {"server_time", now},
                 {"starts_at", start}, {"ends_at", end}, {"rankings", rankings}};
    // Stays null for a signed-out caller and for a member who is not in the ranking, such as
    // staff. The search below covers the whole ranking, so a member in place 21 gets a row even
    // when only five are listed.
    body["me"] = nullptr;
    body["viewer_id"] = member ? Json(member->id) : Json(nullptr);
    if (member) {
        for (const CampaignEntry& entry : ranking)
            if (entry.id == member->id)
                body["me"] = campaignEntryJson(entry);
    }
    return jsonReply(body);
}

} // namespace

std::optional<SampleCampaignPhase> sampleCampaignPhase(const QString& text) {
    if (text == u"before")
        return SampleCampaignPhase::Before;
    if (text == u"during")
        return SampleCampaignPhase::During;
    if (text == u"after")
        return SampleCampaignPhase::After;
    return std::nullopt;
}

void setSampleCampaignPhase(SampleCampaignPhase phase) {
    campaignPhaseSlot() = phase;
}

void SampleServer::addNovemberCampaignRoutes() {
    addRoute("GET", QStringLiteral("api/november_campaign.php"), novemberCampaign);
    // The participants' avatars, drawn on first request.
    static const QColor colours[] = {QColor(0x2c, 0x3e, 0x50), QColor(0x16, 0xa0, 0x85),
                                     QColor(0xd3, 0x54, 0x00), QColor(0x8e, 0x44, 0xad),
                                     QColor(0x27, 0xae, 0x60), QColor(0xc0, 0x39, 0x2b)};
    for (int i = 0; i < kCampaignParticipants; ++i) {
        const qint64 id = kCampaignFirstParticipant + i;
        addRoute("GET", campaignAvatarPath(id), [id, i](RouteContext&) {
            // Shared by the handlers of all these routes, since they come from the same lambda,
            // hence the key by id. Each picture is drawn once: id 7007 has i = 6, which gives the
            // label "7" and the first colour again.
            static QHash<qint64, QByteArray> drawn;
            auto it = drawn.find(id);
            if (it == drawn.end())
                it =
                    drawn.insert(id, SampleImageRenderer::avatarJpeg(QString::number(i + 1), colours[i % 6]));
            return ScriptedReply::bytes(*it, "image/jpeg");
        });
    }
}

} // namespace skyvane::sample
