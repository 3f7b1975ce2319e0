/*
 * Checks how app intent destinations are written as JSON and read back, and how the shared router
 * publishes them. The codec tests are data driven: each _data function fills a table, and the
 * function of the same name runs once per row against encodeDestination and decodeDestination. A
 * list with samples of the destination kinds feeds the round trip and the membership test. The
 * router test works on the process-wide SVAppIntentRouter and expects it to hold no request at the
 * start, so a test added before it has to leave the router empty.
 */
#include "support/TestMain.h"

#include "intents/SVAppIntentDestination.h"
#include "intents/SVAppIntentRequest.h"
#include "intents/SVAppIntentRouter.h"

#include <QSignalSpy>

using namespace skyvane;

// QTest passes table columns around as QVariant, so the destination needs a metatype before
// addColumn and QFETCH can use it. The macro has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(skyvane::SVAppIntentDestination)

namespace {

using ErrorKind = SVAppIntentDecodingError::Kind;

// Eleven kinds in thirteen values, chosen for their edges: a negative id, the largest signed
// 64-bit id, text with quotes, a slash and Chinese characters, empty text, and both values of the
// flag. A number passed through a double would not bring 9223372036854775807 back unchanged. The
// order matters to needsMember, which expects its names in the order of this list.
QList<SVAppIntentDestination> everyDestination() {
    return {SVAppIntentDestination::upload(),
            SVAppIntentDestination::home(),
            SVAppIntentDestination::map(),
            SVAppIntentDestination::campaign(),
            SVAppIntentDestination::achievements(),
            SVAppIntentDestination::airport(42),
            SVAppIntentDestination::profile(-7),
            SVAppIntentDestination::photo(9223372036854775807),
            SVAppIntentDestination::search(QStringLiteral("A330 \"虹桥\" / 夜景")),
            SVAppIntentDestination::search(QString()),
            SVAppIntentDestination::dailyAircraft(),
            SVAppIntentDestination::myPhotos(true),
            SVAppIntentDestination::myPhotos(false)};
}

} // namespace

