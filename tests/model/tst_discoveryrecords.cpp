/*
 * Checks how strictly the daily discovery, hotspot and recommendation replies decode from JSON,
 * with no server involved. Each row names a reply kind, gives its text and states a one-line
 * summary. The summary function decodes the text into the matching record and flattens it to that
 * line, or to "undecodable", so one string comparison covers both the decoded values and the
 * failures.
 */
#include "support/TestMain.h"

#include "model/DiscoveryRecords.h"
#include "model/JsonRead.h"

using namespace skyvane;

namespace {

// An id and a title are enough for a photo to decode, which keeps the rows short.
const char* const kDiscoveryPhoto = R"({"id":1,"title":"t"})";

// Replaces every %P in the pattern, so a single call can fill several lists; "[%P,%P]" becomes a
// list of two identical photos.
QString withPhoto(const char* pattern) {
    return QString::fromUtf8(pattern).replace(QStringLiteral("%P"), QString::fromUtf8(kDiscoveryPhoto));
}

// A one-line summary of what a reply decoded to, "undecodable" when it did not.
QString summariseDiscovery(const QString& kind, const QString& text) {
    // The decoder takes bytes, and UTF-8 keeps non-ASCII values such as the published_at text
    // intact.
    const QByteArray bytes = text.toUtf8();
    if (kind == u"daily") {
        const auto reply = json::decode<MacDailyDiscovery>(bytes);
        if (!reply)
            return QStringLiteral("undecodable");
        // Aircraft and photographer are independent optionals, each printed as "none" when
        // missing. The number after the slash is the photo count, so registration B-1 with one
        // photo reads "B-1/1".
        return QStringLiteral("aircraft=%1 photographer=%2")
            .arg(reply->aircraft ? reply->aircraft->registrationNumber + u'/' +
                                       QString::number(reply->aircraft->photos.size())
                                 : QStringLiteral("none"),
                 reply->photographer ? reply->photographer->user.username : QStringLiteral("none"));
    }
    if (kind == u"hotspots") {
        const auto reply = json::decode<MacHotspots>(bytes);
        if (!reply)
            return QStringLiteral("undecodable");
        // Separates a reply that decoded without a list from one that failed to decode; an empty
        // list would give an empty string instead.
        if (!reply->data)
            return QStringLiteral("no data");
        QStringList parts;
        for (const MacHotspot& h : *reply->data)
            parts.append(QStringLiteral("%1 v%2 at=%3 slot=%4 regs=%5")
                             .arg(h.id)
                             .arg(h.version)
                             .arg(h.published_at.value_or(QStringLiteral("none")))
                             .arg(h.slot ? QString::number(*h.slot) : QStringLiteral("none"))
                             .arg(h.registrations.join(u',')));
        return parts.join(u';');
    }
    // Every kind other than "daily" and "hotspots" ends up here, so a misspelt kind in a row would
    // be decoded as recommendations.
    const auto reply = json::decode<MacRecommendations>(bytes);
    if (!reply)
        return QStringLiteral("undecodable");
    return reply->data ? QString::number(reply->data->size()) : QStringLiteral("no data");
}

} // namespace

class TestDiscoveryRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void strictDecoding_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("daily both")
            << "daily"
            << withPhoto(R"({"success":true,"aircraft":{"registration_number":"B-1","photos":[%P]},)"
                         R"("photographer":{"user":{"id":2,"username":"ann"},"photos":[%P]}})")
            << "aircraft=B-1/1 photographer=ann";
        QTest::newRow("daily aircraft null")
            << "daily"
            << R"({"success":true,"aircraft":null,"photographer":{"user":{"id":2,"username":"ann"},"photos":[]}})"
            << "aircraft=none photographer=ann";
        // The success flag must be present but its value does not matter to decoding: a refusal
        // with neither part still decodes.
        QTest::newRow("daily nothing") << "daily"
                                       << R"({"success":false})"
                                       << "aircraft=none photographer=none";
        // The missing list takes the photographer with it.
        QTest::newRow("daily aircraft without photos")
            << "daily"
            << R"({"success":true,"aircraft":{"registration_number":"B-1"},"photographer":{"user":{"id":2,"username":"ann"},"photos":[]}})"
            << "undecodable";
        QTest::newRow("daily registration null")
            << "daily"
            << R"({"success":true,"aircraft":{"registration_number":null,"photos":[]}})"
            << "undecodable";
        // The first photo is valid and the second has text for its id, so one bad element takes
        // the whole reply with it.
        QTest::newRow("daily bad photo element")
            << "daily"
            << withPhoto(
                   R"({"success":true,"aircraft":{"registration_number":"B-1","photos":[%P,{"id":"x","title":"t"}]}})")
            << "undecodable";
        QTest::newRow("daily photographer without user") << "daily"
                                                         << R"({"success":true,"photographer":{"photos":[]}})"
                                                         << "undecodable";
        QTest::newRow("daily success as text") << "daily"
                                               << R"({"success":"true"})"
                                               << "undecodable";
        QTest::newRow("daily not an object") << "daily"
                                             << R"([])"
                                             << "undecodable";

        // %X sits directly after the version value and before the closing brace, so an extra has
        // to be empty or start with a comma.
        const char* hotspot =
            R"({"id":7,"title":"T","body":"B","photos":[],"registrations":["B-1","B-2"],"version":3%X})";
        // Fills %X first and then puts the finished object into the data list. For the extra
        // ,"slot":"2" the object ends in "version":3,"slot":"2"}.
        const auto one = [&](const char* extra) {
            return QStringLiteral(R"({"success":true,"data":[%1]})")
                .arg(QString::fromUtf8(hotspot).replace(QStringLiteral("%X"), QString::fromUtf8(extra)));
        };
        QTest::newRow("hotspot minimal") << "hotspots" << one("") << "7 v3 at=none slot=none regs=B-1,B-2";
        QTest::newRow("hotspot optionals")
            << "hotspots" << one(R"(,"published_at":"今天","slot":2)") << "7 v3 at=今天 slot=2 regs=B-1,B-2";
        QTest::newRow("hotspot optionals null") << "hotspots" << one(R"(,"published_at":null,"slot":null)")
                                                << "7 v3 at=none slot=none regs=B-1,B-2";
        // Written out in full because the template above has the version built in.
        QTest::newRow("hotspot without version")
            << "hotspots"
            << R"({"success":true,"data":[{"id":7,"title":"T","body":"B","photos":[],"registrations":[]}]})"
            << "undecodable";
        // The replacement relies on the exact text "version":3 in the template. If the template's
        // version changed, nothing would be replaced, the reply would decode and this row would
        // fail.
        QTest::newRow("hotspot version as text")
            << "hotspots"
            << QString(one("")).replace(QStringLiteral("\"version\":3"), QStringLiteral("\"version\":\"3\""))
            << "undecodable";
        // Turns the second registration into a bare number; a list of strings does not accept it,
        // although the first entry is fine.
        QTest::newRow("hotspot registration number")
            << "hotspots" << QString(one("")).replace(QStringLiteral("\"B-2\""), QStringLiteral("2"))
            << "undecodable";
        QTest::newRow("hotspot slot as text") << "hotspots" << one(R"(,"slot":"2")") << "undecodable";
        // A null list reads the same as an absent one, and the refusal around it does not stop
        // decoding.
        QTest::newRow("hotspots data null") << "hotspots"
                                            << R"({"success":false,"data":null,"message":"m"})"
                                            << "no data";
        QTest::newRow("recommendations")
            << "recommendations" << withPhoto(R"({"success":true,"data":[%P,%P]})") << "2";
        QTest::newRow("recommendations absent") << "recommendations"
                                                << R"({"success":true})"
                                                << "no data";
        // The second element has no id, which fails the list despite the valid photo before it.
        QTest::newRow("recommendations bad element")
            << "recommendations" << withPhoto(R"({"success":true,"data":[%P,{"title":"t"}]})")
            << "undecodable";
        // The list itself is well formed; the missing success flag alone makes the reply
        // undecodable.
        QTest::newRow("recommendations no success") << "recommendations"
                                                    << R"({"data":[]})"
                                                    << "undecodable";
    }
    void strictDecoding() {
        QFETCH(QString, kind);
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(summariseDiscovery(kind, json), expected);
    }
};

SKYVANE_TEST_MAIN(TestDiscoveryRecords)
#include "tst_discoveryrecords.moc"
