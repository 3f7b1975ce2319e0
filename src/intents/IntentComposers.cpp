/*
 * Turns the JSON bodies of the service's replies into the sentences intents answer with, making no
 * requests itself. The two compose functions are the way in: each refuses replies nested too
 * deeply or without a true "success", then picks the sentence for the kind. The builders read
 * members through helpers that accept null, so a missing level of the JSON needs no check of its
 * own. Absent data yields a "nothing today" or shorter sentence where the reply still makes sense,
 * and otherwise a URLError, which makeIntentAnswer turns into a failure sentence.
 */
#include "intents/IntentComposers.h"

#include "intents/IntentHTTP.h"
#include "intents/SVIntentText.h"
#include "net/CodePointOrder.h"
#include "net/DownloadLimits.h"
#include "net/ShanghaiDate.h"
#include "net/UserPerceivedText.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace skyvane {

namespace {

using Json = nlohmann::json;

constexpr qsizetype kPhotographerBioLimit = 140;
constexpr int kRecentAchievementCount = 3;

// Being noreturn, it can end a branch of a function that returns a value. Its code gets the
// general failure sentence, since intentFailureSentence singles out only
// userAuthenticationRequired.
[[noreturn]] void throwUnreadable() {
    throw URLError(URLError::Code::cannotParseResponse);
}

// A number or JSON null counts as absent and is not converted. The type check has to come first
// because get_ref throws for any other type.
std::optional<QString> jsonText(const Json* value) {
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string&>());
}

// Missing and wrongly typed members both give null, so calls can be nested: if "photographer" is
// absent, asking the result for "user" gives null again.
const Json* objectMember(const Json* object, const char* key) {
    const Json* member = jsonMember(object, key);
    return member && member->is_object() ? member : nullptr;
}

QString dailyAircraftSentence(const Json& reply) {
    const std::optional<QString> registration =
        jsonText(jsonMember(objectMember(&reply, "aircraft"), "registration_number"));
    if (!registration || registration->trimmed().isEmpty())
        return intentText(QStringLiteral("今天暂无每日飞机。"));
    return intentFormat(QStringLiteral("今日飞机的注册号是 %@。"), {*registration});
}

// The count comes from the caller; the list only adds a detail about one photo, so trouble with
// the list shortens the answer to the base sentence and never fails it. With pending 3 and a first
// pending photo 41 that has 5 ahead, the answer names 3, then 41 and 5.
QString reviewProgressSentence(const Json& reply, qint64 pending) {
    if (pending < 1)
        return intentText(QStringLiteral("你目前没有待审核照片。"));
    const QString base = intentFormat(QStringLiteral("你有 %lld 张照片待审核。"), {pending});
    // "data" when present, whatever it holds; "photos" only without it.
    const Json* list = reply.contains("data") ? jsonMember(&reply, "data") : jsonMember(&reply, "photos");
    // A single element that is no object drops the detail altogether. An empty array passes this
    // test and leaves at the search below.
    if (!list || !list->is_array() ||
        !std::all_of(list->begin(), list->end(), [](const Json& element) { return element.is_object(); }))
        return base;
    // Takes the first match in the reply's own order. A missing status is an empty optional, which
    // never equals the text.
    const auto first = std::find_if(list->begin(), list->end(), [](const Json& element) {
        return jsonText(jsonMember(&element, "status")) == QStringLiteral("pending");
    });
    if (first == list->end())
        return base;
    const std::optional<qint64> id = lenientNonNegativeInt(jsonMember(&*first, "id"));
    if (!id || *id < 1)
        return base;
    // Tested before the queue counts, so a photo already under review is not described as waiting.
    // The lenient reader lets true, 1 and "1" all count.
    if (lenientNonNegativeInt(jsonMember(&*first, "review_in_progress")) == 1)
        return base + intentFormat(QStringLiteral("其中照片 %lld 正在审核。"), {*id});
    std::optional<qint64> ahead = lenientNonNegativeInt(jsonMember(&*first, "review_queue_ahead_count"));
    // The second key is read only when the first is missing or unreadable; a first value of 0 is
    // kept and reported as 0 photos ahead.
    if (!ahead)
        ahead = lenientNonNegativeInt(jsonMember(&*first, "queue_ahead_count"));
    if (!ahead)
        return base;
    return base + intentFormat(QStringLiteral("其中照片 %lld 前方还有 %lld 张照片。"), {*id, *ahead});
}

// The reference points into `reply`, which must outlive it.
const Json& quotaOf(const Json& reply) {
    const Json* quota = objectMember(&reply, "quota");
    if (!quota)
        throwUnreadable();
    return *quota;
}