// QtTest runs the private slots in the order they are declared. Q_OBJECT in a source file also
// means that the moc output has to be included at the end of that file.
class TestAppIntentRouter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row fixes the exact bytes of the JSON, so added whitespace or a renamed key fails even
    // if the decoder would still accept it.
    void encodes_data() {
        QTest::addColumn<SVAppIntentDestination>("destination");
        QTest::addColumn<QByteArray>("json");
        // A case without a payload is still written with an empty object as its value, not as a
        // bare string or null.
        QTest::newRow("upload") << SVAppIntentDestination::upload() << QByteArray(R"({"upload":{}})");
        QTest::newRow("home") << SVAppIntentDestination::home() << QByteArray(R"({"home":{}})");
        QTest::newRow("map") << SVAppIntentDestination::map() << QByteArray(R"({"map":{}})");
        QTest::newRow("campaign") << SVAppIntentDestination::campaign() << QByteArray(R"({"campaign":{}})");
        QTest::newRow("achievements")
            << SVAppIntentDestination::achievements() << QByteArray(R"({"achievements":{}})");
        QTest::newRow("daily aircraft")
            << SVAppIntentDestination::dailyAircraft() << QByteArray(R"({"dailyAircraft":{}})");
        // An unnamed payload value goes under the key "_0", so airport 42 becomes
        // {"airport":{"_0":42}}. The pendingOnly flag further down is the one payload that has a
        // key of its own.
        QTest::newRow("airport") << SVAppIntentDestination::airport(42)
                                 << QByteArray(R"({"airport":{"_0":42}})");
        QTest::newRow("profile") << SVAppIntentDestination::profile(5)
                                 << QByteArray(R"({"profile":{"_0":5}})");
        QTest::newRow("photo") << SVAppIntentDestination::photo(12) << QByteArray(R"({"photo":{"_0":12}})");
        QTest::newRow("search") << SVAppIntentDestination::search(QStringLiteral("东航"))
                                << QByteArray(R"({"search":{"_0":"东航"}})");
        QTest::newRow("review progress")
            << SVAppIntentDestination::myPhotos(true) << QByteArray(R"({"myPhotos":{"pendingOnly":true}})");
        QTest::newRow("my photos") << SVAppIntentDestination::myPhotos(false)
                                   << QByteArray(R"({"myPhotos":{"pendingOnly":false}})");
    }

    // Compares both directions for a row, so the encoder and the decoder cannot drift apart
    // together and still pass, as they could in a pure round trip.
    void encodes() {
        QFETCH(SVAppIntentDestination, destination);
        QFETCH(QByteArray, json);
        QCOMPARE(encodeDestination(destination), json);
        QCOMPARE(decodeDestination(json), destination);
    }

    // Covers the values that have no fixed bytes in the table above, such as the negative profile
    // id and the empty search text.
    void roundTrips() {
        for (const SVAppIntentDestination& destination : everyDestination())
            QCOMPARE(decodeDestination(encodeDestination(destination)), destination);
    }

    // Rows either name the decoded case or give the kind of error. The kinds are kept apart on
    // purpose: an absent key is keyNotFound, a null is valueNotFound, a value of another type is
    // typeMismatch, and text that does not parse is dataCorrupted.
    void decodes_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected"); // the case name, or empty when it fails
        QTest::addColumn<int>("errorKind");
        QTest::addColumn<QString>("debugDescription"); // checked when not empty

        const QString keys = QStringLiteral("Invalid number of keys found, expected one.");
        // Placeholder for rows that decode; decodes() reads errorKind only in its catch branch.
        const int none = -1;
        QTest::newRow("empty object")
            << QByteArray("{}") << QString() << int(ErrorKind::typeMismatch) << keys;
        // Exactly one known case name must be present. Two of them give the same error as none at
        // all.
        QTest::newRow("two cases") << QByteArray(R"({"home":{},"map":{}})") << QString()
                                   << int(ErrorKind::typeMismatch) << keys;
        // Unknown members are left out of the count: home plus extra is one known name and
        // decodes, while extra alone is zero and fails.
        QTest::newRow("other member ignored")
            << QByteArray(R"({"home":{},"extra":1})") << "home" << none << QString();
        QTest::newRow("only other members")
            << QByteArray(R"({"extra":{}})") << QString() << int(ErrorKind::typeMismatch) << keys;
        // Case names match exactly, so "Home" counts as an unknown member and the object has no
        // case left.
        QTest::newRow("case name letter case")
            << QByteArray(R"({"Home":{}})") << QString() << int(ErrorKind::typeMismatch) << keys;
        QTest::newRow("payload not an object")
            << QByteArray(R"({"home":1})") << QString() << int(ErrorKind::typeMismatch) << QString();
        QTest::newRow("nested members ignored")
            << QByteArray(R"({"home":{"x":1}})") << "home" << none << QString();
        // The flag has no default: leaving it out is an error and does not mean false.
        QTest::newRow("missing pendingOnly")
            << QByteArray(R"({"myPhotos":{}})") << QString() << int(ErrorKind::keyNotFound) << QString();
        QTest::newRow("pendingOnly as number") << QByteArray(R"({"myPhotos":{"pendingOnly":1}})") << QString()
                                               << int(ErrorKind::typeMismatch) << QString();
        QTest::newRow("id as text") << QByteArray(R"({"photo":{"_0":"12"}})") << QString()
                                    << int(ErrorKind::typeMismatch) << QString();
        // A fraction is refused and not rounded to an id.
        QTest::newRow("id fraction") << QByteArray(R"({"photo":{"_0":1.5}})") << QString()
                                     << int(ErrorKind::typeMismatch) << QString();
        QTest::newRow("id null") << QByteArray(R"({"photo":{"_0":null}})") << QString()
                                 << int(ErrorKind::valueNotFound) << QString();
        // The payload has an "id" member, but only "_0" is looked up, so the key counts as
        // missing.
        QTest::newRow("id missing") << QByteArray(R"({"airport":{"id":1}})") << QString()
                                    << int(ErrorKind::keyNotFound) << QString();
        // Empty text is a valid search payload at this level; the search intent does its own check
        // for blank queries.
        QTest::newRow("search empty text")
            << QByteArray(R"({"search":{"_0":""}})") << "search" << none << QString();
        QTest::newRow("search number")
            << QByteArray(R"({"search":{"_0":5}})") << QString() << int(ErrorKind::typeMismatch) << QString();
        QTest::newRow("top level array")
            << QByteArray(R"([{"home":{}}])") << QString() << int(ErrorKind::typeMismatch) << QString();
        QTest::newRow("not json") << QByteArray("home") << QString() << int(ErrorKind::dataCorrupted)
                                  << QString();
    }

    // A row passes by returning a destination or by throwing, so both paths check whether that
    // outcome was the expected one.
    void decodes() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QFETCH(int, errorKind);
        QFETCH(QString, debugDescription);
        try {
            const SVAppIntentDestination destination = decodeDestination(json);
            // Without this check a row that ought to fail would reach the name comparison and
            // report a confusing mismatch with an empty name.
            QVERIFY2(!expected.isEmpty(), "decoded what should fail");
            QCOMPARE(caseName(destination.kind()), expected);
        } catch (const SVAppIntentDecodingError& error) {
            // If a row that should decode throws, the error's own description becomes the failure
            // message.
            QVERIFY2(expected.isEmpty(), qPrintable(error.debugDescription()));
            QCOMPARE(int(error.kind()), errorKind);
            if (!debugDescription.isEmpty()) {
                // Rows that give a description are about the number of keys in the outermost
                // object, so the coding path has to be empty as well.
                QCOMPARE(error.debugDescription(), debugDescription);
                QCOMPARE(error.codingPath(), QStringList());
            }
        }
    }

    // Equality takes in both the kind and the payload: photo(1) and profile(1) carry the same
    // number and still differ.
    void destinationEquality() {
        QCOMPARE(SVAppIntentDestination::photo(1), SVAppIntentDestination::photo(1));
        QVERIFY(SVAppIntentDestination::photo(1) != SVAppIntentDestination::profile(1));
        QVERIFY(SVAppIntentDestination::photo(1) != SVAppIntentDestination::photo(2));
        QVERIFY(SVAppIntentDestination::myPhotos(true) != SVAppIntentDestination::myPhotos(false));
        // Search text is compared with regard to letter case.
        QVERIFY(SVAppIntentDestination::search(QStringLiteral("a")) !=
                SVAppIntentDestination::search(QStringLiteral("A")));
        QVERIFY(SVAppIntentDestination::home() != SVAppIntentDestination::map());
    }

    // Collects the kinds that need a member, each name once. Both myPhotos values report true, so
    // the flag makes no difference, and the contains() check keeps the name from being listed
    // twice.
    void needsMember() {
        QStringList needing;
        for (const SVAppIntentDestination& destination : everyDestination()) {
            if (destination.needsMember() && !needing.contains(caseName(destination.kind())))
                needing.append(caseName(destination.kind()));
        }
        QCOMPARE(needing, (QStringList{QStringLiteral("upload"), QStringLiteral("achievements"),
                                       QStringLiteral("myPhotos")}));
    }

    // Each request made gets its own non-null id. That is what lets the same destination be opened
    // twice in a row and still be seen as a new request.
    void requestsOfTheSameIntentDiffer() {
        const SVAppIntentRequest first = SVAppIntentRequest::make(SVAppIntentDestination::upload());
        const SVAppIntentRequest second = SVAppIntentRequest::make(SVAppIntentDestination::upload());
        QVERIFY(!first.id.isNull());
        QVERIFY(first != second);
        // Building a request by hand with the first id shows that equality is id plus destination:
        // same id and same destination are equal, same id with another destination is not.
        QCOMPARE(first, (SVAppIntentRequest{first.id, SVAppIntentDestination::upload()}));
        QVERIFY(first != (SVAppIntentRequest{first.id, SVAppIntentDestination::home()}));
    }

    // The router holds one request at a time, and a newer one replaces it without queueing.
    void routerKeepsOnlyTheNewest() {
        SVAppIntentRouter& router = SVAppIntentRouter::shared();
        QCOMPARE(&router, &SVAppIntentRouter::shared());
        QVERIFY(!router.pendingRequest());
        QSignalSpy changes(&router, &SVAppIntentRouter::pendingRequestChanged);

        router.open(SVAppIntentDestination::upload());
        // Taken as a copy, because the next open() replaces the request held by the router.
        const SVAppIntentRequest first = *router.pendingRequest();
        router.open(SVAppIntentDestination::upload());
        // Two signals for two opens of the same destination, since the ids differ.
        QCOMPARE(changes.size(), 2);
        QVERIFY(router.pendingRequest()->id != first.id);

        // Assigning an equal request is no change; clearing is.
        router.setPendingRequest(router.pendingRequest());
        QCOMPARE(changes.size(), 2);
        // The count goes from 2 to 3 here, and the shared router is left without a request.
        router.setPendingRequest(std::nullopt);
        QCOMPARE(changes.size(), 3);
        QVERIFY(!router.pendingRequest());
    }
};

SKYVANE_TEST_MAIN(TestAppIntentRouter)
#include "tst_appintentrouter.moc"
