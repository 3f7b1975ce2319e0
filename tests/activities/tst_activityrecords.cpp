/*
 * Pins down how activity records are read from JSON: first the readers for single numbers and
 * flags, then whole replies, then the titles, texts and cover addresses derived from them. The
 * tables hold pieces of JSON, which small helpers put under one key, decode and turn into
 * comparable values, with "none" for a value that could not be read. The main distinction is
 * between fields that fall back quietly and fields whose wrong type rejects the whole reply.
 * Language is the only shared state, and it is reset after every test.
 */
#include "support/TestMain.h"

#include "activities/ActivityRecords.h"
#include "model/JsonRead.h"
#include "net/Preferences.h"

#include <cmath>

using namespace skyvane;

namespace {

// Malformed text makes parse() throw, so a typing error in a table shows up as an exception and
// not as a value of "none".
nlohmann::json recordsJson(const char* text) {
    return nlohmann::json::parse(text);
}

// What a reader made of a value, in one comparable text: "none", "17", "true", "31.5".
QString readInt(const char* value) {
    // The value is inserted as raw JSON, so a string must bring its own quotes: 17 gives {"k":17},
    // and "17" with quotes gives {"k":"17"}.
    const auto object = recordsJson((std::string("{\"k\":") + value + "}").c_str());
    const auto read = decodeFlexibleInt(object, "k");
    return read ? QString::number(*read) : QStringLiteral("none");
}

// QString::number() prints a double with six significant digits, which is just enough for 31.1443.
// Table values need to stay within that precision.
QString readDouble(const char* value) {
    const auto object = recordsJson((std::string("{\"k\":") + value + "}").c_str());
    const auto read = decodeFlexibleDouble(object, "k");
    return read ? QString::number(*read) : QStringLiteral("none");
}

// This reader has no "none": a missing or unreadable flag is simply false.
bool readBool(const char* value) {
    const auto object = recordsJson((std::string("{\"k\":") + value + "}").c_str());
    return decodeFlexibleBool(object, "k");
}

// An empty result means that the reply as a whole could not be read. It says nothing about the
// success flag inside a reply that could.
template <class T> std::optional<T> decodeRecord(const QByteArray& text) {
    return json::decode<T>(text);
}

// A null pointer removes the preference instead of storing an empty one.
void chooseRecordsLanguage(const char* language) {
    if (language)
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QString::fromLatin1(language));
    else
        Preferences::shared().remove(QString::fromLatin1(kLanguageKey));
}

} // namespace

