/*
 * Runs the airport and photo intents end to end, by name and with text arguments, against a local
 * fake server. A case scripts replies by path or through a handler, starts the intent with runSiri
 * or calls a photo loader directly, then checks both the outcome and the requests the server
 * recorded. The server, the API client, the intent router, the clock and the default locale are
 * shared by the whole run, so init and cleanup reset part of that state around each case. Some
 * cases run an intent twice, because the second run answers a question that the first one left
 * open.
 */
#include "support/TestMain.h"

#include "intents/IntentCommand.h"
#include "intents/SVAppIntentRouter.h"
#include "intents/SVIntent.h"
#include "intents/SVIntentAnswer.h"
#include "intents/SVSiriPhotoQuery.h"
#include "intents/SiriIntents.h"
#include "net/APIClient.h"
#include "net/Clock.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "support/FakeServer.h"

#include <QUrlQuery>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The one sentence given for an airport search that cannot be used, whether it failed, was dropped
// or could not be read.
const QString kAirportsUnavailable = QStringLiteral("机场信息暂时无法获取，请稍后重试。");

// Fills the template from the lowest marker up, so the calls must keep this order. Nothing is
// escaped: a quote in a name would break the JSON. Plain markers format numbers in the C locale,
// so 31.14 keeps its decimal point whatever default locale the test has set.
QByteArray siriAirportJSON(int id, const char* name, const char* iata, double latitude, double longitude) {
    return QStringLiteral(
               R"({"id":%1,"airport_name":"%2","iata_code":"%3","icao_code":"","latitude":%4,"longitude":%5})")
        .arg(id)
        .arg(QString::fromUtf8(name), QString::fromLatin1(iata))
        .arg(latitude)
        .arg(longitude)
        .toUtf8();
}

// Puts a comma before each entry but the first. An empty list therefore gives "results":[], which
// is how the cases script a search without matches.
QByteArray siriResults(const QList<QByteArray>& airports) {
    QByteArray body = R"({"success":true,"results":[)";
    for (qsizetype i = 0; i < airports.size(); ++i)
        body += (i ? "," : "") + airports.at(i);
    return body + "]}";
}

// The id goes into the title and the registration too, so id 5 yields 照片5 and B-5 and a test can
// tell from the text which photo it got. A null thumbnail is written as an empty string, not left
// out.
QByteArray siriDetail(qint64 id, const char* status, const QString& thumbnail = QString()) {
    return QStringLiteral(
               R"({"success":true,"photo":{"id":%1,"status":"%2","title":"照片%1","registration_number":"B-%1","aircraft_type":"A320","thumbnail_url":"%3"}})")
        .arg(id)
        .arg(QString::fromLatin1(status), thumbnail)
        .toUtf8();
}

// Reads the id from the query as a number. A request without a numeric id gives 0, which is no
// valid photo id.
qint64 siriRequestedID(const RecordedRequest& request) {
    return QUrlQuery(QString::fromLatin1(request.rawQuery)).queryItemValue(QStringLiteral("id")).toLongLong();
}

// Every photo detail asked for is public.
std::optional<ScriptedReply> publicDetailsByID(const RecordedRequest& request) {
    // No value here hands the request on to the replies registered with setReply, so a test can
    // script the search that way and the details through this handler.
    if (request.path != u"api/get_photo_detail.php")
        return std::nullopt;
    // The reply has to repeat the id that was asked for, since a detail that names another photo
    // is left out of a batch.
    return ScriptedReply::json(siriDetail(siriRequestedID(request), "approved"));
}

// Runs one intent to its end and returns the outcome. Intents report failures inside the outcome,
// so an exception is a broken test run. It ends the whole program with qFatal, because QVERIFY
// returns without a value and cannot be used in a function that has to return one.
SVIntentOutcome runSiri(const QString& intent, const SVIntentArguments& arguments) {
    auto running = runIntent(intent, arguments);
    Outcome<SVIntentOutcome> outcome = await(std::move(running), 30000);
    if (!outcome.value)
        qFatal("runIntent threw");
    return *outcome.value;
}

} // namespace

class TestSiriIntents : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // Replies are registered by method and path, not by query, so this one answers any request to
    // the airport database until it is replaced.
    void replyToAirportSearch(const QByteArray& body, int status = 200) {
        server->setReply("GET", QStringLiteral("api/airport_database.php"),
                         ScriptedReply::json(body, status));
    }

    // Looks at the requests recorded since init emptied the list. A test that cleared the list
    // itself would hide its earlier requests from this check. The path serves as the failure
    // message.
    void verifyNoRequestCarriedTheToken() const {
        for (const RecordedRequest& request : server->requests())
            QVERIFY2(!request.hasHeader("Authorization"), qPrintable(request.path));
    }

