/*
 * Feeds raw JSON reply bodies to the intent composers and compares the exact sentences that come
 * out, with no network in between. Most tests are tables of answer kind, body and expected text,
 * run through composedSentence, which turns thrown errors into one of two fixed texts. Other tests
 * call the count readers, the success check and the time parser directly, because a sentence alone
 * does not show which value was accepted. The default QLocale is shared by the whole process and
 * selects the language, so it is set to Simplified Chinese first and changed only through
 * LocaleScope.
 */
#include "support/TestMain.h"

#include "intents/IntentComposers.h"
#include "intents/IntentHTTP.h"
#include "intents/SVIntentText.h"

#include <nlohmann/json.hpp>

using namespace skyvane;

namespace {

// composedSentence returns these two texts itself, so here they only tell the two error groups
// apart. The wording a real request produces is compared in the HTTP tests.
const QString kOtherErrors = QStringLiteral("暂时无法获取最新数据，请稍后重试，或打开 Skyvane 查看。");
const QString kExpiredLogin = QStringLiteral("登录已过期，请打开 Skyvane 重新登录。");

// What makeIntentAnswer makes of a reply: the composed sentence, or the sentence of its error.
QString composedSentence(const QByteArray& body, SVIntentAnswerKind kind) {
    try {
        // An empty result means the kind does not belong to composeAccountAnswer, and only then
        // does the basic composer get the body. A body that the account composer refuses leaves by
        // exception, so it does not reach composeBasicAnswer.
        if (auto account = composeAccountAnswer(body, kind))
            return account->text;
        return composeBasicAnswer(body, kind);
    } catch (const URLError& error) {
        // The "campaign without viewer" row gets the login sentence this way: its body reports
        // success, yet the composer throws userAuthenticationRequired.
        return error.code() == URLError::Code::userAuthenticationRequired ? kExpiredLogin : kOtherErrors;
    } catch (...) {
        // Malformed JSON surfaces as nlohmann's parse_error, which is not a URLError, so the
        // handler above would let it escape.
        return kOtherErrors;
    }
}

// The argument must be one complete member such as "data":[...], without a comma of its own: the
// fixed part already ends in one. The count is fixed at 2, so a sentence saying 2 photos says
// nothing about the length of the list.
QByteArray reviewReply(const char* photos) {
    return QByteArray(R"({"success":true,"stats":{"pending_count":2},)") + photos + "}";
}

// Five achievements, three unlocked, one of those without a time.
QByteArray achievementsReply() {
    // The number 1 counts as unlocked, the text "true" does not. The two locked items carry the
    // latest times, so they would head the list if they were counted by mistake. The unlocked item
    // without a time adds to the total of 3 but is not named among the latest.
    return R"({"success":true,"user_id":7,"items":[
        {"title":"欢迎加入","unlocked":true,"unlocked_at":"2026-01-02 09:30"},
        {"title":"首次上传","unlocked":true},
        {"title":"初次过审","unlocked":1,"unlocked_at":"2026-03-05 09:30"},
        {"title":"小有成就","unlocked":false,"unlocked_at":"2026-12-31 09:30"},
        {"title":"据理力争","unlocked":"true","unlocked_at":"2026-12-30 09:30"}]})";
}

// Switches the default locale for one test. The destructor does the restoring because a failed
// QCOMPARE returns from the test early. It sets the fixed locale of initTestCase, not the one
// found on entry, so scopes must not be nested: the end of the inner one would leave the outer one
// in Chinese.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() {
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    }
};

} // namespace