// Most tests here run once per row of the matching _data function. Rows of the value tables are
// named after their JSON, so a failure names the input that caused it.
class TestActivityRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { chooseRecordsLanguage(nullptr); }

    // Integers must fit into 64 signed bits, so 9223372036854775807 passes while the same number
    // plus one, given as text, does not. Text may have one sign and leading zeros, but no spaces,
    // fraction or trailing letters. Booleans are not taken as numbers.
    void flexibleInt_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        const QList<std::pair<const char*, const char*>> cases{
            {"17", "17"},
            {"-3", "-3"},
            {"9223372036854775807", "9223372036854775807"},
            {"18446744073709551615", "none"},
            {"2.5", "none"},
            {"true", "none"},
            {"null", "none"},
            {R"("17")", "17"},
            {R"("+20")", "20"},
            {R"("-3")", "-3"},
            {R"("007")", "7"},
            {R"("20 ")", "none"},
            {R"(" 20")", "none"},
            {R"("2.5")", "none"},
            {R"("17a")", "none"},
            {R"("")", "none"},
            {R"("+")", "none"},
            {R"("9223372036854775808")", "none"},
            {R"({})", "none"},
            {R"([1])", "none"},
        };
        for (const auto& [json, expected] : cases)
            QTest::newRow(json) << QString::fromLatin1(json) << QString::fromLatin1(expected);
    }
    void flexibleInt() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(readInt(json.toUtf8().constData()), expected);
        // A missing key is treated like null.
        QVERIFY(!decodeFlexibleInt(recordsJson("{}"), "k"));
    }

    // Non-zero integers are true, including -1. Text is true only as "1" or as "true" in any mix
    // of case; "yes", "on" and text with a leading space are false, and so is the fraction 1.5.
    void flexibleBool_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("expected");
        const QList<std::pair<const char*, bool>> cases{
            {"true", true},    {"false", false},    {"1", true},         {"-1", true},
            {"0", false},      {R"("1")", true},    {R"("TRUE")", true}, {R"("True")", true},
            {R"("0")", false}, {R"("yes")", false}, {R"("on")", false},  {R"(" true")", false},
            {R"("")", false},  {"null", false},     {"{}", false},       {"[true]", false},
            {"1.5", false},
        };
        for (const auto& [json, expected] : cases)
            QTest::newRow(json) << QString::fromLatin1(json) << expected;
    }
    void flexibleBool() {
        QFETCH(QString, json);
        QFETCH(bool, expected);
        QCOMPARE(readBool(json.toUtf8().constData()), expected);
        QVERIFY(!decodeFlexibleBool(recordsJson("{}"), "k"));
    }

    // Text has to be a complete, finite decimal number. An exponent is allowed, so "1e3" is 1000,
    // but hexadecimal, nan, infinity and "1e999", which overflows a double, are refused. The "+-1"
    // row catches a reader that strips the plus sign and then accepts -1.
    void flexibleDouble_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        const QList<std::pair<const char*, const char*>> cases{
            {"31", "31"},
            {"31.1443", "31.1443"},
            {"-121.5", "-121.5"},
            {R"("31.1443")", "31.1443"},
            {R"("-121.5")", "-121.5"},
            {R"("+2.5")", "2.5"},
            {R"("1e3")", "1000"},
            {R"("")", "none"},
            {R"(" 31.2")", "none"},
            {R"("31.2 ")", "none"},
            {R"("31.2N")", "none"},
            {R"("abc")", "none"},
            {R"("nan")", "none"},
            {R"("inf")", "none"},
            {R"("-infinity")", "none"},
            {R"("0x1p3")", "none"},
            {R"("1e999")", "none"},
            {R"("+-1")", "none"},
            {"true", "none"},
            {"null", "none"},
            {"[]", "none"},
        };
        for (const auto& [json, expected] : cases)
            QTest::newRow(json) << QString::fromLatin1(json) << QString::fromLatin1(expected);
    }
    void flexibleDouble() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(readDouble(json.toUtf8().constData()), expected);
    }

    // Compares two readers that can both answer "none". They differ only for strings: the first
    // ignores them, while the second reads "1" and "true" as true and other text such as "no" as
    // false. For 1.5 both give "none", where decodeFlexibleBool gives false.
    void flagRules_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("optionalBool");
        QTest::addColumn<QString>("flexibleOptionalBool");
        const QList<std::tuple<const char*, const char*, const char*>> cases{
            {"true", "true", "true"},      {"false", "false", "false"},   {"1", "true", "true"},
            {"0", "false", "false"},       {"-2", "true", "true"},        {R"("1")", "none", "true"},
            {R"("true")", "none", "true"}, {R"("TRUE")", "none", "true"}, {R"("no")", "none", "false"},
            {"null", "none", "none"},      {"{}", "none", "none"},        {"1.5", "none", "none"},
        };
        for (const auto& [json, optionalBool, flexible] : cases)
            QTest::newRow(json) << QString::fromLatin1(json) << QString::fromLatin1(optionalBool)
                                << QString::fromLatin1(flexible);
    }
    void flagRules() {
        QFETCH(QString, json);
        QFETCH(QString, optionalBool);
        QFETCH(QString, flexibleOptionalBool);
        const auto object = recordsJson(("{\"k\":" + json.toStdString() + "}").c_str());
        // Keeps the three outcomes apart as text, so that a false flag is not confused with an
        // absent one.
        const auto text = [](std::optional<bool> value) {
            return value ? QString::fromLatin1(*value ? "true" : "false") : QStringLiteral("none");
        };
        QCOMPARE(text(decodeOptionalBool(object, "k")), optionalBool);
        QCOMPARE(text(decodeFlexibleOptionalBool(object, "k")), flexibleOptionalBool);
        QCOMPARE(text(decodeOptionalBool(recordsJson("{}"), "k")), QStringLiteral("none"));
    }

    void replyFlags() {
        // The detail's three flags read only booleans and integers; "success" of the detail is loose.
        auto detail = decodeRecord<ActivityDetailResponse>(
            R"({"joined":1,"join_pending":"1","can_delete":false,"role":"owner"})");
        QVERIFY(detail);
        QVERIFY(!detail->success);
        QCOMPARE(detail->joined, std::optional<bool>(true));
        QVERIFY(!detail->joinPending);
        QCOMPARE(detail->canDelete, std::optional<bool>(false));
        QCOMPARE(detail->role, std::optional<QString>(QStringLiteral("owner")));
        // The text "true" sets neither flag, yet it does not make the reply unreadable.
        detail = decodeRecord<ActivityDetailResponse>(R"({"success":"true","joined":"true"})");
        QVERIFY(detail && !detail->success && !detail->joined);

        // The list and the member list need a boolean "success".
        QVERIFY(!decodeRecord<ActivityListResponse>(R"({"data":[]})"));
        QVERIFY(!decodeRecord<ActivityListResponse>(R"({"success":1,"data":[]})"));
        QVERIFY(!decodeRecord<ActivityParticipantsUserResponse>(R"({"success":null})"));
        // A refusal is still a readable reply; only a success flag of the wrong type rejects it.
        QVERIFY(decodeRecord<ActivityParticipantsUserResponse>(R"({"success":false})"));

        // In this reply type read_only is also accepted as text. The messages carry no id, so both
        // get 0, and the id alone cannot tell them apart.
        const auto chat = decodeRecord<ActivityDataListResponse<ActivityChatMessage>>(
            R"({"success":true,"read_only":"TRUE","data":[{"content":"a"},{"content":"b"}]})");
        QVERIFY(chat && chat->success);
        QCOMPARE(chat->readOnly, std::optional<bool>(true));
        QCOMPARE(chat->data->size(), 2);
        QCOMPARE(chat->data->at(0).id, 0);
        QCOMPARE(chat->data->at(1).id, 0);
        QCOMPARE(
            decodeRecord<ActivityDataListResponse<ActivityChatMessage>>(R"({"read_only":"no"})")->readOnly,
            std::optional<bool>(false));
        // A null is absent, not false, unlike the "no" above.
        QVERIFY(
            !decodeRecord<ActivityDataListResponse<ActivityChatMessage>>(R"({"read_only":null})")->readOnly);

        // For a creation reply "success" may be text or a number, and so may the new id. Text that
        // is not a known true value gives false without rejecting the reply.
        auto created = decodeRecord<ActivityCreateResponse>(R"({"success":"true","activity_id":"88"})");
        QVERIFY(created && created->success);
        QCOMPARE(created->activityID, std::optional<qint64>(88));
        QVERIFY(decodeRecord<ActivityCreateResponse>(R"({"success":1})")->success);
        QVERIFY(!decodeRecord<ActivityCreateResponse>(R"({"success":"ok"})")->success);

        // This flag takes booleans and integers only, so the text "true" leaves it unset instead
        // of granting the right.
        auto eligibility = decodeRecord<ActivityEligibilityResponse>(R"({"can_create_photography_group":0})");
        QCOMPARE(eligibility->canCreatePhotographyGroup, std::optional<bool>(false));
        eligibility = decodeRecord<ActivityEligibilityResponse>(R"({"can_create_photography_group":"true"})");
        QVERIFY(!eligibility->canCreatePhotographyGroup);
    }

    // One bad element is enough to reject the whole list; it is neither skipped nor replaced by a
    // default.
    void unreadableReplies_data() {
        QTest::addColumn<QByteArray>("list");
        QTest::newRow("numeric title in the third element")
            << QByteArray(R"({"success":true,"data":[{"id":1},{"id":2},{"id":3,"title":123}]})");
        QTest::newRow("data not an array") << QByteArray(R"({"success":true,"data":{"id":1}})");
        QTest::newRow("element not an object") << QByteArray(R"({"success":true,"data":[{"id":1},7]})");
        QTest::newRow("boolean message") << QByteArray(R"({"success":true,"message":false})");
    }
    void unreadableReplies() {
        QFETCH(QByteArray, list);
        QVERIFY(!decodeRecord<ActivityListResponse>(list));
        // The same text goes through the general list type as well, so both list types have to
        // refuse it.
        QByteArray generic = list;
        QVERIFY(!decodeRecord<ActivityDataListResponse<ActivityItem>>(generic));
        QVERIFY(!decodeRecord<ActivityDetailResponse>(R"({"success":true,"data":{"title":123}})"));
        QVERIFY(!decodeRecord<ActivityDetailResponse>(R"({"success":true,"data":[1]})"));
        // A null "data" is allowed, in contrast to data of the wrong type.
        QVERIFY(decodeRecord<ActivityDetailResponse>(R"({"success":true,"data":null})"));
    }

    void activityFields() {
        auto item = decodeRecord<ActivityItem>(R"({"id":"17"})");
        QVERIFY(item);
        QCOMPARE(item->id, 17);
        // Only the id is given here, so the comparison also shows that every other field kept its
        // default.
        QCOMPARE(*item, ActivityItem{17});
        // An id that cannot be read becomes 0 and the record is still accepted.
        for (const char* text : {R"({"id":"17a"})", R"({"id":""})", R"({"id":null})", "{}"})
            QCOMPARE(decodeRecord<ActivityItem>(text)->id, 0);
        // Mixes readable and unreadable values: "+20" becomes 20, while "x" and a boolean
        // longitude are dropped without affecting their neighbours. The -1 counts as true.
        item = decodeRecord<ActivityItem>(
            R"({"id":4,"title":"","description":"","content":"正文","capacity":"+20","participant_count":"x",
                "is_online":"True","is_photography_group":-1,"latitude":"31.1443","longitude":true,
                "start_time":"2026-05-01 09:00:00","creator_id":"9"})");
        QVERIFY(item);
        // An empty title is kept as a present but empty string; falling back to another text is
        // left to the display functions.
        QCOMPARE(item->title, std::optional<QString>(QString()));
        QCOMPARE(item->capacity, std::optional<qint64>(20));
        QVERIFY(!item->participantCount);
        QVERIFY(item->isOnline && item->isPhotographyGroup);
        QCOMPARE(item->latitude, std::optional<double>(31.1443));
        QVERIFY(!item->longitude);
        QCOMPARE(item->creatorID, std::optional<qint64>(9));
        // The description is present but empty, so the content is shown instead.
        QCOMPARE(item->displayText(), QStringLiteral("正文"));
        // Text fields are strict where numbers are lenient: a title or location of another type
        // rejects the record.
        QVERIFY(!decodeRecord<ActivityItem>(R"({"id":1,"title":123})"));
        QVERIFY(!decodeRecord<ActivityItem>(R"({"id":1,"location":["x"]})"));
        QVERIFY(!decodeRecord<ActivityItem>(R"([1])"));

        // Every field counts: the same id with another count is another value.
        ActivityItem counted = *item;
        // The original has no count, since "x" could not be read, so this changes an absent value
        // into 3.
        counted.participantCount = 3;
        QVERIFY(counted != *item);
        // Different values may in general share a hash. The check is there to show that the count
        // goes into the hash at all.
        QVERIFY(qHash(counted) != qHash(*item));
        ActivityItem copy = *item;
        QCOMPARE(copy, *item);
        QCOMPARE(qHash(copy), qHash(*item));
        // NaN is unequal to itself, so a record holding one does not even equal itself. The
        // coordinates are thus compared as plain doubles.
        ActivityItem notANumber = *item;
        notANumber.latitude = std::nan("");
        QVERIFY(!(notANumber == notANumber));

        // Written back with the same keys, optional ones only when present.
        nlohmann::json written = *item;
        QCOMPARE(written.at("capacity").get<qint64>(), 20);
        QVERIFY(!written.contains("participant_count"));
        QVERIFY(written.at("is_online").get<bool>());
        // Reading the written record back must give an equal value, so fields left out on writing
        // have to come back as absent.
        QCOMPARE(json::read<ActivityItem>(written), *item);
        // An item with nothing set still writes three keys; the optional ones are left out, not
        // written as null.
        const nlohmann::json bare = ActivityItem{};
        QCOMPARE(bare.size(), size_t(3));
    }

    // The member's id comes from user_id if that can be read, then from id, and is 0 if neither is
    // there. Known roles are translated by exact case, and a missing role counts as participant.
    // Any other role is returned untouched, including an empty one and one with markup, so a label
    // showing it should treat it as plain text.
    void memberIdentityAndRoleLabel_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("label");
        QTest::newRow("user id wins")
            << QByteArray(R"({"user_id":7,"id":3,"role":"owner"})") << qint64(7) << QStringLiteral("创建者");
        QTest::newRow("user id as text")
            << QByteArray(R"({"user_id":"8","role":"admin"})") << qint64(8) << QStringLiteral("活动管理员");
        QTest::newRow("null user id") << QByteArray(R"({"user_id":null,"id":3,"role":"participant"})")
                                      << qint64(3) << QStringLiteral("参与者");
        QTest::newRow("neither") << QByteArray(R"({})") << qint64(0) << QStringLiteral("参与者");
        QTest::newRow("other role raw")
            << QByteArray(R"({"id":2,"role":"Admin"})") << qint64(2) << QStringLiteral("Admin");
        QTest::newRow("empty role raw") << QByteArray(R"({"id":2,"role":""})") << qint64(2) << QString();
        QTest::newRow("markup role raw")
            << QByteArray(R"({"id":2,"role":"<b>x</b>"})") << qint64(2) << QStringLiteral("<b>x</b>");
    }
    void memberIdentityAndRoleLabel() {
        QFETCH(QByteArray, json);
        QFETCH(qint64, id);
        QFETCH(QString, label);
        const auto member = decodeRecord<ActivityMemberItem>(json);
        QVERIFY(member);
        QCOMPARE(member->id, id);
        QCOMPARE(member->roleLabel(), label);
    }

    // A title is replaced only if it is missing, null or empty; a single space is kept. The
    // replacement follows the chosen language and prints the id as it is, even when negative.
    void displayRules_data() {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cover");
        const QByteArray base = QByteArray("https://www.skyvane.example/");
        QTest::newRow("title and description")
            << QByteArray("zh-Hans")
            << QByteArray(R"({"id":3,"title":"虹桥","description":"d","content":"c"})")
            << QStringLiteral("虹桥") << QStringLiteral("d") << QString();
        QTest::newRow("space title kept") << QByteArray("zh-Hans") << QByteArray(R"({"id":3,"title":" "})")
                                          << QStringLiteral(" ") << QString() << QString();
        QTest::newRow("fallback in Chinese")
            << QByteArray("zh-Hans") << QByteArray(R"({"id":12345,"title":""})")
            << QStringLiteral("活动 #12345") << QString() << QString();
        QTest::newRow("fallback in English") << QByteArray("en") << QByteArray(R"({"id":12345,"title":null})")
                                             << QStringLiteral("Activity #12345") << QString() << QString();
        QTest::newRow("fallback in Traditional Chinese")
            << QByteArray("zh-Hant") << QByteArray(R"({"id":-4})") << QStringLiteral("活動 #-4") << QString()
            << QString();
        // Cover fields are tried in the order medium, thumbnail, stored path, and an empty one is
        // skipped. The leading space is trimmed before the relative path is joined to the base.
        QTest::newRow("relative thumbnail after an empty medium")
            << QByteArray("zh-Hans")
            << QByteArray(R"({"id":1,"title":"t","cover_medium_url":"","cover_thumbnail_url":" uploads/a.jpg",
                              "cover_path":"uploads/b.jpg"})")
            << QStringLiteral("t") << QString() << QString::fromLatin1(base + "uploads/a.jpg");
        // The escaped slashes are ordinary JSON for plain ones. The address arrives as http and is
        // expected back as https.
        QTest::newRow("absolute medium")
            << QByteArray("zh-Hans")
            << QByteArray(R"({"id":1,"title":"t","cover_medium_url":"http:\/\/www.skyvane.example\/m.jpg"})")
            << QStringLiteral("t") << QString() << QStringLiteral("https://www.skyvane.example/m.jpg");
        // The leading slash must not be doubled when the path is joined to a base that already
        // ends in one.
        QTest::newRow("stored path last")
            << QByteArray("zh-Hans") << QByteArray(R"({"id":1,"title":"t","cover_path":"/c.jpg"})")
            << QStringLiteral("t") << QString() << QString::fromLatin1(base + "c.jpg");
    }
    void displayRules() {
        QFETCH(QByteArray, language);
        QFETCH(QByteArray, json);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, cover);
        // The language has to be set before displayTitle() is called, because the fallback title
        // depends on it. cleanup() removes it again after each row.
        chooseRecordsLanguage(language.constData());
        const auto item = decodeRecord<ActivityItem>(json);
        QVERIFY(item);
        QCOMPARE(item->displayTitle(), title);
        QCOMPARE(item->displayText(), text);
        // An item without a cover has no URL at all; it is turned into an empty string to match
        // the table.
        const std::optional<QUrl> url = item->coverURL();
        QCOMPARE(url ? url->toString() : QString(), cover);
    }
};

SKYVANE_TEST_MAIN(TestActivityRecords)
#include "tst_activityrecords.moc"
