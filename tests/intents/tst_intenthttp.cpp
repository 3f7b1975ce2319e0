/*
 * Runs intent answers from the request to the finished sentence against a fake server. Tests
 * script a reply, start makeIntentAnswer or fetchIntentData, await the outcome and compare the
 * sentence, the error or the request the server recorded. The token in the shared APIClient, the
 * shared Clock and the server's list of requests outlive a single test, so init resets them before
 * each one. Tests that change the token or the clock in mid-request first wait until the server
 * has seen that request.
 */
#include "support/TestMain.h"

#include "intents/IntentHTTP.h"
#include "net/APIClient.h"
#include "net/Clock.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "support/FakeServer.h"

#include <QElapsedTimer>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The expected wording is spelled out here, so a change to a sentence shown to the user makes
// these tests fail.
const QString kHttpOtherErrors = QStringLiteral("暂时无法获取最新数据，请稍后重试，或打开 Skyvane 查看。");
const QString kHttpExpiredLogin = QStringLiteral("登录已过期，请打开 Skyvane 重新登录。");
const QString kHttpNoToken = QStringLiteral("请先打开 Skyvane 登录，再查询账户信息。");
const QString kHttpAccountChanged = QStringLiteral("账号已变更，请重新查询。");

const QByteArray kQuotaReply = R"({"success":true,"quota":{"remaining":4}})";
// Holds both an aircraft and a photographer because the two daily kinds ask the same path.
const QByteArray kDailyReply =
    R"({"success":true,"aircraft":{"registration_number":"B-30AA"},"photographer":{"user":{"id":5,"username":"云端"}}})";

// Waits for one answer and returns it. A throw stops the whole run, since failures are expected to
// arrive as sentences, not as exceptions.
SVIntentAnswer answerFor(SVIntentAnswerKind kind) {
    auto answering = makeIntentAnswer(kind);
    Outcome<SVIntentAnswer> outcome = await(std::move(answering));
    // QVERIFY leaves by a plain return, which a function with a result cannot use.
    if (!outcome.value)
        qFatal("makeIntentAnswer threw");
    return *outcome.value;
}

} // namespace