QString uploadQuotaSentence(const Json& reply) {
    const Json& quota = quotaOf(reply);
    // Answered before "remaining" is read, so an unlimited account whose reply omits that number
    // does not end in a failure.
    if (readsAsTrue(jsonMember(&quota, "unlimited")))
        return intentText(QStringLiteral("你的上传次数不限。"));
    const std::optional<qint64> remaining = nonNegativeInt(jsonMember(&quota, "remaining"));
    if (!remaining)
        throwUnreadable();
    QString text = intentFormat(QStringLiteral("你还可以上传 %lld 张照片。"), {*remaining});
    // The reset time is an extra: when it is missing, no string or not in the strict form, only
    // this second sentence is left out.
    if (const auto resetText = jsonText(jsonMember(&quota, "next_reset_at"))) {
        if (const auto moment = parseStrictISO8601(*resetText)) {
            const QString when =
                formatShanghaiDate(*moment, DateStyle::Medium, DateStyle::Short, intentLocale());
            text += intentFormat(QStringLiteral("下次重置时间为北京时间 %@。"), {when});
        }
    }
    return text;
}

// Any gap in the photographer's data, an id of 0 included, reads as no photographer today and
// gives no destination. `user` may still be null when id and username are read, which jsonMember
// allows.
ComposedAnswer dailyPhotographerAnswer(const Json& reply) {
    const Json* user = objectMember(objectMember(&reply, "photographer"), "user");
    const std::optional<qint64> id = nonNegativeInt(jsonMember(user, "id"));
    const std::optional<QString> username = jsonText(jsonMember(user, "username"));
    if (!user || !id || *id < 1 || !username)
        return {intentText(QStringLiteral("今天暂无每日摄影师。")), std::nullopt};
    QString text = intentFormat(QStringLiteral("今日摄影师是 %@。"), {*username});
    // Trimming serves only to detect a blank bio; the prefix is cut from the text as it was sent.
    if (const auto bio = jsonText(jsonMember(user, "bio")); bio && !bio->trimmed().isEmpty())
        text += userPerceivedPrefix(*bio, kPhotographerBioLimit);
    return {text, SVAppIntentDestination::profile(*id)};
}

QString campaignSentence(const Json& reply) {
    const std::optional<QString> phase = jsonText(jsonMember(&reply, "phase"));
    if (!phase)
        throwUnreadable();
    // Returns before the viewer is looked at, so an upcoming campaign needs neither "viewer_id"
    // nor "me" in the reply.
    if (*phase == u"upcoming")
        return intentText(QStringLiteral("11月传图活动尚未开始。"));
    if (*phase != u"active" && *phase != u"ended")
        throwUnreadable();
    const QString status = *phase == u"ended"
                               ? intentText(QStringLiteral("11月传图活动已结束，排名仍以最终结算为准。"))
                               : intentText(QStringLiteral("11月传图活动正在进行，当前排名为暂定排名。"));
    // A reply without a positive viewer id counts as signed out, and the code thrown leads to the
    // sign-in sentence. This must precede the "me" test, or a signed-out user would be told that
    // staff are not ranked.
    const std::optional<qint64> viewer = nonNegativeInt(jsonMember(&reply, "viewer_id"));
    if (!viewer || *viewer < 1)
        throw URLError(URLError::Code::userAuthenticationRequired);
    const Json* me = objectMember(&reply, "me");
    if (!me)
        return status + intentText(QStringLiteral("审核员、高级审核员、管理员和运营不参与排名。"));
    const std::optional<qint64> count = nonNegativeInt(jsonMember(me, "count"));
    if (!count)
        throwUnreadable();
    // Unlike the count, the rank may be missing or 0, which leads to the unranked sentence below.
    // Both ranked texts take rank first and count second: rank 4 with 12 photos, tied, fills in 4
    // and then 12.
    const std::optional<qint64> rank = nonNegativeInt(jsonMember(me, "rank"));
    if (rank && *rank >= 1) {
        const QString key = readsAsTrue(jsonMember(me, "tied"))
                                ? QStringLiteral("你目前并列第 %lld，有效照片 %lld 张。")
                                : QStringLiteral("你目前排名第 %lld，有效照片 %lld 张。");
        return status + intentFormat(key, {*rank, *count});
    }
    return status + intentFormat(QStringLiteral("你目前有 %lld 张有效照片，暂无排名。"), {*count});
}

