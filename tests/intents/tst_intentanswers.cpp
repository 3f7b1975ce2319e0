/*
 * Tests the store that keeps intent answers for a short time, the page an answer leads to, and the
 * snippet window that shows it. An answer is saved under an id, looked up by that id while it is
 * fresh and its owner is signed in, and its button publishes a destination to the shared router.
 * Clock, store, API client and router are all process-wide, so init() resets the first three
 * before each test and routedAfter() clears the router before each action. Time moves only when a
 * test advances the manual clock.
 */
#include "support/TestMain.h"

#include "intents/SVAppIntentRouter.h"
#include "intents/SVIntent.h"
#include "intents/SVIntentAnswer.h"
#include "intents/SVIntentAnswerView.h"
#include "intents/SVIntentCatalog.h"
#include "net/APIClient.h"
#include "net/Clock.h"
#include "net/MemoryCredentialBackend.h"

#include <QLabel>
#include <QPushButton>

using namespace skyvane;

namespace {

// Builds an answer with fixed text and no destination of its own. A given token is stored as its
// fingerprint; without one the answer belongs to the signed-out state.
SVIntentAnswer answerOf(SVIntentAnswerKind kind, std::optional<QString> token = std::nullopt) {
    return SVIntentAnswer{kind, QStringLiteral("一句回答"),
                          token ? std::optional<QByteArray>(tokenFingerprint(*token)) : std::nullopt,
                          std::nullopt};
}

// Runs the action and returns the destination it published, or nothing. Clearing the router first
// keeps a request from an earlier row from passing as the result.
std::optional<SVAppIntentDestination> routedAfter(const std::function<void()>& action) {
    SVAppIntentRouter::shared().setPendingRequest(std::nullopt);
    action();
    // Lets the event loop run once, so that work the action has queued can finish before the
    // router is read.
    QTest::qWait(0);
    const auto& pending = SVAppIntentRouter::shared().pendingRequest();
    return pending ? std::optional<SVAppIntentDestination>(pending->destination) : std::nullopt;
}

} // namespace

class TestIntentAnswers : public QObject {
    Q_OBJECT

