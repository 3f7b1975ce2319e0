/*
 * Defines the intents that answer with data instead of opening a page. Each one comes down to an
 * answer kind, for which answerReadIntent() awaits the answer and wraps it as an outcome. The
 * account intent picks its kind at run time from kAccountQueryRows, and the same table supplies
 * its choices and the names its reader accepts, so a new row extends all three together.
 */
#include "intents/IntentHTTP.h"
#include "intents/SVIntentAnswerView.h"
#include "intents/SVIntentCatalog.h"
#include "intents/SVIntentText.h"

namespace skyvane {

namespace {

struct AccountQueryRow {
    // The identifier that readAccountQuery() returns and performReadAccountInformation() looks up.
    // It must be unique in the table, since the first match wins.
    const char* raw;
    const char* title;
    // Both places need a text. A null one would become an empty name, and blank input would then
    // match that row.
    const char* synonyms[2];
    SVIntentAnswerKind kind;
};

// SVAccountQuery, in declaration order.
constexpr AccountQueryRow kAccountQueryRows[] = {
    {"uploadQuota", "上传额度", {"剩余上传次数", "还能上传多少张照片"}, SVIntentAnswerKind::uploadQuota},
    {"resetCards", "重置卡", {"重置卡数量", "剩余重置卡"}, SVIntentAnswerKind::resetCards},
    {"achievements", "我的成就", {"成就", "最近获得的成就"}, SVIntentAnswerKind::achievements},
};

QCoro::Task<SVIntentOutcome> answerReadIntent(SVIntentAnswerKind kind) {
    auto answering = makeIntentAnswer(kind);
    SVIntentAnswer answer = co_await std::move(answering);
    co_return readIntentResult(std::move(answer));
}

// Gives each fixed kind a function of its own with the signature that registration takes; the
// arguments are not used.
template <SVIntentAnswerKind Kind> QCoro::Task<SVIntentOutcome> performReadIntent(SVIntentArguments) {
    return answerReadIntent(Kind);
}

// Expects the identifier and not a title: "resetCards" matches the second row and asks for that
// row's kind.
QCoro::Task<SVIntentOutcome> performReadAccountInformation(SVIntentArguments arguments) {
    const QString item = arguments.value(QStringLiteral("item"));
    for (const AccountQueryRow& row : kAccountQueryRows) {
        if (item == QLatin1String(row.raw))
            return answerReadIntent(row.kind);
    }
    // The parameter's reader lets nothing else through.
    return answerReadIntent(SVIntentAnswerKind::uploadQuota);
}

SVIntentDefinition readIntent(const char* typeName, const char* title, SVIntentPerform perform,
                              bool accountData) {
    SVIntentDefinition definition;
    definition.typeName = QString::fromLatin1(typeName);
    definition.title = QString::fromUtf8(title);
    // True marks answers about the member's own data, which then require local device
    // authentication.
    definition.authentication = accountData ? SVIntentAuthentication::requiresLocalDeviceAuthentication
                                            : SVIntentAuthentication::platformDefault;
    definition.perform = perform;
    return definition;
}

} // namespace

// Maps what was said or typed to a row's identifier. "剩余重置卡" is a synonym in the second row and
// gives "resetCards", as does " resetCards " once trimmed. Blank or unknown input gives no value.
std::optional<QString> readAccountQuery(const QString& given) {
    const QString wanted = given.trimmed();
    for (const AccountQueryRow& row : kAccountQueryRows) {
        QStringList names{QString::fromUtf8(row.title), QString::fromUtf8(row.synonyms[0]),
                          QString::fromUtf8(row.synonyms[1])};
        if (wanted == QLatin1String(row.raw))
            return QString::fromLatin1(row.raw);
        for (const QString& name : names) {
            // A name matches as written in the table or as intentText() renders it, the latter
            // without regard to case. The identifier above is compared with case.
            if (wanted == name || wanted.compare(intentText(name), Qt::CaseInsensitive) == 0)
                return QString::fromLatin1(row.raw);
        }
    }
    return std::nullopt;
}

// The last argument of readIntent() decides on authentication: it is false for the daily aircraft
// and the daily photographer and true for the others, the campaign rank included.
void registerReadIntents(SVIntentRegistry& registry) {
    using Kind = SVIntentAnswerKind;
    registry.add(readIntent("SVReadDailyAircraftIntent", "查看每日飞机",
                            performReadIntent<Kind::dailyAircraft>, false));
    registry.add(readIntent("SVReadMyPhotosIntent", "查看我的照片", performReadIntent<Kind::myPhotos>, true));
    registry.add(readIntent("SVReadReviewProgressIntent", "查看审核进度",
                            performReadIntent<Kind::reviewProgress>, true));

    SVIntentDefinition account =
        readIntent("SVReadAccountInformationIntent", "查询账户数据", performReadAccountInformation, true);
    account.discoverable = false;
    // Built from the table, so the choices offered are exactly the identifiers that the reader can
    // return, in the same order.
    QStringList choices;
    for (const AccountQueryRow& row : kAccountQueryRows)
        choices.append(QString::fromLatin1(row.raw));
    account.parameters = {SVIntentParameter{QStringLiteral("item"), QStringLiteral("查询项目"), QString(),
                                            QStringLiteral("要查询上传额度、重置卡，还是我的成就？"),
                                            readAccountQuery, choices, QStringLiteral("账户查询项目")}};
    registry.add(account);
    registry.add(
        readIntent("SVReadUploadQuotaIntent", "查询上传额度", performReadIntent<Kind::uploadQuota>, true));
    registry.add(
        readIntent("SVReadResetCardsIntent", "查询重置卡数量", performReadIntent<Kind::resetCards>, true));
    registry.add(
        readIntent("SVReadAchievementsIntent", "查看我的成就", performReadIntent<Kind::achievements>, true));
    registry.add(readIntent("SVReadDailyPhotographerIntent", "查看每日摄影师",
                            performReadIntent<Kind::dailyPhotographer>, false));
    registry.add(
        readIntent("SVReadCampaignRankIntent", "查询传图活动排名", performReadIntent<Kind::campaign>, true));
}

} // namespace skyvane