// The fake server is created once and shared by all tests, so a scripted reply has to be set for
// the path a test is about to request.
class TestIntentHTTP : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    void initTestCase() {
        // Must come before loadCredentials below, so that loading goes through this backend.
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
        // The test object is the parent and deletes the server.
        server = new FakeServer(this);
        server->useAsApiBase();
        // Loading is awaited here so that it has finished before init sets the token for the first
        // test.
        auto loading = APIClient::shared().loadCredentials();
        (void)awaitVoid(std::move(loading));
    }

    // Runs before every test and every table row. Tests that sign out or switch tokens rely on it
    // to bring member-token back, and counts of requests rely on the cleared list.
    void init() {
        server->clearRequests();
        APIClient::shared().setToken(QStringLiteral("member-token"));
        Clock::setShared(nullptr);
    }

    // Runs after a failed check too, so a manual clock does not stay installed beyond its test.
    void cleanup() { Clock::setShared(nullptr); }

    // The last column serves two checks: whether the Authorization header is sent and whether the
    // answer has an owner.
    void headersAreExactly_data() {
        QTest::addColumn<SVIntentAnswerKind>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<bool>("withToken");
        QTest::newRow("daily aircraft") << SVIntentAnswerKind::dailyAircraft
                                        << QStringLiteral("api/daily_discovery.php") << QByteArray() << false;
        QTest::newRow("daily photographer")
            << SVIntentAnswerKind::dailyPhotographer << QStringLiteral("api/daily_discovery.php")
            << QByteArray() << false;
        QTest::newRow("my photos") << SVIntentAnswerKind::myPhotos << QStringLiteral("api/my_photos.php")
                                   << QByteArray("type=all") << true;
        QTest::newRow("quota") << SVIntentAnswerKind::uploadQuota << QStringLiteral("api/upload_quota.php")
                               << QByteArray() << true;
        QTest::newRow("campaign") << SVIntentAnswerKind::campaign
                                  << QStringLiteral("api/november_campaign.php") << QByteArray() << true;
        QTest::newRow("achievements") << SVIntentAnswerKind::achievements
                                      << QStringLiteral("api/achievements.php") << QByteArray() << true;
    }

    void headersAreExactly() {
        QFETCH(SVIntentAnswerKind, kind);
        QFETCH(QString, path);
        QFETCH(QByteArray, query);
        QFETCH(bool, withToken);
        // The body has no payload, so the sentence may well be an error. Only the request and the
        // owner matter here.
        server->setReply("GET", path, ScriptedReply::json(R"({"success":true})"));
        const SVIntentAnswer answer = answerFor(kind);
        // Exactly one request: a retry or an extra lookup would fail here.
        QCOMPARE(server->requests().size(), 1);
        const RecordedRequest& request = server->requests().constFirst();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, path);
        QCOMPARE(request.rawQuery, query);
        // The version is taken from the app at run time, so a new version needs no change here.
        QCOMPARE(request.header("X-Skyvane-Client"), ("Skyvane-iOS/" + appVersionString()).toUtf8());
        QCOMPARE(request.header("X-Skyvane-Role-Schema"), QByteArray("2"));
        QCOMPARE(request.header("Cache-Control"), QByteArray("no-store"));
        QVERIFY(!request.hasHeader("X-Skyvane-Platform"));
        QVERIFY(!request.hasHeader("Cookie"));
        QCOMPARE(request.hasHeader("Authorization"), withToken);
        if (withToken)
            QCOMPARE(request.header("Authorization"), QByteArray("Bearer member-token"));
        // Account answers carry an owner even when their sentence is an error; daily ones have
        // none.
        QCOMPARE(answer.ownerToken.has_value(), withToken);
    }

    // Every row sends the same good quota body, so the status alone decides. Only 200 is read: 201
    // is refused although its body could be parsed, and 403 is treated like 401.
    void statusTable_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("200") << 200 << QStringLiteral("你还可以上传 4 张照片。");
        QTest::newRow("201") << 201 << kHttpOtherErrors;
        QTest::newRow("204") << 204 << kHttpOtherErrors;
        QTest::newRow("401") << 401 << kHttpExpiredLogin;
        QTest::newRow("403") << 403 << kHttpExpiredLogin;
        QTest::newRow("404") << 404 << kHttpOtherErrors;
        QTest::newRow("500") << 500 << kHttpOtherErrors;
    }

    void statusTable() {
        QFETCH(int, status);
        QFETCH(QString, sentence);
        server->setReply("GET", QStringLiteral("api/upload_quota.php"),
                         ScriptedReply::json(kQuotaReply, status));
        const SVIntentAnswer answer = answerFor(SVIntentAnswerKind::uploadQuota);
        QCOMPARE(answer.text, sentence);
        // The answer keeps a fingerprint of the token it was asked with, also for failed requests.
        QCOMPARE(answer.ownerToken, tokenFingerprint(QStringLiteral("member-token")));
        // An expired login ends nothing: the client stays signed in.
        QCOMPARE(APIClient::shared().token(), QStringLiteral("member-token"));
    }

    // At this level 404 has a code of its own; in the sentences above it is no longer
    // distinguishable from 500.
    void fetchErrorsByStatus_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::newRow("401") << 401 << int(URLError::Code::userAuthenticationRequired);
        QTest::newRow("403") << 403 << int(URLError::Code::userAuthenticationRequired);
        QTest::newRow("404") << 404 << int(URLError::Code::fileDoesNotExist);
        QTest::newRow("201") << 201 << int(URLError::Code::badServerResponse);
        QTest::newRow("302") << 302 << int(URLError::Code::badServerResponse);
    }

    void fetchErrorsByStatus() {
        QFETCH(int, status);
        QFETCH(int, code);
        // The reply is registered by path alone, while the request below also carries a query.
        server->setReply("GET", QStringLiteral("api/airport_page.php"), ScriptedReply::json("{}", status));
        auto fetching = fetchIntentData(QStringLiteral("api/airport_page.php?id=1"), std::nullopt);
        const Outcome<QByteArray> outcome = await(std::move(fetching));
        const auto error = outcome.errorAs<URLError>();
        QVERIFY(error);
        QCOMPARE(int(error->code()), code);
    }

    // The body starts with the three bytes of a UTF-8 byte order mark, which must come back too:
    // fetching does not clean up or parse what it received.
    void bodyComesBackUnchanged() {
        const QByteArray body = "\xEF\xBB\xBF{\"success\":true}";
        server->setReply("GET", QStringLiteral("api/airport_page.php"), ScriptedReply::json(body));
        auto fetching = fetchIntentData(QStringLiteral("api/airport_page.php"), std::nullopt);
        QCOMPARE(await(std::move(fetching)).value, body);
        // Scripting the same path again replaces the reply above. A dropped connection has no
        // status to judge, so it surfaces as a TransportError and not as a URLError.
        server->setReply("GET", QStringLiteral("api/airport_page.php"), ScriptedReply::dropped());
        auto dropped = fetchIntentData(QStringLiteral("api/airport_page.php"), std::nullopt);
        QVERIFY(await(std::move(dropped)).errorAs<TransportError>());
    }

    // An empty token counts as signed out, the same as none at all.
    void noRequestWithoutAToken_data() {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::newRow("absent") << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>(QString());
    }

    void noRequestWithoutAToken() {
        QFETCH(std::optional<QString>, token);
        APIClient::shared().setToken(token);
        for (const auto kind : {SVIntentAnswerKind::myPhotos, SVIntentAnswerKind::reviewProgress,
                                SVIntentAnswerKind::uploadQuota, SVIntentAnswerKind::resetCards,
                                SVIntentAnswerKind::campaign, SVIntentAnswerKind::achievements})
            QCOMPARE(answerFor(kind).text, kHttpNoToken);
        // Checked once after the loop, so it covers all six kinds: the sentence must come from the
        // missing token and not from a reply.
        QCOMPARE(server->requests().size(), 0);
        // The daily picks are answered for everybody.
        server->setReply("GET", QStringLiteral("api/daily_discovery.php"), ScriptedReply::json(kDailyReply));
        QCOMPARE(answerFor(SVIntentAnswerKind::dailyAircraft).text,
                 QStringLiteral("今日飞机的注册号是 B-30AA。"));
    }

    void accountChangedDuringTheRequest_data() {
        QTest::addColumn<std::optional<QString>>("newToken");
        QTest::newRow("signed out") << std::optional<QString>();
        QTest::newRow("another member") << std::optional<QString>(QStringLiteral("other-token"));
    }

    void accountChangedDuringTheRequest() {
        QFETCH(std::optional<QString>, newToken);
        ScriptedReply slow = ScriptedReply::json(kQuotaReply);
        // The delay leaves time to change the token after the request has arrived and before its
        // reply does.
        slow.delayMs = 400;
        server->setReply("GET", QStringLiteral("api/upload_quota.php"), slow);
        auto answering = makeIntentAnswer(SVIntentAnswerKind::uploadQuota);
        // Without this wait the token could change before the request was sent, and the test would
        // exercise a different case.
        QVERIFY(server->waitForRequests(1));
        APIClient::shared().setToken(newToken);
        const Outcome<SVIntentAnswer> outcome = await(std::move(answering));
        // The reply was good, but it belongs to an account that is no longer current. The quota is
        // therefore withheld, and the answer names no owner.
        QCOMPARE(outcome.value->text, kHttpAccountChanged);
        QCOMPARE(outcome.value->ownerToken, std::nullopt);
    }

    // The counterpart of the test above: a daily answer belongs to nobody, so losing the token in
    // mid-request must not discard it.
    void signingOutDuringADailyRequestChangesNothing() {
        ScriptedReply slow = ScriptedReply::json(kDailyReply);
        slow.delayMs = 400;
        server->setReply("GET", QStringLiteral("api/daily_discovery.php"), slow);
        auto answering = makeIntentAnswer(SVIntentAnswerKind::dailyPhotographer);
        QVERIFY(server->waitForRequests(1));
        APIClient::shared().setToken(std::nullopt);
        const Outcome<SVIntentAnswer> outcome = await(std::move(answering));
        QCOMPARE(outcome.value->text, QStringLiteral("今日摄影师是 云端。"));
        QCOMPARE(outcome.value->destination, SVAppIntentDestination::profile(5));
    }

    // The reply never ends and keeps the transfer alive: only the deadline can end the request.
    void wholeRequestEndsAtTenSeconds() {
        auto clock = std::make_shared<ManualClock>();
        // The clock has to be in place before the answer starts, because the deadline is measured
        // on it. The test can then pass the deadline without waiting for it in real time.
        Clock::setShared(clock);
        ScriptedReply endless = ScriptedReply::json(kQuotaReply);
        endless.trickling = true;
        server->setReply("GET", QStringLiteral("api/upload_quota.php"), endless);
        auto answering = makeIntentAnswer(SVIntentAnswerKind::uploadQuota);
        QVERIFY(server->waitForRequests(1));
        // The deadline is approached to the last millisecond and then reached. The short wait
        // between the steps runs the event loop, so that work due by then is handled first.
        clock->advance(kIntentRequestDeadlineMs - 1);
        QTest::qWait(50);
        clock->advance(1);
        const Outcome<SVIntentAnswer> outcome = await(std::move(answering));
        QCOMPARE(outcome.value->text, kHttpOtherErrors);
    }

    void stalledTransferEndsAtEightSeconds() {
        // The clock's deadline never comes here: only the transfer time-out can end the request.
        Clock::setShared(std::make_shared<ManualClock>());
        ScriptedReply late = ScriptedReply::json(kQuotaReply);
        // The reply is held back until releaseHeldReplies, so the transfer stalls. Unlike the test
        // above, this one waits in real time.
        late.held = true;
        server->setReply("GET", QStringLiteral("api/upload_quota.php"), late);
        QElapsedTimer elapsed;
        elapsed.start();
        const SVIntentAnswer answer = answerFor(SVIntentAnswerKind::uploadQuota);
        server->releaseHeldReplies();
        QCOMPARE(answer.text, kHttpOtherErrors);
        // Only a lower limit is checked: it shows that the request was not given up early for
        // another reason. The 500 ms allow for imprecise timers.
        QVERIFY(elapsed.elapsed() >= kIntentTransferTimeoutMs - 500);
    }

    // A streamLength of 0 means the body is sent as given; a larger one replaces it with generated
    // data.
    void hostileRepliesGiveTheOtherErrorsSentence_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("streamLength");
        QTest::newRow("not JSON") << QByteArray("<html><body>502</body></html>") << qint64(0);
        QTest::newRow("wrong types") << QByteArray(R"({"success":true,"quota":{"remaining":"many"}})")
                                     << qint64(0);
        QTest::newRow("quota a list") << QByteArray(R"({"success":true,"quota":[4]})") << qint64(0);
        // The brackets are not closed, so this is both very deep and malformed.
        QTest::newRow("deep") << QByteArray(200000, '[') << qint64(0);
        // 64 MiB, or 67108864 bytes, of spaces. There is no JSON value in it, so even a complete
        // read ends in the error sentence.
        QTest::newRow("huge") << QByteArray() << qint64(64LL * 1024 * 1024);
    }

    void hostileRepliesGiveTheOtherErrorsSentence() {
        QFETCH(QByteArray, body);
        QFETCH(qint64, streamLength);
        ScriptedReply reply = ScriptedReply::json(body);
        if (streamLength > 0) {
            reply.streamLength = streamLength;
            // Makes each piece on request, so the test does not have to build the whole body in
            // memory.
            reply.streamChunk = [](qint64, qint64 size) { return QByteArray(size, ' '); };
        }
        server->setReply("GET", QStringLiteral("api/upload_quota.php"), reply);
        // answerFor also stops the run if any of these replies makes makeIntentAnswer throw.
        QCOMPARE(answerFor(SVIntentAnswerKind::uploadQuota).text, kHttpOtherErrors);
    }
};

SKYVANE_TEST_MAIN(TestIntentHTTP)
#include "tst_intenthttp.moc"
