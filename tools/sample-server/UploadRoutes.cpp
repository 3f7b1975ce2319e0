// The upload: the weekly quota with its reset cards, the upload itself (stored as a pending photo
// of the member), the registration database, the detail of a member's own photo that the
// re-upload pre-fills from, and the re-upload of a rejected photo.

#include "RouteContext.h"
#include "SampleServer.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <memory>

namespace skyvane::sample {

namespace {

using test::ScriptedReply;

// Serves the member's side of uploading: weekly quota, reset cards, new photos, replacements for
// rejected ones and a registration lookup. The quota handlers and the upload share one UploadWeek,
// so an upload raises the count that the quota reply shows and a reset card sets it back to zero.
// Photos and their image bytes go into the server's SampleData instead, where new and replaced
// pictures become pending. Uploads validate everything before they store anything.
constexpr int kWeeklyUploadLimit = 10;
constexpr int kStartingResetCards = 2;

// A member missing from used has uploaded nothing, and one missing from resetCards still holds the
// starting number. Readers must pass that default themselves, as quotaJson does.
struct UploadWeek {
    QHash<qint64, int> used;       // by member, this week
    QHash<qint64, int> resetCards; // by member, once touched
    QSet<QString> spentRequests;   // reset-card request ids already honoured
};

struct SampleRegistration {
    const char* registration;
    const char* airline;
    const char* model;
};

// The registration database: aircraft the seeded photos show, and a few more.
const SampleRegistration kSampleRegistrations[] = {
    {"B-6543", "中国国际航空", "Airbus A330-343"}, {"B-1234", "中国东方航空", "Boeing 737-89P"},
    {"B-30EC", "中国南方航空", "Airbus A350-941"}, {"B-2447", "中国国际航空", "Boeing 747-89L"},
    {"B-919A", "中国东方航空", "COMAC C919"},      {"9H-ABC", "Air Malta", "Airbus A320-214"},
    {"N12345", "United Airlines", "Boeing 787-9"}, {"JA873A", "All Nippon Airways", "Boeing 787-9"},
};

// Falls back to a fixed offset of eight hours when the system's time zone data does not know the
// zone, so the reset time can still be computed.
QTimeZone sampleShanghai() {
    const QTimeZone zone(QByteArrayLiteral("Asia/Shanghai"));
    return zone.isValid() ? zone : QTimeZone(8 * 3600);
}

// Next Monday 00:00 in Shanghai time, with its offset.
QString nextWeeklyReset() {
    const QDateTime now = QDateTime::currentDateTime().toTimeZone(sampleShanghai());
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so the step is 7 days on a Monday, 5 on a
    // Wednesday and 1 on a Sunday. On a Monday the result is the following one, never today.
    const QDate monday = now.date().addDays(8 - now.date().dayOfWeek());
    return QDateTime(monday, QTime(0, 0), sampleShanghai()).toString(Qt::ISODate);
}

// Reads through value(), so asking for the quota adds no entries to the week.
nlohmann::ordered_json quotaJson(const SampleMember& member, UploadWeek& week) {
    const int used = week.used.value(member.id);
    const bool unlimited = member.role != u"user";
    const int cards = week.resetCards.value(member.id, kStartingResetCards);
    nlohmann::ordered_json quota;
    quota["limit"] = kWeeklyUploadLimit;
    // Members with a role other than "user" may go past the limit; after 12 uploads this shows 0
    // and not -2, while can_upload stays true for them.
    quota["remaining"] = std::max(0, kWeeklyUploadLimit - used);
    quota["used"] = used;
    quota["reject_deductions"] = 0;
    quota["appeal_restores"] = 0;
    quota["date"] = utf8(QDate::currentDate().toString(Qt::ISODate));
    quota["can_upload"] = unlimited || used < kWeeklyUploadLimit;
    quota["unlimited"] = unlimited;
    quota["reset_cards"] = cards;
    quota["next_reset_at"] = utf8(nextWeeklyReset());
    quota["period"] = "week";
    return quota;
}

ScriptedReply readQuota(RouteContext& context, UploadWeek& week) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    return jsonReply({{"success", true}, {"quota", quotaJson(*member, week)}});
}

ScriptedReply useResetCard(RouteContext& context, UploadWeek& week) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    const auto body = context.jsonObject();
    const auto action = body ? stringMember(*body, "action") : std::nullopt;
    const auto requestID = body ? stringMember(*body, "request_id") : std::nullopt;
    // The request id is required because it is what recognises a resent request.
    if (!action || *action != u"use_reset_card" || !requestID || requestID->isEmpty())
        return failed(QStringLiteral("请求无效"));
    // The same request id twice is one use: a resent request spends no second card.
    if (!week.spentRequests.contains(*requestID)) {
        // The starting cards have to be inserted first, since operator[] would create a missing
        // entry with 0 and the member would appear to have none.
        if (!week.resetCards.contains(member->id))
            week.resetCards.insert(member->id, kStartingResetCards);
        int& cards = week.resetCards[member->id];
        // This refusal does not record the request id, so the same id can still succeed once a
        // card is available.
        if (cards <= 0)
            return jsonReply(
                {{"success", false}, {"message", "没有可用的重置卡"}, {"quota", quotaJson(*member, week)}});
        // With 2 cards and 10 uploads used, this leaves 1 card and the full 10 uploads. The id is
        // recorded together with the change, and a repeat skips the block but gets the same
        // success message with the current quota.
        cards -= 1;
        week.used[member->id] = 0;
        week.spentRequests.insert(*requestID);
    }
    return jsonReply({{"success", true},
                      {"message", "已使用一张重置卡，本周额度已恢复"},
                      {"quota", quotaJson(*member, week)}});
}

