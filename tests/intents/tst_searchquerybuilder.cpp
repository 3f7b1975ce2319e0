/*
 * Checks how typed search text becomes query items: the text itself under "q" and, when a language
 * model gives an acceptable answer, its constraints under "local_filters". The fake model and the
 * manual clock are installed as the shared instances before each test, and the builder finds them
 * there. Tests that need no timing call finished(), which drives a query to its end at time zero;
 * the others use startQuery() and move the clock while the query hangs. The filter cache is shared
 * too, so it is emptied between tests.
 */
#include "support/TestMain.h"

#include "intents/SVLanguageModel.h"
#include "intents/SVSearchDeadline.h"
#include "intents/SVSearchQueryBuilder.h"
#include "net/Clock.h"
#include "net/Errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <stdexcept>

using namespace skyvane;

namespace {

// A model that answers what the test tells it, after a wait on the shared (manual) clock.
class FakeSearchModel : public SVLanguageModel {
public:
    bool available = true;
    bool localeSupported = true;
    // An empty list is an answer the builder refuses, so a test that wants filters must set its
    // own answer.
    QByteArray answer = R"({"constraints":[]})";
    // Measured on the shared clock, so a positive value holds the call open until the test
    // advances the clock or cancels.
    qint64 answerAfterMs = 0;
    bool failing = false;
    // Counted on entry, before the wait, so a call that is later cancelled or fails is included.
    int calls = 0;
    int cancelledCalls = 0;
    QList<SVLanguageModelRequest> requests;

    bool isAvailable() const override { return available; }
    bool supportsLocale(const QLocale&) const override { return localeSupported; }
    QCoro::Task<QByteArray> respond(SVLanguageModelRequest request, CancellationToken cancel) override {
        ++calls;
        requests.append(request);
        // The reply and the failure flag are copied before the wait, so a test that changes the
        // fields while a call hangs affects later calls and not this one.
        const QByteArray reply = answer;
        const bool fails = failing;
        try {
            auto thinking = Clock::shared().wait(answerAfterMs, cancel);
            co_await std::move(thinking);
        } catch (const CancelledError&) {
            // The cancellation is counted and then passed on; swallowing it would let a dropped
            // call go on to deliver an answer.
            ++cancelledCalls;
            throw;
        }
        // The failure comes after the wait, so a delay can be combined with it.
        if (fails)
            throw std::runtime_error("the model broke down");
        co_return reply;
    }
};

// A builder call left running so the test can move the clock under it.
struct PendingQuery {
    // Set last, after either outcome, so once it is true the items or the error are final. The
    // items mean something only when the error is null.
    bool done = false;
    QueryItems items;
    std::exception_ptr error;
};

// The parameters are taken by value because the coroutine outlives the call that starts it. Its
// share of the pending state keeps that state alive even if the test returns first.
QCoro::Task<void> runQueryBuilder(std::shared_ptr<PendingQuery> pending, QString text,
                                  CancellationToken cancel) {
    try {
        auto building = SVSearchQueryBuilder::queryItems(std::move(text), std::move(cancel));
        pending->items = co_await std::move(building);
    } catch (...) {
        // Nobody awaits this task, so an exception is stored for the test to look at, cancellation
        // included.
        pending->error = std::current_exception();
    }
    pending->done = true;
}

// Starts the builder and returns while it may still be waiting. With no token passed, the default
// one is used and the test has no source with which to cancel it.
std::shared_ptr<PendingQuery> startQuery(const QString& text, CancellationToken cancel = {}) {
    auto pending = std::make_shared<PendingQuery>();
    // The task object is dropped on return, but a QCoro coroutine runs on without it; the outcome
    // is seen through the pending state alone.
    auto running = runQueryBuilder(pending, text, std::move(cancel));
    Q_UNUSED(running);
    return pending;
}

// Writes the pairs in the order given and checks nothing, so tests can also build answers with
// repeated or unknown facets.
QByteArray searchConstraintsAnswer(const QList<QPair<QString, QString>>& pairs) {
    QJsonArray list;
    for (const auto& [field, value] : pairs)
        list.append(QJsonObject{{QStringLiteral("field"), field}, {QStringLiteral("value"), value}});
    return QJsonDocument(QJsonObject{{QStringLiteral("constraints"), list}}).toJson(QJsonDocument::Compact);
}

// The expected result whenever filters are missing: one item, with the text unchanged.
QueryItems plainSearchItems(const QString& text) {
    return QueryItems{{QStringLiteral("q"), text}};
}

// Forty user-perceived characters, each a letter with a combining accent (two code units).
QString accentedSearchValue(int characters) {
    QString out;
    for (int i = 0; i < characters; ++i)
        out += QStringLiteral("e\u0301");
    return out;
}

// Twelve characters without a space, which is past the nine that the gate asks of such text, so
// the model is consulted unless something else prevents it.
const QString kLongSearchText = QStringLiteral("找下雨天降落的南航777");

} // namespace

