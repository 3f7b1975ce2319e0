/*
 * Runs intents by name and checks the command around them: argument parsing, the listing, the
 * messages exchanged with a running application and the text printed at the end. Running an intent
 * gives an outcome, which is empty, spoken text or a request for a missing value, and may publish
 * a destination to the shared router. Most tests therefore look at the outcome and the router
 * together, and init() clears the router before each one. Prompts and titles follow the default
 * locale, which is set to Chinese for the whole run.
 */
#include "support/TestMain.h"

#include "intents/IntentCommand.h"
#include "intents/SVAppIntentRouter.h"
#include "intents/SVIntentCatalog.h"
#include "support/Await.h"

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Starts the intent, waits for it to end and unwraps the outcome. The dereference relies on the
// run having produced a value.
SVIntentOutcome runNamed(const QString& name, SVIntentArguments arguments = {}) {
    auto running = runIntent(name, std::move(arguments));
    return *await(std::move(running)).value;
}

// Leaves out the request id, which is new each time, so tests can compare just the destination.
std::optional<SVAppIntentDestination> pendingDestination() {
    const auto& pending = SVAppIntentRouter::shared().pendingRequest();
    return pending ? std::optional<SVAppIntentDestination>(pending->destination) : std::nullopt;
}

} // namespace

class TestIntentCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    }

    // The router outlives each test and each data row. Without this, a leftover request would
    // break the checks that nothing was published.
    void init() { SVAppIntentRouter::shared().setPendingRequest(std::nullopt); }

    // These intents say nothing: their whole effect is one destination in the router and one call
    // to bring the application forward.
    void openIntentsPublishTheirDestinations() {
        const QList<std::pair<QString, SVAppIntentDestination>> table{
            {QStringLiteral("SVOpenUploadIntent"), SVAppIntentDestination::upload()},
            {QStringLiteral("SVOpenDailyAircraftIntent"), SVAppIntentDestination::dailyAircraft()},
            {QStringLiteral("SVOpenMyPhotosIntent"), SVAppIntentDestination::myPhotos(false)},
            {QStringLiteral("SVOpenReviewProgressIntent"), SVAppIntentDestination::myPhotos(true)},
        };
        int opened = 0;
        // The opener refers to a local counter, so it is replaced by an empty one at the end of
        // the test, before the counter goes out of scope.
        setIntentApplicationOpener([&opened] { ++opened; });
        for (const auto& [name, destination] : table) {
            QCOMPARE(runNamed(name), SVIntentOutcome::empty());
            QCOMPARE(pendingDestination(), destination);
        }
        // One call per intent, four in all. The count is checked here because the runs below come
        // on top of it.
        QCOMPARE(opened, table.size());
        // The last request wins, with a new id each time.
        runNamed(QStringLiteral("SVOpenReviewProgressIntent"));
        // The id is copied before the next run replaces the request.
        const QUuid first = SVAppIntentRouter::shared().pendingRequest()->id;
        runNamed(QStringLiteral("SVOpenMyPhotosIntent"));
        QVERIFY(SVAppIntentRouter::shared().pendingRequest()->id != first);
        QCOMPARE(pendingDestination(), SVAppIntentDestination::myPhotos(false));
        setIntentApplicationOpener({});
    }

    // The query is trimmed first and then cut to 100 characters as a reader sees them, not 100
    // UTF-16 units.
    void searchQueryIsTrimmedAndCut_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("published"); // empty: needs a value
        // 99 letters and a space. With "tail" behind it the cut falls right after the space, which
        // stays, because the text is not trimmed again after cutting.
        const QString hundred = QString(99, u'a') + u' ';
        // Shows the order of the steps: trimming first leaves 150 letters, cut to 100. Cutting
        // first would have spent two places on the spaces and left 98.
        QTest::newRow("two leading spaces")
            << QStringLiteral("  ") + QString(150, u'x') << QString(100, u'x');
        QTest::newRow("100th is a space") << hundred + QStringLiteral("tail") << hundred;
        QString flags;
        for (int i = 0; i < 120; ++i)
            flags += QStringLiteral("🇨🇳");
        // A flag is two code points of two UTF-16 units each, so 100 flags take up 400 units.
        // Cutting by units would keep only 25 flags.
        QTest::newRow("flags") << flags << flags.left(400);
        // The letter and its accent are two units but one character, so 100 pairs stay out of 101
        // and none is split.
        QTest::newRow("combining") << QString(101, u'e').replace(u'e', QStringLiteral("e\u0301"))
                                   << QString(100, u'e').replace(u'e', QStringLiteral("e\u0301"));
        QTest::newRow("inner whitespace kept")
            << QStringLiteral("\n A330 虹桥 \t") << QStringLiteral("A330 虹桥");
        // Nothing is left after trimming, which is treated as a missing value and not as an empty
        // search.
        QTest::newRow("spaces and newlines") << QStringLiteral(" \n\t \n") << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void searchQueryIsTrimmedAndCut() {
        QFETCH(QString, query);
        QFETCH(QString, published);
        const SVIntentOutcome outcome =
            runNamed(QStringLiteral("SVSearchPhotosIntent"), {{QStringLiteral("query"), query}});
        if (published.isEmpty()) {
            // A query that was given but is blank gets its own short prompt; a query left out
            // altogether gets the longer one checked in missingValuesAreAskedFor.
            QCOMPARE(outcome,
                     SVIntentOutcome::needsValue(QStringLiteral("query"), QStringLiteral("请提供搜索内容")));
            QCOMPARE(pendingDestination(), std::nullopt);
        } else {
            QCOMPARE(outcome, SVIntentOutcome::empty());
            QCOMPARE(pendingDestination(), SVAppIntentDestination::search(published));
        }
    }

    // An intent that lacks a value asks for it by parameter name and publishes nothing. An account
    // item that is not recognised is handled as missing, and there only the kind of the outcome is
    // compared.
    void missingValuesAreAskedFor() {
        QCOMPARE(runNamed(QStringLiteral("SVSearchPhotosIntent")),
                 SVIntentOutcome::needsValue(QStringLiteral("query"),
                                             QStringLiteral("请说出注册号、机型、机场或摄影师")));
        QCOMPARE(runNamed(QStringLiteral("SVReadAccountInformationIntent")),
                 SVIntentOutcome::needsValue(QStringLiteral("item"),
                                             QStringLiteral("要查询上传额度、重置卡，还是我的成就？")));
        QCOMPARE(runNamed(QStringLiteral("SVReadAccountInformationIntent"),
                          {{QStringLiteral("item"), QStringLiteral("积分")}})
                     .kind,
                 SVIntentOutcome::Kind::needsValue);
        QCOMPARE(pendingDestination(), std::nullopt);
    }

    // An item can be given as its raw name, its title or one of its synonyms, and all of them lead
    // to the raw name. An empty second column means that the text is not recognised.
    void accountQueryTakesTitlesAndSynonyms_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("raw");
        QTest::newRow("raw") << QStringLiteral("uploadQuota") << QStringLiteral("uploadQuota");
        QTest::newRow("title") << QStringLiteral("重置卡") << QStringLiteral("resetCards");
        QTest::newRow("synonym") << QStringLiteral("还能上传多少张照片") << QStringLiteral("uploadQuota");
        QTest::newRow("synonym 2") << QStringLiteral("最近获得的成就") << QStringLiteral("achievements");
        // Raw names keep their letter case, so a capital U is enough for a miss.
        QTest::newRow("raw is exact") << QStringLiteral("UploadQuota") << QString();
        QTest::newRow("unknown") << QStringLiteral("积分") << QString();
    }

    void accountQueryTakesTitlesAndSynonyms() {
        QFETCH(QString, given);
        QFETCH(QString, raw);
        QCOMPARE(readAccountQuery(given), raw.isEmpty() ? std::nullopt : std::optional<QString>(raw));
    }

    // Titles are matched in the language of the default locale, here with a lower-case English
    // title. Chinese is set again afterwards because later tests look for Chinese text.
    void accountQueryTakesEnglishTitlesUnderEnglish() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        QCOMPARE(readAccountQuery(QStringLiteral("reset cards")), QStringLiteral("resetCards"));
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    }

    // Rows marked true must come back as a usage error instead of something to run.
    void commandLineIsParsed_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("usage");
        QTest::newRow("list") << QStringList{QStringLiteral("list")} << false;
        // Only the first equals sign separates name from value, so "query=B-1 = 2" gives "B-1 = 2"
        // with its spaces and second sign intact.
        QTest::newRow("search") << QStringList{QStringLiteral("SVSearchPhotosIntent"),
                                               QStringLiteral("query=B-1 = 2")}
                                << false;
        QTest::newRow("snippet") << QStringList{QStringLiteral("SVReadUploadQuotaIntent"),
                                                QStringLiteral("--snippet")}
                                 << false;
        QTest::newRow("nothing") << QStringList{} << true;
        QTest::newRow("unknown intent") << QStringList{QStringLiteral("SVDeleteEverythingIntent")} << true;
        // Parameters are checked against the named intent: query exists for the search but not for
        // opening the upload page.
        QTest::newRow("unknown parameter")
            << QStringList{QStringLiteral("SVOpenUploadIntent"), QStringLiteral("query=x")} << true;
        QTest::newRow("no equals") << QStringList{QStringLiteral("SVSearchPhotosIntent"),
                                                  QStringLiteral("query")}
                                   << true;
        // A repeated parameter is refused, so neither the first nor the last value wins silently.
        QTest::newRow("twice") << QStringList{QStringLiteral("SVSearchPhotosIntent"),
                                              QStringLiteral("query=a"), QStringLiteral("query=b")}
                               << true;
        // One byte over the limit, since each letter takes one byte in UTF-8.
        QTest::newRow("value too long")
            << QStringList{QStringLiteral("SVSearchPhotosIntent"),
                           QStringLiteral("query=") + QString(kMaxIntentValueBytes + 1, u'a')}
            << true;
    }

    void commandLineIsParsed() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, usage);
        const IntentCommand command = parseIntentCommand(arguments);
        QCOMPARE(std::holds_alternative<IntentUsageError>(command), usage);
        // The list row holds neither a usage error nor an invocation and skips this block. Of the
        // two invocations, the search is checked for its value and the other for its snippet flag.
        if (const auto* invocation = std::get_if<IntentInvocation>(&command)) {
            if (invocation->typeName == u"SVSearchPhotosIntent")
                QCOMPARE(invocation->arguments.value(QStringLiteral("query")), QStringLiteral("B-1 = 2"));
            else
                QVERIFY(invocation->snippet);
        }
    }

    // The listing shows the names people can use, along with prompts and parameter titles. Intents
    // that are not meant to be discovered still run by name, as the tests above do, but get no
    // row.
    void listingShowsDiscoverableIntents() {
        const QString listing = intentListing();
        for (const char* shown : {"SVOpenUploadIntent", "SVSearchPhotosIntent", "SVReadDailyAircraftIntent",
                                  "SVReadCampaignRankIntent", "请说出注册号、机型、机场或摄影师", "搜索内容"})
            QVERIFY2(listing.contains(QString::fromUtf8(shown)), shown);
        // The name is searched for together with a tab, so only a name that ends its column counts
        // as listed.
        for (const char* hidden :
             {"SVOpenMyPhotosIntent", "SVReadAccountInformationIntent", "SVAnswerSnippetIntent",
              "SVOpenAnswerPageIntent", "SVOpenDailyAircraftIntent"})
            QVERIFY2(!listing.contains(QString::fromLatin1(hidden) + u'\t'), hidden);
        QVERIFY(listing.contains(QStringLiteral("requiresLocalDeviceAuthentication")));
    }

    // The value holds a line break and quotes, which have to be escaped in the message and
    // restored on the way back.
    void messagesRoundTrip() {
        const IntentInvocation invocation{QStringLiteral("SVSearchPhotosIntent"),
                                          {{QStringLiteral("query"), QStringLiteral("A330\n\"虹桥\"")}},
                                          true};
        QCOMPARE(decodeIntentInvocation(encodeIntentInvocation(invocation)), invocation);
        SVIntentOutcome outcome = SVIntentOutcome::said(QStringLiteral("你还有 3 张重置卡。"));
        // The outcome gets a snippet id as well, so that the comparison covers the optional field
        // and not just the text.
        outcome.snippetAnswerID = QStringLiteral("ID");
        QCOMPARE(decodeIntentOutcome(encodeIntentOutcome(outcome)), outcome);
    }

    // A message is refused as a whole if any part of it is wrong. Intent and parameter names are
    // checked here just as on the command line.
    void badMessagesAreRefused_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("unknown intent")
            << QByteArray(R"({"intent":"SVWipeIntent","parameters":{},"snippet":false})");
        QTest::newRow("unknown parameter")
            << QByteArray(R"({"intent":"SVOpenUploadIntent","parameters":{"query":"x"},"snippet":false})");
        // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte, so the text is
        // invalid and must not be patched with a replacement character.
        QTest::newRow("not UTF-8") << QByteArray("{\"intent\":\"SVSearchPhotosIntent\",\"parameters\":{"
                                                 "\"query\":\"\xC3\x28\"},\"snippet\":false}");
        // The value alone uses up the whole message limit, so the JSON around it pushes the
        // message over.
        QTest::newRow("too long") << QByteArray(
                                         R"({"intent":"SVSearchPhotosIntent","parameters":{"query":")") +
                                         QByteArray(kMaxIntentMessageBytes, 'a') +
                                         QByteArray(R"("},"snippet":false})");
        QTest::newRow("value too long")
            << QByteArray(R"({"intent":"SVSearchPhotosIntent","parameters":{"query":")") +
                   QByteArray(kMaxIntentValueBytes + 1, 'a') + QByteArray(R"("},"snippet":false})");
        // A number is not turned into text for the caller.
        QTest::newRow("value not text")
            << QByteArray(R"({"intent":"SVSearchPhotosIntent","parameters":{"query":7},"snippet":false})");
        // Unlike the destination decoder, which skips members it does not know, an intent message
        // may hold only the expected ones.
        QTest::newRow("extra member")
            << QByteArray(R"({"intent":"SVOpenUploadIntent","parameters":{},"snippet":false,"x":1})");
        QTest::newRow("not JSON") << QByteArray("{intent");
    }

    // Checks the decoder on its own, then the full answering path, where a refusal still has to
    // reach the sender as a proper reply.
    void badMessagesAreRefused() {
        QFETCH(QByteArray, message);
        QVERIFY(!decodeIntentInvocation(message));
        // Refused without effect: nothing published, the refusal sent back.
        auto answering = answerIntentMessage(message);
        const QByteArray reply = *await(std::move(answering)).value;
        QCOMPARE(decodeIntentOutcome(reply), refusedIntentOutcome());
        QCOMPARE(pendingDestination(), std::nullopt);
    }

    // Control characters and the right-to-left override U+202E become one U+FFFD each, while the
    // line break stays. Without its escape character, "[2J" is printed as three plain characters
    // and no longer clears the screen. U+009B needs the same treatment because it starts a
    // terminal sequence by itself.
    void printedTextCannotDriveTheTerminal() {
        QCOMPARE(terminalSafeText(QStringLiteral("B-1\x1b[2J\r\a\u009b1m\u202Eok\nnext")),
                 QStringLiteral("B-1\uFFFD[2J\uFFFD\uFFFD\uFFFD1m\uFFFDok\nnext"));
    }
};

SKYVANE_TEST_MAIN(TestIntentCommand)
#include "tst_intentcommand.moc"