// Takes the reply by value, sets the delay from the sample data and hands it back. Only successful
// uploads and re-uploads pass through it; refusals are returned without this delay.
ScriptedReply slowedUpload(ScriptedReply reply, const SampleData& data) {
    reply.delayMs = data.uploadReplyDelayMs();
    return reply;
}

ScriptedReply upload(RouteContext& context, UploadWeek& week) {
    SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    const auto parts = parseMultipart(context.request());
    // FF D8 is the marker that opens a JPEG file. Only these two bytes are examined; the rest of
    // the picture is not decoded.
    if (!parts || !parts->hasFile || !parts->file.startsWith("\xFF\xD8"))
        return failed(QStringLiteral("请上传 JPEG 图片"));
    const QString title = parts->text.value(QStringLiteral("title"));
    if (title.isEmpty())
        return failed(QStringLiteral("请填写作品名称"));
    const bool unlimited = member->role != u"user";
    // The count is taken before this upload: with 9 used the tenth goes through, and with 10 the
    // next is refused.
    if (!unlimited && week.used.value(member->id) >= kWeeklyUploadLimit)
        return failed(QStringLiteral("本周上传额度已用完"));

    SampleData& data = context.data();
    qint64 id = 0;
    int pendingAhead = 0;
    // One pass finds the highest id and counts the pending photos. The new photo is not in the
    // list yet, so it does not count itself; in an empty list it would get id 1.
    for (const SamplePhoto& photo : data.photos()) {
        id = std::max(id, photo.id);
        pendingAhead += photo.status == u"pending" ? 1 : 0;
    }
    SamplePhoto photo;
    photo.id = id + 1;
    photo.ownerID = member->id;
    photo.title = title;
    photo.registration = parts->text.value(QStringLiteral("registration_number"));
    photo.airline = parts->text.value(QStringLiteral("airline"));
    photo.airport = parts->text.value(QStringLiteral("airport"));
    photo.aircraftType = parts->text.value(QStringLiteral("aircraft_type"));
    photo.status = QStringLiteral("pending");
    photo.createdAt = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    photo.queueAhead = pendingAhead;
    // The same bytes are stored under all four paths, without any scaling, so each size can be
    // requested at once.
    for (const QString& path :
         {photo.filePath(), photo.largePath(), photo.mediumPath(), photo.thumbnailPath()})
        data.setImage(path, {parts->file, "image/jpeg"});
    data.photos().append(photo);
    week.used[member->id] += 1;
    // The switch works for one upload and clears itself. It comes after the photo is stored and
    // counted, so the client sees a lost reply although the upload took effect.
    if (data.loseNextUploadReply()) {
        data.setLoseNextUploadReply(false);
        return ScriptedReply::dropped();
    }

    nlohmann::ordered_json reply;
    reply["success"] = true;
    reply["message"] = "上传成功，等待审核";
    reply["photo_id"] = photo.id;
    reply["queue_ahead_count"] = pendingAhead;
    // Whole-number percentage that falls as the queue grows: nobody ahead gives 100, and 8 ahead
    // give 800 / 16 = 50.
    reply["queue_progress_percent"] = 100 * 8 / (8 + pendingAhead);
    // Ten minutes for each photo ahead, so 3 ahead make 1800 seconds.
    reply["expected_wait_seconds"] = pendingAhead * 600;
    return slowedUpload(jsonReply(reply), data);
}