    std::shared_ptr<ManualClock> clock;

private Q_SLOTS:
    // The memory backend has to be in place before init() first uses the shared client, so that
    // test tokens stay out of the real credential storage. The locale is fixed because the
    // expected titles and messages are Chinese.
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    }

    // QtTest calls this before each test function and each data row, so each starts signed out,
    // with an empty store and a new clock.
    void init() {
        clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
        SVIntentAnswerStore::shared().clear();
        APIClient::shared().setToken(std::nullopt);
    }

    void cleanup() { Clock::setShared(nullptr); }

    // The lifetime is 120,000 ms with the end excluded: at 119,999 the answer is still there, and
    // one millisecond later it is gone.
    void answersExpireAfterTwoMinutes() {
        SVIntentAnswerStore& store = SVIntentAnswerStore::shared();
        const QString id = store.save(answerOf(SVIntentAnswerKind::dailyAircraft));
        // Ids are UUIDs in upper case. The second check makes sure that the text really parses as
        // one.
        QCOMPARE(id, id.toUpper());
        QVERIFY(!QUuid(id).isNull());
        clock->advance(119'999);
        QVERIFY(store.answer(id));
        clock->advance(1);
        QVERIFY(!store.answer(id));
        QVERIFY(!store.answer(QStringLiteral("nope")));
        // Looking up does not remove; the next save does.
        QCOMPARE(store.count(), 1);
        // The expired entry is dropped and the new one added, so the count stays at 1 and does not
        // become 2.
        store.save(answerOf(SVIntentAnswerKind::dailyAircraft));
        QCOMPARE(store.count(), 1);
    }

    // The store holds eight answers. A save that finds eight live ones empties it completely
    // instead of dropping just the oldest.
    void ninthSaveEmptiesTheStore() {
        SVIntentAnswerStore& store = SVIntentAnswerStore::shared();
        QStringList ids;
        for (int i = 0; i < 8; ++i) {
            ids.append(store.save(answerOf(SVIntentAnswerKind::dailyAircraft)));
            // Eight steps of one second stay far below the lifetime, so it is the number of
            // answers, not their age, that clears the store.
            clock->advance(1000);
        }
        QCOMPARE(store.count(), 8);
        const QString ninth = store.save(answerOf(SVIntentAnswerKind::dailyPhotographer));
        QCOMPARE(store.count(), 1);
        for (const QString& id : ids)
            QVERIFY(!store.answer(id));
        QVERIFY(store.answer(ninth));
        // Expired entries leave room first: eight saves spread over the lifetime never empty it.
        store.clear();
        const QString first = store.save(answerOf(SVIntentAnswerKind::dailyAircraft));
        for (int i = 0; i < 7; ++i)
            store.save(answerOf(SVIntentAnswerKind::dailyAircraft));
        // All eight are now exactly at the end of their lifetime, so the next save removes them as
        // expired and the new answer is the only one left.
        clock->advance(SVIntentAnswerStore::kLifetimeMs);
        QVERIFY(!store.answer(first));
        const QString after = store.save(answerOf(SVIntentAnswerKind::dailyAircraft));
        QCOMPARE(store.count(), 1);
        QVERIFY(store.answer(after));
    }

    // An account answer can be read only while the token it was made under is the current one. The
    // check happens at lookup, so switching accounts hides answers without deleting them.
    void accountAnswersBelongToTheirToken() {
        SVIntentAnswerStore& store = SVIntentAnswerStore::shared();
        // Saved with no token, so it is readable while nobody is signed in and hidden as soon as
        // any token is set.
        const QString signedOut = store.save(answerOf(SVIntentAnswerKind::uploadQuota));
        // The daily aircraft is not account data, so this answer stays readable after signing in.
        const QString daily = store.save(answerOf(SVIntentAnswerKind::dailyAircraft));
        QVERIFY(store.answer(signedOut));

        APIClient::shared().setToken(QStringLiteral("token-a"));
        QVERIFY(!store.answer(signedOut));
        QVERIFY(store.answer(daily));
        const QString mine = store.save(answerOf(SVIntentAnswerKind::resetCards, QStringLiteral("token-a")));
        QVERIFY(store.answer(mine));

        APIClient::shared().setToken(QStringLiteral("token-b"));
        QVERIFY(!store.answer(mine));
        APIClient::shared().setToken(std::nullopt);
        QVERIFY(!store.answer(mine));
        QVERIFY(store.answer(signedOut));
        // Going back to the first token makes its answer readable again, which shows that it was
        // hidden and not removed in between.
        APIClient::shared().setToken(QStringLiteral("token-a"));
        QVERIFY(store.answer(mine));
        // The token itself is never kept.
        QVERIFY(!store.answer(mine)->ownerToken->contains("token-a"));
    }

    // Rows without a destination show the page each kind falls back to: reset cards lead to
    // upload, and a daily photographer without a profile leads home.
    void pageValues_data() {
        QTest::addColumn<SVIntentAnswerKind>("kind");
        QTest::addColumn<std::optional<SVAppIntentDestination>>("destination");
        QTest::addColumn<QString>("page");
        using Kind = SVIntentAnswerKind;
        const std::optional<SVAppIntentDestination> none;
        QTest::newRow("daily aircraft")
            << Kind::dailyAircraft << none << QStringLiteral(R"({"dailyAircraft":{}})");
        QTest::newRow("review progress")
            << Kind::reviewProgress << none << QStringLiteral(R"({"myPhotos":{"pendingOnly":true}})");
        QTest::newRow("my photos") << Kind::myPhotos << none
                                   << QStringLiteral(R"({"myPhotos":{"pendingOnly":false}})");
        QTest::newRow("reset cards") << Kind::resetCards << none << QStringLiteral(R"({"upload":{}})");
        QTest::newRow("no photographer")
            << Kind::dailyPhotographer << none << QStringLiteral(R"({"home":{}})");
        // A destination set on the answer wins over the fallback of its kind.
        QTest::newRow("photographer")
            << Kind::dailyPhotographer << std::optional(SVAppIntentDestination::profile(5))
            << QStringLiteral(R"({"profile":{"_0":5}})");
        QTest::newRow("nearby airports") << Kind::nearbyAirports << none << QStringLiteral(R"({"map":{}})");
        QTest::newRow("campaign") << Kind::campaign << none << QStringLiteral(R"({"campaign":{}})");
    }

    void pageValues() {
        QFETCH(SVIntentAnswerKind, kind);
        QFETCH(std::optional<SVAppIntentDestination>, destination);
        QFETCH(QString, page);
        SVIntentAnswer answer = answerOf(kind);
        // answerOf() leaves the destination empty, so the one from the row is put in afterwards.
        answer.destination = destination;
        // The page value is the destination's JSON. Reading it back has to give the same
        // destination the answer itself reports.
        QCOMPARE(pageValue(answer), page);
        QCOMPARE(answerPageDestination(page), answer.effectiveDestination());
    }

    // The page parameter is accepted in two forms, the raw name of an answer kind or the JSON of a
    // destination. Anything else must leave the router empty.
    void openAnswerPageReadsKindsAndJSON_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<std::optional<SVAppIntentDestination>>("routed");
        const std::optional<SVAppIntentDestination> none;
        // A raw kind name carries its flag with it: reviewProgress opens only pending photos,
        // myPhotos opens all of them.
        QTest::newRow("raw review progress")
            << QStringLiteral("reviewProgress") << std::optional(SVAppIntentDestination::myPhotos(true));
        QTest::newRow("raw my photos")
            << QStringLiteral("myPhotos") << std::optional(SVAppIntentDestination::myPhotos(false));
        QTest::newRow("raw is case-sensitive") << QStringLiteral("MyPhotos") << none;
        QTest::newRow("airport JSON") << QStringLiteral(R"({"airport":{"_0":42}})")
                                      << std::optional(SVAppIntentDestination::airport(42));
        QTest::newRow("two cases") << QStringLiteral(R"({"home":{},"map":{}})") << none;
        QTest::newRow("wrong payload") << QStringLiteral(R"({"photo":{"_0":"7"}})") << none;
        QTest::newRow("not JSON") << QStringLiteral("{home") << none;
        // Exactly 512 bytes of a valid destination still opens; one more does not.
        const QString prefix = QStringLiteral(R"({"search":{"_0":")");
        const QString suffix = QStringLiteral(R"("}})");
        // The prefix is 17 bytes and the suffix 3, so 492 letters fill the value to exactly 512
        // bytes.
        const QString fits = prefix + QString(512 - prefix.size() - suffix.size(), u'a') + suffix;
        QTest::newRow("512 bytes") << fits
                                   << std::optional(SVAppIntentDestination::search(
                                          QString(512 - prefix.size() - suffix.size(), u'a')));
        const QString tooLong = prefix + QString(513 - prefix.size() - suffix.size(), u'a') + suffix;
        QTest::newRow("513 bytes") << tooLong << none;
        // Bytes, not characters: 185 characters, 515 bytes.
        QTest::newRow("515 bytes of CJK") << prefix + QString(165, u'搜') + suffix << none;
    }

    void openAnswerPageReadsKindsAndJSON() {
        QFETCH(QString, page);
        QFETCH(std::optional<SVAppIntentDestination>, routed);
        // The running intent is held only inside the lambda and is destroyed before routedAfter()
        // turns the event loop and reads the router.
        const auto destination = routedAfter([&] {
            auto running =
                runIntent(QStringLiteral("SVOpenAnswerPageIntent"), {{QStringLiteral("page"), page}});
            Q_UNUSED(running);
        });
        QCOMPARE(destination, routed);
    }

    // The answer has no destination, so the click has to end at upload, the fallback for reset
    // cards.
    void snippetShowsTheKindTitleAndOpensThePage() {
        SVIntentAnswer answer{SVIntentAnswerKind::resetCards, QStringLiteral("你还有 3 张重置卡。"),
                              std::nullopt, std::nullopt};
        const QString id = SVIntentAnswerStore::shared().save(answer);
        QWidget* window = presentAnswerSnippet(id);
        QVERIFY(window);
        auto* view = qobject_cast<SVIntentAnswerView*>(window);
        QVERIFY(view);
        QCOMPARE(view->findChild<QLabel*>(QStringLiteral("answerTitle"))->text(), QStringLiteral("重置卡"));
        QCOMPARE(view->findChild<QLabel*>(QStringLiteral("answerText"))->text(), answer.text);
        // Plain text format makes the label show any markup in an answer as ordinary characters.
        QCOMPARE(view->findChild<QLabel*>(QStringLiteral("answerText"))->textFormat(), Qt::PlainText);
        QCOMPARE(view->openButton()->text(), QStringLiteral("在 Skyvane 中查看"));
        QCOMPARE(view->windowTitle(), QStringLiteral("Skyvane 查询结果"));
        const auto destination = routedAfter([&] { view->openButton()->click(); });
        QCOMPARE(destination, SVAppIntentDestination::upload());
        window->close();
    }

    // An expired id still produces a window, but a plain one with a notice instead of the answer
    // view. The text form of the snippet gives the same sentence.
    void expiredSnippetSaysSo() {
        const QString id = SVIntentAnswerStore::shared().save(answerOf(SVIntentAnswerKind::dailyAircraft));
        clock->advance(SVIntentAnswerStore::kLifetimeMs);
        QWidget* window = presentAnswerSnippet(id);
        QVERIFY(!qobject_cast<SVIntentAnswerView*>(window));
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("answerExpired"))->text(),
                 QStringLiteral("结果已过期，请重新查询。"));
        QCOMPARE(answerSnippetText(id), QStringLiteral("结果已过期，请重新查询。"));
        window->close();
    }
};

SKYVANE_TEST_MAIN(TestIntentAnswers)
#include "tst_intentanswers.moc"
