/*
 * Signs in to a sample server once, then asks for one answer of each kind the test names and
 * checks its Chinese wording. The order of the setup matters: the credential backend, the Chinese
 * locale and the server address must be in place before the login, and the answers rely on the
 * session that login leaves behind.
 */
#include "support/TestMain.h"

#include "SampleServer.h"
#include "intents/IntentHTTP.h"
#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"

using namespace skyvane;
using namespace skyvane::test;
using skyvane::sample::SampleServer;

// The read intents against the sample server, as the demo's client answers them.
class TestIntentSampleServer : public QObject {
    Q_OBJECT

    SampleServer* server = nullptr;

    // Runs the answer to its end and reads the text straight from the value, so the answer must
    // have succeeded.
    QString sentenceFor(SVIntentAnswerKind kind) {
        auto answering = makeIntentAnswer(kind);
        return await(std::move(answering)).value->text;
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
        server = new SampleServer(this);
        server->http().useAsApiBase();
        awaitVoid(MacSession::shared().login(QStringLiteral("sample_user"), QStringLiteral("Sv-user-2026")));
        // A failure here makes Qt Test skip the test slots, so a broken login is reported once and
        // not as a string of wrong sentences.
        QVERIFY(APIClient::shared().token());
    }

    void everySeededAnswerReads() {
        // This sentence is compared whole; the others are matched by fixed phrases, so the names
        // and counts around them may vary.
        QCOMPARE(sentenceFor(SVIntentAnswerKind::dailyAircraft),
                 QStringLiteral("今日飞机的注册号是 B-30AA。"));
        QVERIFY(
            sentenceFor(SVIntentAnswerKind::dailyPhotographer).startsWith(QStringLiteral("今日摄影师是 ")));
        const QString quota = sentenceFor(SVIntentAnswerKind::uploadQuota);
        QVERIFY2(quota.startsWith(QStringLiteral("你还可以上传 ")) &&
                     quota.contains(QStringLiteral("下次重置时间为北京时间")),
                 qPrintable(quota));
        QVERIFY(sentenceFor(SVIntentAnswerKind::resetCards).startsWith(QStringLiteral("你还有 ")));
        const QString achievements = sentenceFor(SVIntentAnswerKind::achievements);
        QVERIFY2(achievements.contains(QStringLiteral("最近获得的成就是：")), qPrintable(achievements));
        QVERIFY(sentenceFor(SVIntentAnswerKind::myPhotos).startsWith(QStringLiteral("你的照片已通过 ")));
        QVERIFY(sentenceFor(SVIntentAnswerKind::reviewProgress).startsWith(QStringLiteral("你有 ")));
    }
};

SKYVANE_TEST_MAIN(TestIntentSampleServer)
#include "tst_intentsampleserver.moc"