// Each test starts with a new clock, a new fake model and an empty cache, and reaches the builder
// through its static functions.
class TestSearchQueryBuilder : public QObject {
    Q_OBJECT

    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<FakeSearchModel> model;

    // Runs one query to its end without letting time pass. The event loop turns once so that the
    // model's wait can be registered, then advancing by zero releases a wait of zero length. A
    // model with a longer delay would leave the query hanging, so such tests use startQuery().
    QueryItems finished(const QString& text) {
        auto pending = startQuery(text);
        QTest::qWait(0);
        clock->advance(0);
        // QTRY_VERIFY leaves the enclosing function with a bare return, which does not compile in
        // a function that returns a value, hence the lambda.
        [&] { QTRY_VERIFY(pending->done); }();
        // An error becomes an item with its own key, so a comparison with the expected "q" item
        // fails visibly.
        if (pending->error)
            return {{QStringLiteral("error"), QString()}};
        return pending->items;
    }

private Q_SLOTS:
    void init() {
        clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
        model = std::make_shared<FakeSearchModel>();
        SVLanguageModel::setShared(model);
        // An entry left by an earlier test would answer the same text without a model call and
        // upset the call counts.
        SVSearchQueryBuilder::filterCache().clear();
    }
    // Takes the test's model and clock out of the shared slots, so nothing later runs against
    // them.
    void cleanup() {
        SVLanguageModel::setShared(nullptr);
        Clock::setShared(nullptr);
    }

    // The order and the spelling are both pinned, and reading a name back is case-sensitive:
    // "livery" is found, "Airline" is not.
    void facetsAreTheElevenInOrder() {
        QStringList raw;
        for (SVSearchFacet facet : kAllSearchFacets)
            raw.append(rawValue(facet));
        QCOMPARE(raw, QStringList({"airline", "aircraft", "weather", "light", "angle", "action",
                                   "registration", "airport", "photographer", "subject", "livery"}));
        QVERIFY(searchFacetFromRawValue(QStringLiteral("livery")) == SVSearchFacet::livery);
        QVERIFY(!searchFacetFromRawValue(QStringLiteral("Airline")));
    }