private Q_SLOTS:
    void initTestCase() {
        // Has to come before loadCredentials below, so that the credentials are loaded from this
        // in-memory backend.
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        // The intents answer in the language of the default locale, and the expected texts are in
        // Simplified Chinese.
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
        // Owned by the test object through its parent, so one server lasts for all cases.
        server = new FakeServer(this);
        server->useAsApiBase();
        auto loading = APIClient::shared().loadCredentials();
        (void)awaitVoid(std::move(loading));
    }

    void init() {
        server->clearRequests();
        // Signed in: the token must still stay at home.
        APIClient::shared().setToken(QStringLiteral("member-token"));
        Clock::setShared(nullptr);
    }

    void cleanup() {
        verifyNoRequestCarriedTheToken();
        // Runs even when a failed check makes a test return early, which could otherwise leave a
        // manual clock in place for the next case.
        Clock::setShared(nullptr);
    }

    // ---- the airport intents ---------------------------------------------------------------

    void airportAnswer() {
        // Exactly one match, so the intent goes straight on to that airport's page without asking
        // for a choice.
        replyToAirportSearch(siriResults({siriAirportJSON(1, "上海浦东国际机场", "PVG", 31.14, 121.8)}));
        // The total arrives as text and the introduction as HTML. The dialog below expects the
        // number 12 and the introduction without its tags, joined to the label in one line.
        server->setReply("GET", QStringLiteral("api/airport_page.php"),
                         ScriptedReply::json(
                             R"({"success":true,"total":"12","airport":{"intro_airport":"<p>东跑道</p>"}})"));
        const SVIntentOutcome outcome =
            runSiri(QStringLiteral("SVReadAirportIntent"), {{"query", " A+B 浦东\n"}});
        QCOMPARE(outcome.kind, SVIntentOutcome::Kind::dialog);
        QCOMPARE(outcome.dialog, QStringLiteral("上海浦东国际机场 (PVG)。图库中有 12 张相关照片。东跑道"));
        // Checked first because the next line dereferences it. The outcome carries only the id,
        // and the answer itself is kept in the shared store.
        QVERIFY(outcome.snippetAnswerID);
        const auto answer = SVIntentAnswerStore::shared().answer(*outcome.snippetAnswerID);
        QVERIFY(answer);
        QCOMPARE(answer->kind, SVIntentAnswerKind::airport);
        QCOMPARE(answer->destination, std::optional(SVAppIntentDestination::airport(1)));
        // The member is signed in, yet the answer records no owner token, in keeping with requests
        // that carried none.
        QVERIFY(!answer->ownerToken);
        const RecordedRequest search = server->requestsTo(QStringLiteral("api/airport_database.php")).first();
        // The surrounding space and line break are trimmed, the inner space becomes %20 and the
        // plus becomes %2B. A bare plus could be read as a space on the server. 浦东 follows as its
        // six UTF-8 bytes.
        QCOMPARE(search.rawQuery, QByteArray("action=search&q=A%2BB%20%E6%B5%A6%E4%B8%9C"));
        // The spoken count comes from the reply's total and not from counting photos, so a page of
        // one is enough.
        QCOMPARE(server->requestsTo(QStringLiteral("api/airport_page.php")).first().rawQuery,
                 QByteArray("id=1&limit=1"));
    }

    // Rows fall into two groups. When the search is unusable the page reply never matters; when
    // the search succeeds, a bad page costs only the details and the airport's label is still
    // spoken.
    void airportFailuresAnswer_data() {
        QTest::addColumn<ScriptedReply>("search");
        QTest::addColumn<ScriptedReply>("page");
        QTest::addColumn<QString>("dialog");
        const ScriptedReply one =
            ScriptedReply::json(siriResults({siriAirportJSON(2, "虹桥", "SHA", 31.19, 121.33)}));
        const ScriptedReply noPage = ScriptedReply::json("{}", 404);
        QTest::newRow("search fails") << ScriptedReply::json("{}", 500) << noPage << kAirportsUnavailable;
        QTest::newRow("not JSON") << ScriptedReply::json("<html>") << noPage << kAirportsUnavailable;
        QTest::newRow("success false")
            << ScriptedReply::json(R"({"success":false,"results":[]})") << noPage << kAirportsUnavailable;
        QTest::newRow("results of wrong type")
            << ScriptedReply::json(R"({"success":true,"results":[1,2]})") << noPage << kAirportsUnavailable;
        // 5000 opening and 5000 closing brackets balance, so the text is well-formed JSON. A
        // reader that recursed without a depth limit could run out of stack before it found the
        // type to be wrong.
        QTest::newRow("deeply nested")
            << ScriptedReply::json(R"({"success":true,"results":)" + QByteArray(5000, '[') +
                                   QByteArray(5000, ']') + "}")
            << noPage << kAirportsUnavailable;
        QTest::newRow("no match") << ScriptedReply::json(siriResults({})) << noPage
                                  << QStringLiteral("没有找到匹配的机场，请尝试机场名称或代码。");
        QTest::newRow("page fails: the label alone") << one << noPage << QStringLiteral("虹桥 (SHA)");
        // 1e400 lies beyond the largest double, about 1.8e308, and the airport is a list where an
        // object is expected. Neither may cost the user the label already found.
        QTest::newRow("page hostile: the label alone")
            << one << ScriptedReply::json(R"({"success":true,"total":1e400,"airport":[]})")
            << QStringLiteral("虹桥 (SHA)");
    }
    // In each row the outcome is an ordinary dialog, not a failure: the airport intent speaks its
    // problems. The photo intents report theirs as failures instead.
    void airportFailuresAnswer() {
        QFETCH(ScriptedReply, search);
        QFETCH(ScriptedReply, page);
        QFETCH(QString, dialog);
        server->setReply("GET", QStringLiteral("api/airport_database.php"), search);
        server->setReply("GET", QStringLiteral("api/airport_page.php"), page);
        const SVIntentOutcome outcome = runSiri(QStringLiteral("SVReadAirportIntent"), {{"query", "机场"}});
        QCOMPARE(outcome.kind, SVIntentOutcome::Kind::dialog);
        QCOMPARE(outcome.dialog, dialog);
    }

    // Queries the intent hands back for a better value. An empty results column marks a row where
    // no search may be sent.
    void airportRefusals_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("results");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("blank query") << " \n " << QByteArray() << "请提供机场名称或代码";
        // Both airports are labelled 东海 (DHA), so a list could not tell them apart and a choice by
        // label would be ambiguous. The intent asks for more detail instead.
        QTest::newRow("equal labels") << "东海"
                                      << siriResults({siriAirportJSON(4, "东海", "DHA", 30, 122),
                                                      siriAirportJSON(5, "东海", "DHA", 31, 122)})
                                      << "匹配的机场较多，请补充机场全名或代码";
        QList<QByteArray> eleven;
        // The codes A1 to A11 keep the labels distinct, so it is the number of matches that is
        // refused here. The temporary Latin-1 string lives until append returns, long enough for
        // its characters to be copied into the JSON.
        for (int i = 1; i <= 11; ++i)
            eleven.append(
                siriAirportJSON(i, "机场", QStringLiteral("A%1").arg(i).toLatin1().constData(), 30, 120));
        QTest::newRow("eleven") << "机场" << siriResults(eleven) << "匹配的机场较多，请补充机场全名或代码";
    }
    void airportRefusals() {
        QFETCH(QString, query);
        QFETCH(QByteArray, results);
        QFETCH(QString, dialog);
        if (!results.isEmpty())
            replyToAirportSearch(results);
        const SVIntentOutcome outcome = runSiri(QStringLiteral("SVReadAirportIntent"), {{"query", query}});
        // Comparing whole outcomes also pins the parameter to be asked for again, not just the
        // wording.
        QCOMPARE(outcome, SVIntentOutcome::needsValue(QStringLiteral("query"), dialog));
        // A blank query is turned away before the search, the others after one search, and none of
        // them gets as far as an airport page.
        QCOMPARE(server->requestsTo(QStringLiteral("api/airport_database.php")).size(),
                 results.isEmpty() ? 0 : 1);
        QVERIFY(server->requestsTo(QStringLiteral("api/airport_page.php")).isEmpty());
    }

    void airportChoice_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("kind");
        QTest::newRow("by number") << "2"
                                   << "虹桥 (SHA)" << int(SVIntentOutcome::Kind::dialog);
        QTest::newRow("by label") << "浦东 (PVG)"
                                  << "浦东 (PVG)" << int(SVIntentOutcome::Kind::dialog);
        // Only 1 and 2 were offered. A number outside that range asks for the query again and does
        // not fall back to a search for "3".
        QTest::newRow("out of range") << "3"
                                      << "请提供机场名称或代码" << int(SVIntentOutcome::Kind::needsValue);
        // Straight after an offer, an empty answer counts as cancelling and ends in a failure.
        // Without an offer, a blank query asks for a value, as airportRefusals shows.
        QTest::newRow("nothing chosen") << ""
                                        << "已取消" << int(SVIntentOutcome::Kind::failure);
    }
    void airportChoice() {
        QFETCH(QString, chosen);
        QFETCH(QString, dialog);
        QFETCH(int, kind);
        replyToAirportSearch(siriResults({siriAirportJSON(1, "浦东", "PVG", 31.1, 121.8),
                                          siriAirportJSON(2, "虹桥", "SHA", 31.2, 121.3)}));
        // With no page to read, the dialog is the bare label, which shows plainly which of the two
        // airports was picked.
        server->setReply("GET", QStringLiteral("api/airport_page.php"), ScriptedReply::json("{}", 404));
        const SVIntentOutcome offered = runSiri(QStringLiteral("SVReadAirportIntent"), {{"query", "上海"}});
        QCOMPARE(offered, SVIntentOutcome::needsValue(
                              QStringLiteral("query"),
                              QStringLiteral("找到多个机场，请选择\n1. 浦东 (PVG)\n2. 虹桥 (SHA)")));
        // The same intent and parameter again: the text is now matched against the offered list,
        // by number or by full label. This depends on the offer made by the run just before, so
        // the two runs must keep this order.
        const SVIntentOutcome answered = runSiri(QStringLiteral("SVReadAirportIntent"), {{"query", chosen}});
        QCOMPARE(int(answered.kind), kind);
        // A cancelled choice only has to say something; its exact words are not compared.
        if (answered.kind == SVIntentOutcome::Kind::failure)
            QVERIFY(!answered.dialog.isEmpty());
        else
            QCOMPARE(answered.dialog, dialog);
        // The choice is made among what was offered: no second search.
        QCOMPARE(server->requestsTo(QStringLiteral("api/airport_database.php")).size(), 1);
    }

    // The reply lists airports out of order, so the intent has to sort them itself, and it names
    // three at most. From 31.2,121.5 they lie roughly 5 km (近), 36 km (中) and 98 km (远) away; 更远
    // and 最远 are hundreds of kilometres off.
    void nearbyAirports() {
        server->setReply(
            "GET", QStringLiteral("api/airport_database.php"),
            ScriptedReply::json(siriResults(
                {siriAirportJSON(1, "远", "AAA", 31.0, 122.5), siriAirportJSON(2, "近", "BBB", 31.2, 121.55),
                 siriAirportJSON(3, "中", "CCC", 31.0, 121.8), siriAirportJSON(4, "更远", "DDD", 35.0, 120.0),
                 siriAirportJSON(5, "零点", "EEE", 0, 0), siriAirportJSON(6, "最远", "FFF", 40.0, 116.0)})));
        const SVIntentOutcome outcome =
            runSiri(QStringLiteral("SVReadNearbyAirportsIntent"), {{"location", "31.2,121.5"}});
        QCOMPARE(outcome.kind, SVIntentOutcome::Kind::dialog);
        const QStringList lines = outcome.dialog.split(u'\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), QStringLiteral("图库中距离该位置最近的机场："));
        // The latitudes are equal and the longitudes differ by 0.05 degrees. A degree of longitude
        // is about 95 km at this latitude, which gives 4.8 km, rounded to 5.
        QVERIFY(lines.at(1).startsWith(QStringLiteral("近 (BBB)，直线距离约 5 公里")));
        QVERIFY(lines.at(2).startsWith(QStringLiteral("中 (CCC)，直线距离约 ")));
        QVERIFY(lines.at(3).startsWith(QStringLiteral("远 (AAA)，直线距离约 ")));
        // The snippet leads to the nearest airport, id 2, and not to the first one in the reply.
        QCOMPARE(SVIntentAnswerStore::shared().answer(*outcome.snippetAnswerID)->destination,
                 std::optional(SVAppIntentDestination::airport(2)));
        // The whole query is action=map. The user's position is not sent to the server, and the
        // distances are worked out in the client.
        QCOMPARE(server->requestsTo(QStringLiteral("api/airport_database.php")).first().rawQuery,
                 QByteArray("action=map"));
    }

    // Text that is no coordinate pair, a latitude past 90 degrees, and nothing at all.
    void nearbyRefusesBadLocations_data() {
        QTest::addColumn<QString>("location");
        QTest::newRow("a place name") << "上海";
        QTest::newRow("beyond the pole") << "91,0";
        QTest::newRow("empty") << "";
    }
    void nearbyRefusesBadLocations() {
        QFETCH(QString, location);
        const SVIntentOutcome outcome =
            runSiri(QStringLiteral("SVReadNearbyAirportsIntent"), {{"location", location}});
        QCOMPARE(outcome,
                 SVIntentOutcome::needsValue(QStringLiteral("location"), QStringLiteral("请提供有效的位置")));
        // The location is checked before anything is fetched, so a bad one costs no request.
        QVERIFY(server->requests().isEmpty());
    }

    void nearbyWithoutUsableAirports() {
        server->setReply("GET", QStringLiteral("api/airport_database.php"),
                         ScriptedReply::json(siriResults({siriAirportJSON(5, "零点", "EEE", 0, 0)})));
        // An airport at 0,0 counts as having no position. From 1,1 it would be only about 157 km
        // away, so if it were kept it would be named as the nearest.
        QCOMPARE(runSiri(QStringLiteral("SVReadNearbyAirportsIntent"), {{"location", "1,1"}}).dialog,
                 QStringLiteral("图库中暂无可用于距离查询的机场。"));
        // Replaces the earlier reply for the same path. A lost connection has to read as
        // unavailable and not as an empty gallery.
        server->setReply("GET", QStringLiteral("api/airport_database.php"), ScriptedReply::dropped());
        QCOMPARE(runSiri(QStringLiteral("SVReadNearbyAirportsIntent"), {{"location", "1,1"}}).dialog,
                 kAirportsUnavailable);
    }

    // ---- the photo lookups -------------------------------------------------------------------

    void batchesKeepOrderAndLeaveOutUnavailable_data() {
        // Only photo 7 varies from row to row; 5 and 9 stay public. What cannot be shown publicly
        // is left out quietly, and the rest keep their order.
        QTest::addColumn<QByteArray>("seven");
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<qint64>>("found");
        QTest::newRow("all public") << siriDetail(7, "featured") << 200 << QList<qint64>{5, 7, 9};
        QTest::newRow("7 pending") << siriDetail(7, "pending") << 200 << QList<qint64>{5, 9};
        QTest::newRow("7 not found") << QByteArray("{}") << 404 << QList<qint64>{5, 9};
        QTest::newRow("7 forbidden") << QByteArray("{}") << 403 << QList<qint64>{5, 9};
        // The request for 7 is answered with photo 8. Neither id may appear in the result, since
        // the reply does not belong to the request.
        QTest::newRow("7 answers for another photo")
            << siriDetail(8, "approved") << 200 << QList<qint64>{5, 9};
    }
    void batchesKeepOrderAndLeaveOutUnavailable() {
        QFETCH(QByteArray, seven);
        QFETCH(int, status);
        QFETCH(QList<qint64>, found);
        server->setHandler([&](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            if (request.path != u"api/get_photo_detail.php")
                return std::nullopt;
            const qint64 id = siriRequestedID(request);
            if (id == 7)
                return ScriptedReply::json(seven, status);
            ScriptedReply reply = ScriptedReply::json(siriDetail(id, "approved"));
            // 5 arrives about 150 ms after the others and must still come first, so the result
            // follows the order asked for and not the order of arrival.
            reply.delayMs = id == 5 ? 150 : 0; // the first answers last
            return reply;
        });
        // The repeated 5, the zero and the negative id are dropped first, then the list is cut to
        // three: 5, 7, 9. Photo 11 is never asked for.
        auto loading = loadPhotoEntities({5, 5, 0, -2, 7, 9, 11});
        Outcome<QList<SVSiriPhotoEntity>> outcome = await(std::move(loading));
        // The handler refers to this function's locals, so it is removed before the first check
        // that could return and leave it dangling.
        server->setHandler({});
        QVERIFY(outcome.value);
        QList<qint64> ids;
        for (const SVSiriPhotoEntity& entity : *outcome.value)
            ids.append(entity.id);
        QCOMPARE(ids, found);
        // Three lookups in each row, including the one whose photo is left out.
        QCOMPARE(server->requestsTo(QStringLiteral("api/get_photo_detail.php")).size(), 3);
    }

    // Here the reply says nothing about whether photo 7 is public, so the batch fails instead of
    // passing off a shorter list as complete. Compare the 403 and 404 rows above, which leave out
    // just the one photo.
    void batchFailsAsAWhole_data() {
        QTest::addColumn<ScriptedReply>("seven");
        QTest::newRow("status 500") << ScriptedReply::json("{}", 500);
        QTest::newRow("not JSON") << ScriptedReply::json("nope");
        QTest::newRow("success false") << ScriptedReply::json(R"({"success":false})");
        QTest::newRow("dropped") << ScriptedReply::dropped();
    }
    void batchFailsAsAWhole() {
        QFETCH(ScriptedReply, seven);
        server->setReply("GET", QStringLiteral("api/get_photo_detail.php"),
                         ScriptedReply::json(siriDetail(5, "approved")));
        // Answers 7 and 9 itself. Photo 5 falls through to the reply registered above.
        server->setHandler([&](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            if (request.rawQuery == "id=7")
                return seven;
            if (request.rawQuery == "id=9")
                return ScriptedReply::json(siriDetail(9, "approved"));
            return std::nullopt;
        });
        auto loading = loadPhotoEntities({5, 7, 9});
        Outcome<QList<SVSiriPhotoEntity>> outcome = await(std::move(loading));
        server->setHandler({});
        QVERIFY(!outcome.value);
        // The error must not be the one that means a photo is unavailable, or a broken server
        // would be taken for a withdrawn photo.
        QVERIFY(!outcome.errorAs<SVSiriPhotoError>());
    }

    void aLookupThatTimesOutFailsItsBatch() {
        // Installed before the lookups start, so that their time limits are measured on this
        // clock.
        auto clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
        server->setHandler([](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            ScriptedReply reply = ScriptedReply::json(siriDetail(siriRequestedID(request), "approved"));
            // Twenty seconds in real time, far longer than the test waits, so the lookup can only
            // end through its time limit.
            if (request.rawQuery == "id=7")
                reply.delayMs = 20000;
            return reply;
        });
        auto loading = loadPhotoEntities({5, 7, 9});
        // All three requests must have reached the server before time moves on, and the short wait
        // after this gives 5 and 9 a chance to finish. Advancing sooner could expire lookups that
        // were meant to succeed.
        QVERIFY(server->waitForRequests(3));
        QTest::qWait(100);
        // Just past ten seconds on the manual clock, without waiting for them.
        clock->advance(10'001);
        Outcome<QList<SVSiriPhotoEntity>> outcome = await(std::move(loading));
        server->setHandler({});
        QVERIFY(!outcome.value);
        QVERIFY(!outcome.errorAs<SVSiriPhotoError>());
    }

    void loadingOne_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("unavailable");
        QTest::newRow("zero: no request") << qint64(0) << true;
        QTest::newRow("public") << qint64(5) << false;
    }
    // An id below 1 fails as unavailable without a request. For a public photo, a thumbnail that
    // is fetched but is no image leaves the preview empty and does not fail the lookup.
    void loadingOne() {
        QFETCH(qint64, id);
        QFETCH(bool, unavailable);
        server->setReply("GET", QStringLiteral("api/get_photo_detail.php"),
                         ScriptedReply::json(siriDetail(5, "approved", QStringLiteral("thumbs/5.jpg"))));
        server->setReply("GET", QStringLiteral("thumbs/5.jpg"),
                         ScriptedReply::bytes("not an image", "text/plain"));
        auto loading = loadPhotoEntity(id);
        Outcome<SVSiriPhotoEntity> outcome = await(std::move(loading));
        QCOMPARE(outcome.errorAs<SVSiriPhotoError>().has_value(), unavailable);
        QCOMPARE(server->requests().isEmpty(), id < 1);
        if (outcome.value) {
            QCOMPARE(outcome.value->name, QStringLiteral("照片5"));
            QVERIFY(!outcome.value->preview);
            QCOMPARE(server->requestsTo(QStringLiteral("thumbs/5.jpg")).size(), 1);
        }
    }

    void searchSendsTheTextAndLoadsItsIDs() {
        // "12" and 12 are one photo, 3.0 counts as the whole number 3, and 4.5 is no id. That
        // leaves 12 and 3, in the order of the reply.
        server->setReply("GET", QStringLiteral("api/app_search.php"),
                         ScriptedReply::json(
                             R"({"success":true,"photos":[{"id":"12"},{"id":12},{"id":3.0},{"id":4.5}]})"));
        server->setHandler(publicDetailsByID);
        // The leading spaces are trimmed and the rest is cut to 100 characters, so the last 50 and
        // the plus sign are never sent.
        auto searching =
            searchPhotoEntities(QStringLiteral("  ") + QString(150, u'搜') + QStringLiteral("+"));
        Outcome<QList<SVSiriPhotoEntity>> outcome = await(std::move(searching));
        server->setHandler({});
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->size(), 2);
        QCOMPARE(outcome.value->at(0).id, 12);
        QCOMPARE(outcome.value->at(1).id, 3);
        const QUrlQuery sent(
            QString::fromLatin1(server->requestsTo(QStringLiteral("api/app_search.php")).first().rawQuery));
        QCOMPARE(sent.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QString(100, u'搜'));
    }

    // ---- the photo intents -------------------------------------------------------------------

    void findPhotos() {
        // Three different endings: blank text asks for a value without a request, a search that
        // finds nothing is empty, and a failing server is a failure.
        const SVIntentOutcome blank = runSiri(QStringLiteral("SVSiriFindPhotosIntent"), {{"query", " \n "}});
        QCOMPARE(blank,
                 SVIntentOutcome::needsValue(QStringLiteral("query"), QStringLiteral("请提供搜索内容")));
        QVERIFY(server->requests().isEmpty());
        server->setReply("GET", QStringLiteral("api/app_search.php"),
                         ScriptedReply::json(R"({"success":true,"photos":[]})"));
        QCOMPARE(runSiri(QStringLiteral("SVSiriFindPhotosIntent"), {{"query", "无此飞机"}}).kind,
                 SVIntentOutcome::Kind::empty);
        server->setReply("GET", QStringLiteral("api/app_search.php"), ScriptedReply::json("{}", 500));
        QCOMPARE(runSiri(QStringLiteral("SVSiriFindPhotosIntent"), {{"query", "A320"}}).kind,
                 SVIntentOutcome::Kind::failure);
    }

    void readAndOpenPhoto() {
        server->setReply("GET", QStringLiteral("api/get_photo_detail.php"),
                         ScriptedReply::json(siriDetail(5, "approved")));
        // Digits are taken as a photo id, so no search is made. The dialog has three lines: the
        // title, the registration with the type, and the public link.
        const SVIntentOutcome read = runSiri(QStringLiteral("SVSiriReadPhotoIntent"), {{"photo", "5"}});
        QCOMPARE(read.kind, SVIntentOutcome::Kind::dialog);
        QCOMPARE(read.dialog, QStringLiteral("照片5\nB-5 A320\n") + server->baseUrl().toString() +
                                  QStringLiteral("/photo_detail.php?id=5"));

        // The router is shared, so a request left by an earlier run has to go before the check
        // means anything.
        SVAppIntentRouter::shared().setPendingRequest(std::nullopt);
        // Opening says nothing itself, hence the empty outcome. Its effect is the pending request
        // it leaves in the router.
        QCOMPARE(runSiri(QStringLiteral("SVSiriOpenPhotoIntent"), {{"target", "5"}}).kind,
                 SVIntentOutcome::Kind::empty);
        const auto first = SVAppIntentRouter::shared().pendingRequest();
        QVERIFY(first);
        QCOMPARE(first->destination, SVAppIntentDestination::photo(5));
        runSiri(QStringLiteral("SVSiriOpenPhotoIntent"), {{"target", "5"}});
        // Asking for the same photo again makes a request with a new id, so a repeat can be told
        // from the one before it.
        QVERIFY(SVAppIntentRouter::shared().pendingRequest()->id != first->id);

        // Withdrawn since: nothing opens.
        SVAppIntentRouter::shared().setPendingRequest(std::nullopt);
        // The status is looked up afresh on each run, so a photo that opened a moment ago is
        // refused once it is rejected.
        server->setReply("GET", QStringLiteral("api/get_photo_detail.php"),
                         ScriptedReply::json(siriDetail(5, "rejected")));
        const SVIntentOutcome withdrawn = runSiri(QStringLiteral("SVSiriOpenPhotoIntent"), {{"target", "5"}});
        QCOMPARE(withdrawn, SVIntentOutcome::failed(QStringLiteral("这张照片已下架或暂不可公开查看。")));
        QVERIFY(!SVAppIntentRouter::shared().pendingRequest());
    }

    // A failing server or an unreadable reply answers in the intents' language, not with the
    // transport's or the reader's own English words.
    void photoFailuresAnswerInTheIntentsLanguage_data() {
        QTest::addColumn<QString>("intent");
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QString>("path");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("dialog");
        const QString hans = QStringLiteral("暂时无法获取最新数据，请稍后重试，或打开 Skyvane 查看。");
        const QString english =
            QStringLiteral("The latest data is not available right now. Try again later, or open Skyvane.");
        const QString find = QStringLiteral("SVSiriFindPhotosIntent");
        const QString read = QStringLiteral("SVSiriReadPhotoIntent");
        const QString open = QStringLiteral("SVSiriOpenPhotoIntent");
        const QString search = QStringLiteral("api/app_search.php");
        const QString detail = QStringLiteral("api/get_photo_detail.php");
        const ScriptedReply failing = ScriptedReply::json("{}", 500);
        const ScriptedReply unreadable = ScriptedReply::json(R"({"success":false})");
        QTest::newRow("find, server fails") << find << "query" << search << failing << "zh_CN" << hans;
        QTest::newRow("find, unreadable") << find << "query" << search << unreadable << "zh_CN" << hans;
        QTest::newRow("find, not JSON")
            << find << "query" << search << ScriptedReply::json("<html>") << "zh_CN" << hans;
        QTest::newRow("read, server fails") << read << "photo" << detail << failing << "zh_CN" << hans;
        QTest::newRow("read, unreadable") << read << "photo" << detail << unreadable << "zh_CN" << hans;
        QTest::newRow("open, server fails") << open << "target" << detail << failing << "zh_CN" << hans;
        QTest::newRow("read, English") << read << "photo" << detail << failing << "en_US" << english;
    }
    void photoFailuresAnswerInTheIntentsLanguage() {
        QFETCH(QString, intent);
        QFETCH(QString, parameter);
        QFETCH(QString, path);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, locale);
        QFETCH(QString, dialog);
        // A default-constructed QLocale copies the current default. It is put back right after the
        // run, before any check can return early and leave the next case in the wrong language.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        server->setReply("GET", path, reply);
        SVAppIntentRouter::shared().setPendingRequest(std::nullopt);
        // "5" suits all three intents: search text for the first, a photo id for the other two.
        const SVIntentOutcome outcome = runSiri(intent, {{parameter, "5"}});
        QLocale::setDefault(before);
        QCOMPARE(outcome, SVIntentOutcome::failed(dialog));
        QVERIFY(!SVAppIntentRouter::shared().pendingRequest());
    }

    void serverLineBreaksStayInTheirLine() {
        // A line break in server text would let a title add a line that looks like the
        // registration or the link. Each one becomes U+FFFD, so the text keeps its three lines.
        // The space after B-1 is the separator before an aircraft type that is empty here.
        SVSiriPhotoEntity entity;
        entity.name = QStringLiteral("标题\n伪造的一行");
        entity.registration = QStringLiteral("B-1\r");
        entity.link = QUrl(QStringLiteral("https://www.skyvane.example/photo_detail.php?id=1"));
        QCOMPARE(photoEntityLines(entity),
                 QStringLiteral("标题\uFFFD伪造的一行\nB-1\uFFFD \n"
                                "https://www.skyvane.example/photo_detail.php?id=1"));
    }

    void aPhotoLeftOutIsTheOneOnScreenOrAskedFor() {
        // No window shows a photo in this program, so there is nothing to fall back on and the
        // intent has to ask.
        const SVIntentOutcome missing = runSiri(QStringLiteral("SVSiriReadPhotoIntent"), {});
        QCOMPARE(missing.kind, SVIntentOutcome::Kind::needsValue);
        QCOMPARE(missing.parameter, QStringLiteral("photo"));
        QVERIFY(server->requests().isEmpty());
    }

    void aPhotoNamedByTextOffersAChoice() {
        // A320 is not a number, so it is searched for. Two matches lead to a numbered question.
        server->setReply("GET", QStringLiteral("api/app_search.php"),
                         ScriptedReply::json(R"({"success":true,"photos":[{"id":5},{"id":6}]})"));
        server->setHandler(publicDetailsByID);
        const SVIntentOutcome offered = runSiri(QStringLiteral("SVSiriReadPhotoIntent"), {{"photo", "A320"}});
        QCOMPARE(offered.kind, SVIntentOutcome::Kind::needsValue);
        QCOMPARE(offered.dialog, QStringLiteral("照片\n1. 照片5\n2. 照片6"));
        // Answers the open question by label. The handler stays in place until this run is over,
        // because it may load details as well.
        const SVIntentOutcome chosen = runSiri(QStringLiteral("SVSiriReadPhotoIntent"), {{"photo", "照片6"}});
        server->setHandler({});
        QVERIFY(chosen.dialog.startsWith(QStringLiteral("照片6\n")));
    }

    void phrasesRunTheirShortcut() {
        // A spoken phrase only selects the intent. It carries no arguments, so the intent has to
        // ask for the airport by itself.
        const IntentCommand command = parseIntentCommand({QStringLiteral("在Skyvane查询机场")});
        // get_if gives null when the command was parsed into something other than an invocation,
        // hence the check before it is used.
        const auto* invocation = std::get_if<IntentInvocation>(&command);
        QVERIFY(invocation);
        QCOMPARE(invocation->typeName, QStringLiteral("SVReadAirportIntent"));
        QVERIFY(invocation->arguments.isEmpty());
        QVERIFY(shortcutListing().contains(QStringLiteral("Skyvane离我最近的机场")));
        QVERIFY(intentListing().contains(QStringLiteral("SVSiriOpenPhotoIntent")));
    }
};

// Q_OBJECT is used in a .cpp here, so the generated moc source has to be included after the class.
SKYVANE_TEST_MAIN(TestSiriIntents)
#include "tst_siriintents.moc"