// A new picture for one of the member's rejected photos; it goes back into the review queue.
ScriptedReply reupload(RouteContext& context) {
    const SampleMember* member = context.member();
    if (!member)
        return unauthorized();
    const auto parts = parseMultipart(context.request());
    if (!parts || !parts->hasFile || !parts->file.startsWith("\xFF\xD8"))
        return failed(QStringLiteral("请上传 JPEG 图片"));
    const auto id = integerText(parts->text.value(QStringLiteral("photo_id")));
    SampleData& data = context.data();
    for (SamplePhoto& photo : data.photos()) {
        // An unreadable id skips each photo, and another member's photo is passed over too. Both
        // end in the same "not found" reply as an id that does not exist.
        if (!id || photo.id != *id || photo.ownerID != member->id)
            continue;
        if (photo.status != u"rejected")
            return failed(QStringLiteral("只有未通过的照片可以重新上传"));
        // The loop variable is a reference, so these changes land in the stored photo. Id, title
        // and owner stay as they were, and the weekly count is not touched.
        photo.status = QStringLiteral("pending");
        photo.rejectReason.clear();
        photo.createdAt = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        for (const QString& path :
             {photo.filePath(), photo.largePath(), photo.mediumPath(), photo.thumbnailPath()})
            data.setImage(path, {parts->file, "image/jpeg"});
        return slowedUpload(succeeded(QStringLiteral("重新上传成功，等待审核")), data);
    }
    return failed(QStringLiteral("照片不存在"));
}

ScriptedReply registrationLookup(RouteContext& context) {
    if (context.queryValue(QStringLiteral("action")) != u"lookup")
        return failed(QStringLiteral("未知操作"));
    // Upper-cases and keeps only letters and digits, so "b-6543", "B 6543" and "B6543" all find
    // B-6543. Both sides of the comparison go through it.
    const auto normal = [](const QString& text) {
        QString out;
        for (const QChar c : text.toUpper())
            if (c.isLetterOrNumber())
                out += c;
        return out;
    };
    const QString wanted = normal(context.queryValue(QStringLiteral("q")));
    for (const SampleRegistration& row : kSampleRegistrations) {
        // A query made up of punctuation alone normalises to empty text and is treated as not
        // found.
        if (!wanted.isEmpty() && normal(QString::fromUtf8(row.registration)) == wanted) {
            return jsonReply({{"success", true},
                              {"result",
                               {{"registration_number", row.registration},
                                {"aircraft_model", row.model},
                                {"airline", row.airline}}}});
        }
    }
    return jsonReply({{"success", false}, {"result", nullptr}});
}

} // namespace

void SampleServer::addUploadRoutes() {
    // Each lambda holds its own shared pointer to the same week, which keeps it alive as long as
    // one of the routes exists. Calling this function again starts a new week with empty counts.
    auto week = std::make_shared<UploadWeek>();
    addRoute("GET", QStringLiteral("api/upload_quota.php"),
             [week](RouteContext& context) { return readQuota(context, *week); });
    addRoute("POST", QStringLiteral("api/upload_quota.php"),
             [week](RouteContext& context) { return useResetCard(context, *week); });
    addRoute("POST", QStringLiteral("api/upload.php"),
             [week](RouteContext& context) { return upload(context, *week); });
    addRoute("GET", QStringLiteral("api/registration_database.php"), registrationLookup);
    addRoute("POST", QStringLiteral("api/reupload.php"), reupload);
}

} // namespace skyvane::sample