    // Nine characters are enough by themselves; with white space among them five are enough, and a
    // line break counts as white space. So "B-1234AB" with eight is refused, "南航 77" with five and
    // a space passes, and "南 77" with four does not.
    void gate_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("consults");
        QTest::newRow("4 characters") << QStringLiteral("A330") << false;
        QTest::newRow("8 without space") << QStringLiteral("B-1234AB") << false;
        QTest::newRow("9 characters") << QStringLiteral("B-1234ABC") << true;
        QTest::newRow("5 with a space") << QStringLiteral("南航 77") << true;
        QTest::newRow("8 with a line break") << QStringLiteral("南航\n777夜航") << true;
        QTest::newRow("4 with a space") << QStringLiteral("南 77") << false;
        // Counted as people see them: five flags are five characters, twenty code units.
        QTest::newRow("5 flags") << QStringLiteral("🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳") << false;
        QTest::newRow("9 flags") << QStringLiteral("🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳") << true;
        // The trailing space counts towards the length as well as being the space: four accented
        // letters and one space make five characters. Trimming before the count would leave four
        // and refuse the text.
        QTest::newRow("4 accented and a space") << (accentedSearchValue(4) + u' ') << true;
    }
    // Checks the gate function and the whole builder against the same row, so the two cannot drift
    // apart.
    void gate() {
        QFETCH(QString, text);
        QFETCH(bool, consults);
        QCOMPARE(SVSearchQueryBuilder::shouldUseLanguageModel(text), consults);
        // This answer would be accepted, so a single item in the result means the model was not
        // asked.
        model->answer = searchConstraintsAnswer({{"aircraft", "777"}});
        const QueryItems items = finished(text);
        QCOMPARE(model->calls, consults ? 1 : 0);
        QCOMPARE(items.size(), consults ? 2 : 1);
        // The text goes out untouched on both paths, line breaks and trailing spaces included.
        QCOMPARE(items.first(), QueryItem(QStringLiteral("q"), text));
    }

    void acceptedAnswerTravelsByteForByte() {
        // The model's order is kept, values are sent untrimmed, "/" is escaped and non-ASCII is UTF-8.
        model->answer = searchConstraintsAnswer({{"airline", "南航"},
                                                 {"aircraft", "777"},
                                                 {"weather", "雨摄"},
                                                 {"action", " 降落 "},
                                                 {"livery", "A/B"}});
        const QueryItems items = finished(kLongSearchText);
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0], QueryItem(QStringLiteral("q"), kLongSearchText));
        QCOMPARE(items[1].first, QStringLiteral("local_filters"));
        // The bytes are compared, not the parsed JSON, because escaping matters here: "A/B" must
        // travel with a backslash before the slash, which QJsonDocument does not write by itself.
        QCOMPARE(items[1].second->toUtf8(),
                 QByteArray(R"([{"field":"airline","value":"南航"},{"field":"aircraft","value":"777"},)"
                            R"({"field":"weather","value":"雨摄"},{"field":"action","value":" 降落 "},)"
                            R"({"field":"livery","value":"A\/B"}])"));
        // The cache is keyed by the typed text and holds the encoded filter string exactly as it
        // was sent.
        QCOMPARE(SVSearchQueryBuilder::filterCache().value(kLongSearchText), *items[1].second);

        // One fresh call with the fixed instructions, the text as the whole prompt and the schema.
        QCOMPARE(model->requests.size(), 1);
        const SVLanguageModelRequest& request = model->requests.first();
        QCOMPARE(request.prompt, kLongSearchText);
        // The lengths and the count of line breaks pin the instructions without repeating them. A
        // change of wording that alters the length fails here, and these numbers must then be
        // updated with it. The 148 bytes between the two sizes come from non-ASCII characters,
        // which take more bytes in UTF-8 than code units.
        QCOMPARE(request.instructions.size(), 610);
        QCOMPARE(request.instructions.toUtf8().size(), 758);
        QCOMPARE(request.instructions.count(u'\n'), 5);
        QVERIFY(
            request.instructions.startsWith(QStringLiteral("Extract explicit photo-search requirements.")));
        QVERIFY(request.instructions.endsWith(QStringLiteral("action 降落.")));
        QVERIFY(request.includeSchemaInPrompt);
        QCOMPARE(request.options.temperature, 0.0);
        QCOMPARE(request.options.maximumResponseTokens, 240);
        QVERIFY(!request.options.samplingMode);

        const QJsonObject schema = QJsonDocument::fromJson(request.schema).object();
        const QJsonObject constraints = schema["properties"].toObject()["constraints"].toObject();
        // The limit given to the model agrees with the builder's own: six constraints are accepted
        // and seven refused.
        QCOMPARE(constraints["maxItems"].toInt(), 6);
        QVERIFY(constraints["description"].toString().startsWith(QStringLiteral("Only explicit positive")));
        const QJsonObject item = constraints["items"].toObject()["properties"].toObject();
        // One value for each facet, starting with the same one as the facet list.
        QCOMPARE(item["field"].toObject()["enum"].toArray().size(), 11);
        QCOMPARE(item["field"].toObject()["enum"].toArray().first().toString(), QStringLiteral("airline"));
        QVERIFY(item["value"].toObject()["description"].toString().startsWith(QStringLiteral("One short")));
    }

    // An answer is taken whole or not at all. One blank value, repeated facet, unknown name or
    // value of the wrong type discards the good pairs beside it too.
    void rejectedAnswersSendTheTextAlone_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("none") << searchConstraintsAnswer({}) << false;
        // Seven different facets with valid values, so the count alone is what refuses this
        // answer.
        QTest::newRow("seven") << searchConstraintsAnswer({{"airline", "南航"},
                                                           {"aircraft", "777"},
                                                           {"weather", "雨摄"},
                                                           {"light", "逆光"},
                                                           {"angle", "侧面"},
                                                           {"action", "降落"},
                                                           {"airport", "白云"}})
                               << false;
        QTest::newRow("six") << searchConstraintsAnswer({{"airline", "南航"},
                                                         {"aircraft", "777"},
                                                         {"weather", "雨摄"},
                                                         {"light", "逆光"},
                                                         {"angle", "侧面"},
                                                         {"action", "降落"}})
                             << true;
        QTest::newRow("repeated facet")
            << searchConstraintsAnswer({{"airline", "南航"}, {"airline", "国航"}}) << false;
        QTest::newRow("blank value") << searchConstraintsAnswer({{"airline", "南航"}, {"aircraft", " \n "}})
                                     << false;
        QTest::newRow("41 characters")
            << searchConstraintsAnswer({{"subject", accentedSearchValue(41)}}) << false;
        // Forty accented letters are eighty code units, so this row fails if the limit of forty is
        // counted in code units.
        QTest::newRow("40 characters")
            << searchConstraintsAnswer({{"subject", accentedSearchValue(40)}}) << true;
        QTest::newRow("unknown facet") << searchConstraintsAnswer({{"season", "冬季"}}) << false;
        QTest::newRow("not JSON") << QByteArray("constraints: airline") << false;
        QTest::newRow("value not text")
            << QByteArray(R"({"constraints":[{"field":"airline","value":7}]})") << false;
    }
    void rejectedAnswersSendTheTextAlone() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, accepted);
        model->answer = answer;
        const QueryItems items = finished(kLongSearchText);
        QCOMPARE(items.size(), accepted ? 2 : 1);
        // A refused answer is not cached either, so it cannot stand in for a later answer to the
        // same text.
        QCOMPARE(SVSearchQueryBuilder::filterCache().size(), accepted ? 1 : 0);
    }

    // Calls the decoder directly, because the builder hides the error behind a plain search. The
    // error must name the bad value and carry the raw answer, so that a failure can be traced.
    void unknownFacetFailsTheGeneration() {
        try {
            SVGeneratedSearch::fromGeneratedJSON(R"({"constraints":[{"field":"season","value":"冬"}]})");
            QFAIL("an unknown facet was read");
        } catch (const SVGenerationError& error) {
            QCOMPARE(error.kind(), SVGenerationError::Kind::decodingFailure);
            QCOMPARE(error.debugDescription(),
                     QStringLiteral("Unexpected rawValue \"season\" for SVSearchFacet"));
            QVERIFY(error.rawContent().contains("season"));
        }
    }

    // The model's exception must not reach the caller: finished() would turn it into an "error"
    // item and the comparison would fail.
    void failingModelSendsTheTextAlone() {
        model->failing = true;
        QCOMPARE(finished(kLongSearchText), plainSearchItems(kLongSearchText));
        QVERIFY(SVSearchQueryBuilder::filterCache().isEmpty());
    }

    void cacheIsReusedAndEmptiedAtTwentyFour() {
        model->answer = searchConstraintsAnswer({{"aircraft", "777"}});
        const QueryItems first = finished(kLongSearchText);
        const QueryItems second = finished(kLongSearchText);
        // Both queries had the same text, so the second was served from the cache.
        QCOMPARE(model->calls, 1);
        QCOMPARE(second, first);
        // A model that has gone since still leaves the cache unread: availability comes first.
        model->available = false;
        QCOMPARE(finished(kLongSearchText), plainSearchItems(kLongSearchText));
        model->available = true;

        // Adds 23 different texts to the one already cached, which makes 24. Each holds spaces and
        // more than five characters, so it passes the gate.
        for (int i = 1; i < 24; ++i)
            finished(QStringLiteral("南航 777 第%1张").arg(i));
        QCOMPARE(SVSearchQueryBuilder::filterCache().size(), 24);
        finished(QStringLiteral("南航 777 第二十五张"));
        // The twenty-fifth text empties the full cache and is then stored alone; old entries are
        // not dropped one by one.
        QCOMPARE(SVSearchQueryBuilder::filterCache().size(), 1);
        QVERIFY(SVSearchQueryBuilder::filterCache().contains(QStringLiteral("南航 777 第二十五张")));
        // One call for the first text, 23 in the loop and one for the last; the repeat and the
        // query with no model available add none.
        QCOMPARE(model->calls, 25);
    }

    void modelNeverCalledWhenUnavailableOrLocaleUnsupported_data() {
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("localeSupported");
        QTest::newRow("unavailable") << false << true;
        QTest::newRow("locale unsupported") << true << false;
    }
    void modelNeverCalledWhenUnavailableOrLocaleUnsupported() {
        QFETCH(bool, available);
        QFETCH(bool, localeSupported);
        model->available = available;
        model->localeSupported = localeSupported;
        // With an entry already waiting for this text, a reply without filters shows that the
        // cache was passed over as well as the model.
        SVSearchQueryBuilder::filterCache().insert(kLongSearchText, QStringLiteral("[]"));
        QCOMPARE(finished(kLongSearchText), plainSearchItems(kLongSearchText));
        QCOMPARE(model->calls, 0);
        // The deadline timer must not be started either when there is no call for it to limit.
        QCOMPARE(clock->pendingWaits(), 0);
    }

    // Clearing the shared model does not leave a null behind: shared() then returns a default that
    // reports itself unavailable.
    void desktopModelIsUnavailable() {
        SVLanguageModel::setShared(nullptr);
        QVERIFY(!SVLanguageModel::shared()->isAvailable());
        // Nothing waits: the list is there without the clock moving.
        auto pending = startQuery(kLongSearchText);
        QTRY_VERIFY(pending->done);
        QCOMPARE(pending->items, plainSearchItems(kLongSearchText));
        QVERIFY(SVSearchQueryBuilder::filterCache().isEmpty());
    }

    // The rows lie on either side of the 3000 ms deadline.
    void answerAfterTheDeadlineIsDropped_data() {
        QTest::addColumn<qint64>("answerAfterMs");
        QTest::addColumn<bool>("used");
        QTest::newRow("2.9 s") << qint64(2900) << true;
        QTest::newRow("3.2 s") << qint64(3200) << false;
    }
    void answerAfterTheDeadlineIsDropped() {
        QFETCH(qint64, answerAfterMs);
        QFETCH(bool, used);
        model->answer = searchConstraintsAnswer({{"aircraft", "777"}});
        model->answerAfterMs = answerAfterMs;
        auto pending = startQuery(kLongSearchText);
        // Both waits must be registered before the clock moves, or they would not be measured from
        // the same start.
        QTRY_COMPARE(clock->pendingWaits(), 2); // the model and the deadline
        // At 2999 ms an answer due at 2900 has arrived and the query is done, while one due at
        // 3200 is still pending. The next millisecond reaches the deadline, and that query ends
        // with the text alone.
        clock->advance(2999);
        QTest::qWait(20);
        QCOMPARE(pending->done, used);
        clock->advance(1);
        QTRY_VERIFY(pending->done);
        QVERIFY(!pending->error);
        QCOMPARE(pending->items.size(), used ? 2 : 1);
        QCOMPARE(model->cancelledCalls, used ? 0 : 1); // the late model call saw it was dropped
        // Moves on to 4000 ms, past the time of the late answer, to show that it is not cached
        // after the fact.
        clock->advance(1000);
        QTest::qWait(20);
        QCOMPARE(SVSearchQueryBuilder::filterCache().size(), used ? 1 : 0);
        // Whichever side wins, the other's wait is cancelled and no timer is left behind.
        QCOMPARE(clock->pendingWaits(), 0);
    }

    // Unlike a broken model or a missed deadline, a cancelled caller gets an error and not a plain
    // search.
    void cancellationEndsTheBuilderAtOnce() {
        model->answerAfterMs = 2500;
        CancellationSource caller;
        auto pending = startQuery(kLongSearchText, caller.token());
        QTRY_COMPARE(model->calls, 1);
        caller.cancel();
        QTRY_VERIFY(pending->done); // without the clock moving
        QVERIFY(pending->error);
        try {
            // An exception_ptr cannot be inspected directly, so it is thrown again to learn its
            // type. The empty handler is the expected outcome.
            std::rethrow_exception(pending->error);
        } catch (const CancelledError&) {
        } catch (...) {
            QFAIL("not a cancellation");
        }
        QTRY_COMPARE(model->cancelledCalls, 1);
        QCOMPARE(clock->pendingWaits(), 0);
        QVERIFY(SVSearchQueryBuilder::filterCache().isEmpty());
    }

    void deadlineRace() {
        // An operation's error comes through when it is first; a cancelled caller never starts it.
        SVSearchDeadline::Operation<int> failing = [](CancellationToken) -> QCoro::Task<int> {
            throw std::runtime_error("broken");
            // Never reached, but it makes the lambda a coroutine. Without it the exception would
            // be thrown by the call itself and not through the task.
            co_return 0;
        };
        bool threw = false;
        // The lambda is kept in a named variable because a coroutine lambda reads its captures
        // from the closure object, which must live until the coroutine has finished.
        auto racing = [&]() -> QCoro::Task<void> {
            try {
                auto run = SVSearchDeadline::run<int>(3000, failing, CancellationToken());
                co_await std::move(run);
            } catch (const std::runtime_error&) {
                threw = true;
            }
        };
        auto first = racing();
        QTRY_VERIFY(threw);

        CancellationSource cancelled;
        // Cancelled before the race begins, so the token is already spent when run() receives it.
        cancelled.cancel();
        int started = 0;
        bool refused = false;
        SVSearchDeadline::Operation<int> counting = [&started](CancellationToken) -> QCoro::Task<int> {
            ++started;
            co_return 1;
        };
        auto refusing = [&]() -> QCoro::Task<void> {
            try {
                auto run = SVSearchDeadline::run<int>(3000, counting, cancelled.token());
                co_await std::move(run);
            } catch (const CancelledError&) {
                refused = true;
            }
        };
        auto second = refusing();
        QTRY_VERIFY(refused);
        // Being refused is not enough: the operation would have finished at once had it been
        // started, and the counter shows that it was not.
        QCOMPARE(started, 0);
    }
};

SKYVANE_TEST_MAIN(TestSearchQueryBuilder)
#include "tst_searchquerybuilder.moc"