// Qt Test runs the private slots as tests and calls a test once for each row that the slot of the
// same name with _data has added.
class TestIntentComposers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test. Without it the sentences would follow the language of the
    // machine running the tests.
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    }

    // Covers the aircraft, photo count and review sentences. Counts are read leniently here, in
    // contrast to the strict reading in the account table.
    void basicSentences_data() {
        using Kind = SVIntentAnswerKind;
        // QFETCH finds columns by name at run time, so names and types here have to match those in
        // basicSentences.
        QTest::addColumn<SVIntentAnswerKind>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("sentence");
        // The two spaces before B are one from the sentence and one from the value; the value's
        // trailing space is kept as well.
        QTest::newRow("registration kept untrimmed")
            << Kind::dailyAircraft
            << QByteArray(R"({"success":true,"aircraft":{"registration_number":" B-1234 "}})")
            << QStringLiteral("今日飞机的注册号是  B-1234 。");
        // Trimming only decides whether there is a registration at all. The number 1 also passes
        // as success.
        QTest::newRow("blank registration")
            << Kind::dailyAircraft << QByteArray(R"({"success":1,"aircraft":{"registration_number":"  "}})")
            << QStringLiteral("今天暂无每日飞机。");
        // An aircraft of the wrong type means no aircraft today, whereas stats of the wrong type,
        // further down, is an error.
        QTest::newRow("no aircraft object")
            << Kind::dailyAircraft << QByteArray(R"({"success":true,"aircraft":[]})")
            << QStringLiteral("今天暂无每日飞机。");
        QTest::newRow("success as text")
            << Kind::dailyAircraft
            << QByteArray(R"({"success":"true","aircraft":{"registration_number":"B-1"}})") << kOtherErrors;
        // Text digits give 12 and true gives 1, so all three counts are usable although only one
        // is a plain number.
        QTest::newRow("lenient counts")
            << Kind::myPhotos
            << QByteArray(
                   R"({"success":true,"stats":{"approved_count":"12","pending_count":3,"rejected_count":true}})")
            << QStringLiteral("你的照片已通过 12 张，待审核 3 张，已拒绝 1 张。");
        // 2.9 is cut to 2, not rounded to 3.
        QTest::newRow("fraction cut")
            << Kind::myPhotos
            << QByteArray(
                   R"({"success":true,"stats":{"approved_count":2.9,"pending_count":0,"rejected_count":0}})")
            << QStringLiteral("你的照片已通过 2 张，待审核 0 张，已拒绝 0 张。");
        // A single unusable count refuses the whole reply; it is not shown as 0. The same holds
        // for a missing one in the next row.
        QTest::newRow("negative pending") << Kind::myPhotos
                                          << QByteArray(R"({"success":true,"stats":{"approved_count":1,)"
                                                        R"("pending_count":-2,"rejected_count":0}})")
                                          << kOtherErrors;
        QTest::newRow("missing rejected")
            << Kind::myPhotos
            << QByteArray(R"({"success":true,"stats":{"approved_count":1,"pending_count":2}})")
            << kOtherErrors;
        QTest::newRow("stats not an object")
            << Kind::reviewProgress << QByteArray(R"({"success":true,"stats":[1]})") << kOtherErrors;
        QTest::newRow("nothing pending")
            << Kind::reviewProgress << QByteArray(R"({"success":true,"stats":{"pending_count":"0"}})")
            << QStringLiteral("你目前没有待审核照片。");
        // The approved entry is passed over and photo 88 is reported. The 2 comes from
        // pending_count, although the list holds only one pending entry.
        QTest::newRow("in review") << Kind::reviewProgress
                                   << reviewReply(R"("data":[{"status":"approved","id":3},)"
                                                  R"({"status":"pending","id":88,"review_in_progress":1}])")
                                   << QStringLiteral("你有 2 张照片待审核。其中照片 88 正在审核。");
        // The photo is not in review, so its place in the queue is told. With
        // review_queue_ahead_count absent, queue_ahead_count supplies the 5.
        QTest::newRow("queue fallback")
            << Kind::reviewProgress
            << reviewReply(R"("data":[{"status":"pending","id":88,)"
                           R"("review_in_progress":0,"queue_ahead_count":5}])")
            << QStringLiteral("你有 2 张照片待审核。其中照片 88 前方还有 5 张照片。");
        // Zero is a real figure: it wins over the 5 in queue_ahead_count, so the choice must test
        // for presence, not for a non-zero value. The list is taken from photos because there is
        // no data key, and an id given as text is accepted.
        QTest::newRow("review queue first")
            << Kind::reviewProgress
            << reviewReply(R"("photos":[{"status":"pending","id":"9",)"
                           R"("review_queue_ahead_count":0,"queue_ahead_count":5}])")
            << QStringLiteral("你有 2 张照片待审核。其中照片 9 前方还有 0 张照片。");
        QTest::newRow("status is case-sensitive")
            << Kind::reviewProgress
            << reviewReply(R"("data":[{"status":"Pending","id":88,"review_in_progress":1}])")
            << QStringLiteral("你有 2 张照片待审核。");
        // The presence of the data key decides, even when its value is null, so the usable entry
        // under photos is not looked at.
        QTest::newRow("data null hides photos")
            << Kind::reviewProgress
            << reviewReply(R"("data":null,"photos":[{"status":"pending","id":88,"review_in_progress":1}])")
            << QStringLiteral("你有 2 张照片待审核。");
        QTest::newRow("no queue figures")
            << Kind::reviewProgress << reviewReply(R"("data":[{"status":"pending","id":88}])")
            << QStringLiteral("你有 2 张照片待审核。");
        // An id of 0 does not name a photo, so the second sentence is dropped even though the
        // entry is in review.
        QTest::newRow("id zero") << Kind::reviewProgress
                                 << reviewReply(
                                        R"("data":[{"status":"pending","id":0,"review_in_progress":1}])")
                                 << QStringLiteral("你有 2 张照片待审核。");
        QTest::newRow("not json") << Kind::myPhotos << QByteArray("<html>oops</html>") << kOtherErrors;
        // Well-formed JSON, but the top level has to be an object.
        QTest::newRow("top level array") << Kind::dailyAircraft << QByteArray("[1,2]") << kOtherErrors;
    }

    void basicSentences() {
        QFETCH(SVIntentAnswerKind, kind);
        QFETCH(QByteArray, body);
        QFETCH(QString, sentence);
        QCOMPARE(composedSentence(body, kind), sentence);
    }

    // Covers quota, reset cards, photographer, campaign and achievements. Numbers that go into
    // these sentences are read strictly, and a refused one fails the whole reply.
    void accountSentences_data() {
        using Kind = SVIntentAnswerKind;
        QTest::addColumn<SVIntentAnswerKind>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("sentence");
        // The unlimited flag is decided before remaining, otherwise this reply would announce 0
        // uploads.
        QTest::newRow("unlimited wins")
            << Kind::uploadQuota << QByteArray(R"({"success":true,"quota":{"unlimited":true,"remaining":0}})")
            << QStringLiteral("你的上传次数不限。");
        // 16:00 UTC plus 8 hours is midnight in Beijing, so the date moves from 2 to 3 November.
        QTest::newRow("reset time in Beijing")
            << Kind::uploadQuota
            << QByteArray(
                   R"({"success":true,"quota":{"remaining":12,"next_reset_at":"2026-11-02T16:00:00Z"}})")
            << QStringLiteral("你还可以上传 12 张照片。下次重置时间为北京时间 2026年11月3日 00:00。");
        // The same instant as in the row above, written with an offset, and with remaining as
        // text.
        QTest::newRow("reset time with offset")
            << Kind::uploadQuota
            << QByteArray(
                   R"({"success":true,"quota":{"remaining":"12","next_reset_at":"2026-11-03T00:00:00+08:00"}})")
            << QStringLiteral("你还可以上传 12 张照片。下次重置时间为北京时间 2026年11月3日 00:00。");
        // A time with a space in place of the T is not accepted by the strict parser. That only
        // drops the second sentence; the count is still told, and 12.0 passes because it has no
        // fractional part.
        QTest::newRow("server form is no reset time")
            << Kind::uploadQuota
            << QByteArray(
                   R"({"success":true,"quota":{"remaining":12.0,"next_reset_at":"2026-11-03 00:00:00"}})")
            << QStringLiteral("你还可以上传 12 张照片。");
        QTest::newRow("fractions are no reset time")
            << Kind::uploadQuota
            << QByteArray(
                   R"({"success":true,"quota":{"remaining":1,"next_reset_at":"2026-11-02T16:00:00.5Z"}})")
            << QStringLiteral("你还可以上传 1 张照片。");
        // Strict reading refuses 12.5, where the lenient reading of photo counts would have cut it
        // to 12.
        QTest::newRow("remaining with a fraction")
            << Kind::uploadQuota << QByteArray(R"({"success":true,"quota":{"remaining":12.5}})")
            << kOtherErrors;
        QTest::newRow("remaining true")
            << Kind::uploadQuota << QByteArray(R"({"success":true,"quota":{"remaining":true}})")
            << kOtherErrors;
        QTest::newRow("remaining with a space")
            << Kind::uploadQuota << QByteArray(R"({"success":true,"quota":{"remaining":" 7"}})")
            << kOtherErrors;
        // A missing quota is an error, while a missing photographer is an ordinary answer.
        QTest::newRow("no quota") << Kind::resetCards << QByteArray(R"({"success":true})") << kOtherErrors;
        QTest::newRow("reset cards") << Kind::resetCards
                                     << QByteArray(R"({"success":true,"quota":{"reset_cards":"+3"}})")
                                     << QStringLiteral("你还有 3 张重置卡。");
        // The space after the full stop belongs to the bio, which is appended as it stands. A bio
        // of spaces only, as in the next row, is left out entirely.
        QTest::newRow("photographer with bio")
            << Kind::dailyPhotographer
            << QByteArray(
                   R"({"success":true,"photographer":{"user":{"id":5,"username":"云端","bio":" 爱拍 A380"}}})")
            << QStringLiteral("今日摄影师是 云端。 爱拍 A380");
        QTest::newRow("blank bio") << Kind::dailyPhotographer
                                   << QByteArray(R"({"success":true,"photographer":{"user":{"id":5,)"
                                                 R"("username":"云端","bio":"   "}}})")
                                   << QStringLiteral("今日摄影师是 云端。");
        // An id of 0 counts as no photographer, even with a name present.
        QTest::newRow("photographer id zero")
            << Kind::dailyPhotographer
            << QByteArray(R"({"success":true,"photographer":{"user":{"id":0,"username":"云端"}}})")
            << QStringLiteral("今天暂无每日摄影师。");
        QTest::newRow("no photographer") << Kind::dailyPhotographer << QByteArray(R"({"success":true})")
                                         << QStringLiteral("今天暂无每日摄影师。");
        // This phase needs neither viewer_id nor me, so a reply without them is not taken for an
        // expired login.
        QTest::newRow("campaign upcoming")
            << Kind::campaign << QByteArray(R"({"success":true,"phase":"upcoming"})")
            << QStringLiteral("11月传图活动尚未开始。");
        QTest::newRow("campaign ended tied")
            << Kind::campaign
            << QByteArray(
                   R"({"success":true,"phase":"ended","viewer_id":7,"me":{"count":9,"rank":3,"tied":true}})")
            << QStringLiteral("11月传图活动已结束，排名仍以最终结算为准。你目前并列第 3，有效照片 9 张。");
        // The viewer id may be text, and a tied value of 0 selects the plain ranking sentence.
        QTest::newRow("campaign active ranked")
            << Kind::campaign
            << QByteArray(
                   R"({"success":true,"phase":"active","viewer_id":"7","me":{"count":4,"rank":12,"tied":0}})")
            << QStringLiteral("11月传图活动正在进行，当前排名为暂定排名。你目前排名第 12，有效照片 4 张。");
        // A missing rank is allowed and changes the wording; a missing count, tested below, is an
        // error.
        QTest::newRow("campaign without rank")
            << Kind::campaign
            << QByteArray(R"({"success":true,"phase":"active","viewer_id":7,"me":{"count":0}})")
            << QStringLiteral("11月传图活动正在进行，当前排名为暂定排名。你目前有 0 张有效照片，暂无排名。");
        // A me of null, with a viewer present, is how the reply marks someone who is not ranked.
        QTest::newRow("campaign staff")
            << Kind::campaign << QByteArray(R"({"success":true,"phase":"active","viewer_id":7,"me":null})")
            << QStringLiteral("11月传图活动正在进行，当前排名为暂定排名。"
                              "审核员、高级审核员、管理员和运营不参与排名。");
        // The missing viewer_id is reported as an expired login, not as a broken reply, although
        // me holds a usable count.
        QTest::newRow("campaign without viewer")
            << Kind::campaign << QByteArray(R"({"success":true,"phase":"active","me":{"count":1}})")
            << kExpiredLogin;
        QTest::newRow("campaign phase capitalised")
            << Kind::campaign << QByteArray(R"({"success":true,"phase":"Active","viewer_id":7})")
            << kOtherErrors;
        QTest::newRow("campaign count missing")
            << Kind::campaign
            << QByteArray(R"({"success":true,"phase":"ended","viewer_id":7,"me":{"rank":1}})")
            << kOtherErrors;
        // The March time comes before the January one, so the order is the reverse of the list in
        // the fixture.
        QTest::newRow("achievements latest first")
            << Kind::achievements << achievementsReply()
            << QStringLiteral("你已获得 3 个成就，共 5 个。最近获得的成就是：初次过审, 欢迎加入。");
        QTest::newRow("no achievement unlocked")
            << Kind::achievements
            << QByteArray(R"({"success":true,"user_id":7,"items":[{"title":"欢迎加入","unlocked":false}]})")
            << QStringLiteral("你已获得 0 个成就，共 1 个。");
        // Unlike the campaign, a missing user here gives the general error and not the login
        // sentence.
        QTest::newRow("achievements without user")
            << Kind::achievements << QByteArray(R"({"success":true,"items":[]})") << kOtherErrors;
        QTest::newRow("achievement item not an object")
            << Kind::achievements << QByteArray(R"({"success":true,"user_id":7,"items":[1]})")
            << kOtherErrors;
        QTest::newRow("success false")
            << Kind::uploadQuota << QByteArray(R"({"success":false,"quota":{"remaining":1}})")
            << kOtherErrors;
        // The brackets are balanced, so this is well-formed JSON 100000 levels deep. Handling it
        // by recursion could exhaust the stack; the test needs an ordinary error to come back.
        QTest::newRow("deep nesting")
            << Kind::uploadQuota << QByteArray(100000, '[') + QByteArray(100000, ']') << kOtherErrors;
    }

    void accountSentences() {
        QFETCH(SVIntentAnswerKind, kind);
        QFETCH(QByteArray, body);
        QFETCH(QString, sentence);
        QCOMPARE(composedSentence(body, kind), sentence);
    }

    void achievementsKeepFirstThreeDated() {
        // Latest first, the order is the untitled item, c, d, e, a. Taking three and then leaving
        // out the untitled one gives c, d; filtering before the cut would give c, d, e.
        const QByteArray body = R"({"success":true,"user_id":7,"items":[
            {"title":"a","unlocked":true,"unlocked_at":"2026-01-01"},
            {"unlocked":true,"unlocked_at":"2026-05-01"},
            {"title":"c","unlocked":true,"unlocked_at":"2026-03-01"},
            {"title":"d","unlocked":true,"unlocked_at":"2026-03-01"},
            {"title":"e","unlocked":true,"unlocked_at":"2026-02-01"}]})";
        // The untitled one still takes one of the three places; the tie keeps list order.
        QCOMPARE(composedSentence(body, SVIntentAnswerKind::achievements),
                 QStringLiteral("你已获得 5 个成就，共 5 个。最近获得的成就是：c, d。"));
    }

    // Shows that the bio is cut at 140 visible characters. One family emoji is three emoji joined
    // by two joiners, which makes 8 UTF-16 units in a QString. Cutting at 140 units would keep 17
    // families and break the next one in half; the correct result is 140 families, or 1120 units.
    void photographerBioIsCutByCharacters() {
        const QString family = QStringLiteral("👨‍👩‍👧");
        QString bio;
        for (int i = 0; i < 200; ++i)
            bio += family;
        // Building the reply with the JSON library leaves quoting to it, and toStdString supplies
        // the UTF-8 it requires.
        const nlohmann::json reply = {
            {"success", true},
            {"photographer", {{"user", {{"id", 5}, {"username", "云端"}, {"bio", bio.toStdString()}}}}}};
        const auto answer = composeAccountAnswer(QByteArray::fromStdString(reply.dump()),
                                                 SVIntentAnswerKind::dailyPhotographer);
        QVERIFY(answer);
        QString expected = QStringLiteral("今日摄影师是 云端。");
        for (int i = 0; i < 140; ++i)
            expected += family;
        QCOMPARE(answer->text, expected);
        QCOMPARE(answer->destination, SVAppIntentDestination::profile(5));
        // The body is not JSON, so reading it would throw. An empty result shows that the kind is
        // checked before the body is parsed.
        QVERIFY(!composeAccountAnswer("not even read", SVIntentAnswerKind::myPhotos));
    }

    // Lists one JSON value per row with the result of both readers. They differ only for booleans
    // and fractions: strict refuses them, lenient turns true into 1 and 2.9 into 2.
    void countReaders_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("strict");  // -1: none
        QTest::addColumn<qint64>("lenient"); // -1: none
        QTest::newRow("true") << QByteArray("true") << qint64(-1) << qint64(1);
        QTest::newRow("false") << QByteArray("false") << qint64(-1) << qint64(0);
        QTest::newRow("2.5") << QByteArray("2.5") << qint64(-1) << qint64(2);
        QTest::newRow("2.9") << QByteArray("2.9") << qint64(-1) << qint64(2);
        QTest::newRow("12.0") << QByteArray("12.0") << qint64(12) << qint64(12);
        QTest::newRow("-1") << QByteArray("-1") << qint64(-1) << qint64(-1);
        QTest::newRow("text -3") << QByteArray(R"("-3")") << qint64(-1) << qint64(-1);
        QTest::newRow("text +7") << QByteArray(R"("+7")") << qint64(7) << qint64(7);
        QTest::newRow("text space 7") << QByteArray(R"(" 7")") << qint64(-1) << qint64(-1);
        QTest::newRow("empty text") << QByteArray(R"("")") << qint64(-1) << qint64(-1);
        // The value is 2^63, one more than a qint64 can hold, so the conversion from text has to
        // detect the overflow.
        QTest::newRow("text overflow") << QByteArray(R"("9223372036854775808")") << qint64(-1) << qint64(-1);
        QTest::newRow("largest") << QByteArray("9223372036854775807") << qint64(9223372036854775807)
                                 << qint64(9223372036854775807);
        // This fits an unsigned 64-bit integer, which is how the parser stores it. A plain cast to
        // qint64 would turn it negative.
        QTest::newRow("2^63 as number") << QByteArray("9223372036854775808") << qint64(-1) << qint64(-1);
        // The range has to be checked before the conversion, since converting an out-of-range
        // double to an integer is undefined in C++.
        QTest::newRow("1e300") << QByteArray("1e300") << qint64(-1) << qint64(-1);
        QTest::newRow("null") << QByteArray("null") << qint64(-1) << qint64(-1);
        QTest::newRow("object") << QByteArray("{}") << qint64(-1) << qint64(-1);
    }

    void countReaders() {
        QFETCH(QByteArray, value);
        QFETCH(qint64, strict);
        QFETCH(qint64, lenient);
        const nlohmann::json parsed = nlohmann::json::parse(value.toStdString());
        // A negative number is free to stand for "none" because neither reader can return one.
        const auto asOptional = [](qint64 v) { return v < 0 ? std::nullopt : std::optional<qint64>(v); };
        QCOMPARE(nonNegativeInt(&parsed), asOptional(strict));
        QCOMPARE(lenientNonNegativeInt(&parsed), asOptional(lenient));
        // A null pointer is a valid argument and reads as no value.
        QCOMPARE(nonNegativeInt(nullptr), std::nullopt);
    }

    // Success must be true or the number one, in either numeric form. Malformed text throws a
    // different type from a refused reply, so callers that catch only URLError would miss it.
    void readSuccessObjectChecksSuccess() {
        QVERIFY(readSuccessObject(R"({"success":1})").is_object());
        QVERIFY(readSuccessObject(R"({"success":1.0})").is_object());
        QVERIFY_THROWS_EXCEPTION(URLError, readSuccessObject(R"({"success":"true"})"));
        QVERIFY_THROWS_EXCEPTION(URLError, readSuccessObject(R"({"success":2})"));
        QVERIFY_THROWS_EXCEPTION(URLError, readSuccessObject(R"([{"success":true}])"));
        QVERIFY_THROWS_EXCEPTION(nlohmann::json::parse_error, readSuccessObject("{"));
    }

    void strictISO8601_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("epoch"); // -1: refused
        // The first three rows name one instant: midnight at +08:00 less 8 hours, and 11:00 at
        // -05:00 plus 5 hours, are both 16:00 UTC.
        QTest::newRow("Z") << QStringLiteral("2026-11-02T16:00:00Z") << qint64(1793635200);
        QTest::newRow("offset") << QStringLiteral("2026-11-03T00:00:00+08:00") << qint64(1793635200);
        QTest::newRow("negative offset") << QStringLiteral("2026-11-02T11:00:00-05:00") << qint64(1793635200);
        // Even a fraction of zero is refused, so the form is checked and not just the value.
        QTest::newRow("fraction") << QStringLiteral("2026-11-02T16:00:00.000Z") << qint64(-1);
        QTest::newRow("no zone") << QStringLiteral("2026-11-02T16:00:00") << qint64(-1);
        QTest::newRow("space") << QStringLiteral("2026-11-02 16:00:00Z") << qint64(-1);
        QTest::newRow("date only") << QStringLiteral("2026-11-02") << qint64(-1);
        // A day that does not exist is refused, not carried over into March.
        QTest::newRow("bad day") << QStringLiteral("2026-02-30T16:00:00Z") << qint64(-1);
        QTest::newRow("compact offset") << QStringLiteral("2026-11-02T16:00:00+0800") << qint64(-1);
    }

    void strictISO8601() {
        QFETCH(QString, text);
        QFETCH(qint64, epoch);
        const std::optional<QDateTime> parsed = parseStrictISO8601(text);
        // Acceptance is compared first, so a wrongly refused time fails here and does not slip
        // past the check under the if.
        QCOMPARE(parsed.has_value(), epoch >= 0);
        if (parsed)
            QCOMPARE(parsed->toSecsSinceEpoch(), epoch);
    }

    void sentencesFollowTheSystemLocale_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("quota");
        QTest::addColumn<QString>("campaign");
        QTest::addColumn<QString>("achievements");
        // The achievement titles are Chinese in the fixture and English here, so they are
        // translated too. The reset time follows the locale's format but stays in Beijing time.
        QTest::newRow("English")
            << QLocale(QLocale::English, QLocale::UnitedStates)
            << QStringLiteral("You can upload 12 more photos. The next reset is at Nov 3, 2026 "
                              "12:00 AM Beijing time.")
            << QStringLiteral("The November upload campaign has ended; the final settlement "
                              "decides the ranking. You are tied for rank 3 with 9 valid photos.")
            << QStringLiteral("You have earned 3 of 5 achievements. Your latest achievements: "
                              "First Approval, Welcome Aboard.");
        // The same midnight is written on a 12-hour clock here and as 00:00 in Simplified Chinese.
        QTest::newRow("Traditional Chinese")
            << QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan)
            << QStringLiteral("你還可以上傳 12 張照片。下次重置時間為北京時間 2026年11月3日 上午12:00。")
            << QStringLiteral("11月傳圖活動已結束，排名仍以最終結算為準。你目前並列第 3，有效照片 9 張。")
            << QStringLiteral("你已獲得 3 個成就，共 5 個。最近獲得的成就是：初次過審, 歡迎加入。");
    }

    // The C locale names no real language. Both the text and the date format must then fall back
    // to Simplified Chinese.
    void bareLocaleAnswersInChinese() {
        const LocaleScope scope(QLocale::c());
        QCOMPARE(composedSentence(
                     R"({"success":true,"quota":{"remaining":12,"next_reset_at":"2026-11-02T16:00:00Z"}})",
                     SVIntentAnswerKind::uploadQuota),
                 QStringLiteral("你还可以上传 12 张照片。下次重置时间为北京时间 2026年11月3日 00:00。"));
    }

    void sentencesFollowTheSystemLocale() {
        QFETCH(QLocale, locale);
        QFETCH(QString, quota);
        QFETCH(QString, campaign);
        QFETCH(QString, achievements);
        // Lives to the end of the function, so all three comparisons run in the row's language.
        const LocaleScope scope(locale);
        QCOMPARE(composedSentence(
                     R"({"success":true,"quota":{"remaining":12,"next_reset_at":"2026-11-02T16:00:00Z"}})",
                     SVIntentAnswerKind::uploadQuota),
                 quota);
        QCOMPARE(
            composedSentence(
                R"({"success":true,"phase":"ended","viewer_id":7,"me":{"count":9,"rank":3,"tied":true}})",
                SVIntentAnswerKind::campaign),
            campaign);
        QCOMPARE(composedSentence(achievementsReply(), SVIntentAnswerKind::achievements), achievements);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included after it.
SKYVANE_TEST_MAIN(TestIntentComposers)
#include "tst_intentcomposers.moc"