QString achievementsSentence(const Json& reply) {
    const std::optional<qint64> user = nonNegativeInt(jsonMember(&reply, "user_id"));
    if (!user || *user < 1)
        throwUnreadable();
    const Json* items = jsonMember(&reply, "items");
    if (!items || !items->is_array() ||
        !std::all_of(items->begin(), items->end(), [](const Json& item) { return item.is_object(); }))
        throwUnreadable();
    qint64 unlocked = 0;
    // Holds pointers into the reply's array, valid because the reply is const here and outlives
    // the list.
    QList<std::pair<QString, const Json*>> dated;
    for (const Json& item : *items) {
        if (!readsAsTrue(jsonMember(&item, "unlocked")))
            continue;
        // Counted before the date is looked at, so an unlocked achievement without a date is in
        // the total but cannot be named as recent. Three items, two unlocked and one of those
        // dated, read as 2 of 3 with one title.
        ++unlocked;
        if (const auto at = jsonText(jsonMember(&item, "unlocked_at")))
            dated.append({*at, &item});
    }
    QString text =
        intentFormat(QStringLiteral("你已获得 %lld 个成就，共 %lld 个。"), {unlocked, qint64(items->size())});
    // Newest first by comparing the timestamps as text, which follows time as long as they share
    // one format and offset. The stable sort keeps the reply's order for equal timestamps.
    std::stable_sort(dated.begin(), dated.end(),
                     [](const auto& a, const auto& b) { return compareCodePoints(a.first, b.first) > 0; });
    QStringList titles;
    // An entry without a title is skipped, not replaced by the fourth newest, so fewer than three
    // titles may be named.
    for (qsizetype i = 0; i < std::min<qsizetype>(dated.size(), kRecentAchievementCount); ++i) {
        if (const auto title = jsonText(jsonMember(dated[i].second, "title")))
            titles.append(intentText(*title));
    }
    const QString joined = titles.join(QStringLiteral(", "));
    if (!joined.isEmpty())
        text += intentFormat(QStringLiteral("最近获得的成就是：%@。"), {joined});
    return text;
}

} // namespace

// Every kind other than dailyAircraft and reviewProgress reaches the three-count sentence at the
// end, so callers must first let composeAccountAnswer take the kinds it handles.
QString composeBasicAnswer(const QByteArray& bytes, SVIntentAnswerKind kind) {
    if (jsonNestingExceeds(bytes))
        throw URLError(URLError::Code::badServerResponse);
    const Json reply = Json::parse(bytes.cbegin(), bytes.cend());
    if (!reply.is_object() || !readsAsTrue(jsonMember(&reply, "success")))
        throw URLError(URLError::Code::badServerResponse);
    if (kind == SVIntentAnswerKind::dailyAircraft)
        return dailyAircraftSentence(reply);
    const Json* stats = objectMember(&reply, "stats");
    const std::optional<qint64> pending = lenientNonNegativeInt(jsonMember(stats, "pending_count"));
    if (!pending)
        throwUnreadable();
    // Returns before the other two counts are read, so review progress does not depend on them.
    if (kind == SVIntentAnswerKind::reviewProgress)
        return reviewProgressSentence(reply, *pending);
    const std::optional<qint64> approved = lenientNonNegativeInt(jsonMember(stats, "approved_count"));
    const std::optional<qint64> rejected = lenientNonNegativeInt(jsonMember(stats, "rejected_count"));
    if (!approved || !rejected)
        throwUnreadable();
    return intentFormat(QStringLiteral("你的照片已通过 %lld 张，待审核 %lld 张，已拒绝 %lld 张。"),
                        {*approved, *pending, *rejected});
}

std::optional<ComposedAnswer> composeAccountAnswer(const QByteArray& bytes, SVIntentAnswerKind kind) {
    // Sorts out these kinds before any parsing, so even malformed bytes give no answer here
    // instead of an exception.
    switch (kind) {
    case SVIntentAnswerKind::dailyAircraft:
    case SVIntentAnswerKind::myPhotos:
    case SVIntentAnswerKind::reviewProgress:
        return std::nullopt;
    default:
        break;
    }
    const Json reply = readSuccessObject(bytes);
    switch (kind) {
    case SVIntentAnswerKind::uploadQuota:
        return ComposedAnswer{uploadQuotaSentence(reply), std::nullopt};
    case SVIntentAnswerKind::resetCards: {
        const std::optional<qint64> cards = nonNegativeInt(jsonMember(&quotaOf(reply), "reset_cards"));
        if (!cards)
            throwUnreadable();
        return ComposedAnswer{intentFormat(QStringLiteral("你还有 %lld 张重置卡。"), {*cards}), std::nullopt};
    }
    case SVIntentAnswerKind::dailyPhotographer:
        return dailyPhotographerAnswer(reply);
    case SVIntentAnswerKind::campaign:
        return ComposedAnswer{campaignSentence(reply), std::nullopt};
    case SVIntentAnswerKind::achievements:
        return ComposedAnswer{achievementsSentence(reply), std::nullopt};
    default:
        // The airport kinds are answered by their own intents.
        throwUnreadable();
    }
}

// The result keeps the written offset: "2025-06-01T08:00:00+08:00" becomes 08:00 at 28800 seconds
// east, the same moment as 00:00Z.
std::optional<QDateTime> parseStrictISO8601(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{"
                                                        "2}):([0-9]{2})(Z|([+-])([0-9]{2}):([0-9]{2}))$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // The pattern checks only digits and separators; a date such as 2025-02-30 or a time such as
    // 24:00:00 matches it and is refused here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    if (match.captured(7) != u"Z") {
        const int hours = match.captured(9).toInt();
        const int minutes = match.captured(10).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // The sign covers hours and minutes together: "-03:30" gives -(10800 + 1800) = -12600
        // seconds.
        offset = (hours * 3600 + minutes * 60) * (match.captured(8) == u"-" ? -1 : 1);
    }
    return QDateTime(date, time, QTimeZone(offset));
}

} // namespace skyvane
