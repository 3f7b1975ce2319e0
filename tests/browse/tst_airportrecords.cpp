/*
 * Pins down how airport records and the two replies that carry them are read from JSON, written
 * back, compared, named and judged fit for a map marker. Most tests are tables: a data function
 * lists inputs with the expected text, and the test function turns the decoded result into one
 * compact string, so a single comparison covers both the value and the failure case. The helpers
 * at the top do that conversion and build records without JSON. The only state shared between
 * tests is the stored language, which init() clears because the fallback name depends on it.
 */
#include "support/TestMain.h"

#include "support/Show.h"

#include "browse/AirportMapItem.h"
#include "model/JsonRead.h"
#include "net/Preferences.h"

#include <cmath>

using namespace skyvane;
using skyvane::test::opt;
using skyvane::test::show;

namespace {

std::optional<AirportMapItem> decodeAirportText(const QString& text) {
    return json::decode<AirportMapItem>(text.toUtf8());
}

// One key of the record, as a compact text ("fail" when the record did not decode).
QString airportField(const std::optional<AirportMapItem>& item, const QString& key) {
    // Tested first, so the lines below may dereference the record freely. A field that is merely
    // unset shows as "none", which keeps it apart from a record that failed.
    if (!item)
        return QStringLiteral("fail");
    if (key == u"id")
        return QString::number(item->id);
    if (key == u"latitude")
        return show(item->latitude);
    if (key == u"longitude")
        return show(item->longitude);
    if (key == u"is_class_4f")
        return show(item->isClass4f);
    if (key == u"has_photos")
        return show(item->hasPhotos);
    if (key == u"airport_name")
        return show(item->airportName);
    if (key == u"size_tier")
        return show(item->sizeTier);
    // Aborts the run, so a mistyped key in the table cannot pass for a field value. As qFatal()
    // does not return, no return statement is needed after it.
    qFatal("unknown key");
}

// The tables write "~" for a text that is missing and "" for one that is there but empty; opt()
// makes the difference. The default id 57 is the number expected in the fallback names.
AirportMapItem airportNamed(const QString& name, const QString& iata, const QString& icao, qint64 id = 57) {
    AirportMapItem item;
    item.id = id;
    item.airportName = opt(name);
    item.iataCode = opt(iata);
    item.icaoCode = opt(icao);
    return item;
}

} // namespace

class TestAirportRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // fallbackNameFollowsTheLanguage() stores a language; left in place, it would change the "机场
    // #57" that other rows expect.
    void init() { Preferences::shared().remove(QString::fromLatin1(kLanguageKey)); }

    // Each key's accepted and rejected forms; only a text key of the wrong kind fails the record.
    void lenientKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // the JSON value; "-" leaves the key out
        QTest::addColumn<QString>("expected");
        // Reads the bytes as UTF-8 because some values and results hold Chinese text.
        const auto row = [](const char* name, const char* key, const char* value, const char* expected) {
            QTest::newRow(name) << QString::fromUtf8(key) << QString::fromUtf8(value)
                                << QString::fromUtf8(expected);
        };
        // An id may be an integral number or a text that is wholly a signed integer. Everything
        // else, missing included, becomes 0 and leaves the record decodable, so an id of 0 can
        // mean that no usable id was sent.
        row("id integer", "id", "57", "57");
        row("id integral real", "id", "57.0", "57");
        row("id text", "id", R"("57")", "57");
        row("id signed text", "id", R"("+57")", "57");
        row("id negative text", "id", R"("-3")", "-3");
        row("id text with space", "id", R"(" 57")", "0");
        row("id text with fraction", "id", R"("57.5")", "0");
        row("id words", "id", R"("abc")", "0");
        row("id fraction", "id", "57.5", "0");
        // This is 2^63, one more than a signed 64-bit integer can hold; it must give 0, not a
        // wrapped negative id.
        row("id beyond 64 bits", "id", R"("9223372036854775808")", "0");
        row("id boolean", "id", "true", "0");
        row("id null", "id", "null", "0");
        row("id missing", "id", "-", "0");
        // Coordinates take a number or a text that is wholly a number with a decimal point,
        // exponent allowed. Any other form listed here leaves the field unset instead of 0, since
        // 0 is a real coordinate.
        row("latitude number", "latitude", "31.15", "31.15");
        row("latitude integer", "latitude", "31", "31");
        row("latitude text", "latitude", R"("31.15")", "31.15");
        row("latitude signed text", "latitude", R"("+31.15")", "31.15");
        row("latitude exponent text", "latitude", R"("3.115e1")", "31.15");
        // A decimal comma is refused outright; reading just the part before it would give 31 and
        // move the airport.
        row("latitude comma text", "latitude", R"("31,15")", "none");
        row("latitude empty text", "latitude", R"("")", "none");
        row("latitude words", "latitude", R"("north")", "none");
        row("latitude padded text", "latitude", R"(" 31.15")", "none");
        row("latitude boolean", "latitude", "true", "none");
        row("latitude null", "latitude", "null", "none");
        row("longitude text", "longitude", R"("-121.4")", "-121.4");
        row("longitude array", "longitude", "[1]", "none");
        // Flags take a boolean or an integer, where any of the nonzero values tried counts as
        // true. Unlike ids and coordinates they take no text: "1" leaves the flag unset.
        row("flag true", "is_class_4f", "true", "true");
        row("flag one", "is_class_4f", "1", "true");
        row("flag two", "is_class_4f", "2", "true");
        row("flag zero", "is_class_4f", "0", "false");
        row("flag text one", "is_class_4f", R"("1")", "none");
        // Neither rounded nor cut to a boolean: a fraction is not a flag, so the field stays
        // unset.
        row("flag fraction", "is_class_4f", "0.5", "none");
        row("flag null", "is_class_4f", "null", "none");
        row("photos false", "has_photos", "false", "false");
        row("photos text", "has_photos", R"("true")", "none");
        row("name text", "airport_name", R"("浦东")", "浦东");
        row("name null", "airport_name", "null", "none");
        row("name missing", "airport_name", "-", "none");
        // Text keys are the strict ones: null or a missing key leaves them unset, but a number,
        // boolean or object fails the whole record.
        row("name number", "airport_name", "12", "fail");
        row("name boolean", "airport_name", "false", "fail");
        row("tier object", "size_tier", "{}", "fail");
        row("tier text", "size_tier", R"("large")", "large");
    }
    void lenientKeys() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // The other keys hold plain valid values so that only `key` is under test.
        QString text = QStringLiteral("{");
        QStringList members;
        // The first element is spelled as a pair because it fixes the list's element type; the
        // bare braces after it convert to that type.
        for (const auto& [name, plain] : {std::pair{"id", "1"},
                                          {"airport_name", R"("A")"},
                                          {"latitude", "1"},
                                          {"longitude", "2"},
                                          {"is_class_4f", "false"},
                                          {"has_photos", "true"},
                                          {"size_tier", R"("s")"}}) {
            const QString member = QString::fromLatin1(name);
            if (member == key) {
                // A value of "-" adds no member at all. For the key id the text then starts with
                // airport_name, which is how the missing rows differ from the null rows.
                if (value != u"-")
                    members.append(QStringLiteral("\"%1\":%2").arg(member, value));
            } else {
                members.append(QStringLiteral("\"%1\":%2").arg(member, QString::fromUtf8(plain)));
            }
        }
        text += members.join(u',') + u'}';
        QCOMPARE(airportField(decodeAirportText(text), key), expected);
    }

    void notAnObjectFails() { QVERIFY(!decodeAirportText(QStringLiteral("[1]"))); }

    // The lists are strict: one bad airport or photo fails the whole reply; "success" and "total"
    // must be of their kinds.
    void replies_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // "fail" or a summary
        // A list summary reads success|ids|message. Leniency inside an element still holds here:
        // the text id "7" becomes 7, and the unreadable latitude "x" is dropped without losing
        // airport 8.
        QTest::newRow("list") << "list"
                              << R"({"success":true,"results":[{"id":"7"},{"id":8,"latitude":"x"}]})"
                              << "true|7,8|none";
        QTest::newRow("list without results") << "list"
                                              << R"({"success":false,"message":"忙"})"
                                              << "false|none|忙";
        // A null list counts as absent, the same as a missing one, whereas an object in its place
        // fails the reply.
        QTest::newRow("list null results") << "list"
                                           << R"({"success":true,"results":null})"
                                           << "true|none|none";
        // The first airport is fine, but the numeric name in the second fails the reply; bad
        // elements are not skipped.
        QTest::newRow("list bad element") << "list"
                                          << R"({"success":true,"results":[{"id":1},{"airport_name":5}]})"
                                          << "fail";
        QTest::newRow("list element not object") << "list"
                                                 << R"({"success":true,"results":[1]})"
                                                 << "fail";
        // The 1 that is_class_4f would accept is refused here: success must be a real boolean, and
        // it must be present.
        QTest::newRow("list success as number") << "list"
                                                << R"({"success":1,"results":[]})"
                                                << "fail";
        QTest::newRow("list success missing") << "list"
                                              << R"({"results":[]})"
                                              << "fail";
        QTest::newRow("list results object") << "list"
                                             << R"({"success":true,"results":{}})"
                                             << "fail";
        // A page summary reads success|airport id|facility photo ids|photo ids|total. The two
        // photo lists carry different ids so that a mix-up between them would show.
        QTest::newRow("page whole")
            << "page"
            << R"({"success":true,"airport":{"id":3,"airport_name":"X"},"facility_photos":[{"id":9,"title":"f"}],)"
               R"("photos":[{"id":1,"title":"a"},{"id":2,"title":"b"}],"total":2})"
            << "true|3|9|1,2|2";
        QTest::newRow("page bare") << "page"
                                   << R"({"success":true})"
                                   << "true|none|none|none|none";
        QTest::newRow("page total text") << "page"
                                         << R"({"success":true,"total":"2"})"
                                         << "fail";
        // A photo needs its title; an id alone fails the page.
        QTest::newRow("page bad photo") << "page"
                                        << R"({"success":true,"photos":[{"id":1}]})"
                                        << "fail";
        // Photo ids are stricter than airport ids: the text "1" fails, though the title is there.
        QTest::newRow("page bad facility photo")
            << "page"
            << R"({"success":true,"facility_photos":[{"id":"1","title":"a"}]})"
            << "fail";
        // The strict text rule reaches through the nested airport, so its numeric code fails the
        // page as a whole.
        QTest::newRow("page bad airport") << "page"
                                          << R"({"success":true,"airport":{"icao_code":1}})"
                                          << "fail";
    }
    void replies() {
        QFETCH(QString, kind);
        QFETCH(QString, json);
        QFETCH(QString, expected);
        // Stays "fail" unless one of the decodes below succeeds and overwrites it.
        QString summary = QStringLiteral("fail");
        if (kind == u"list") {
            if (auto reply = json::decode<AirportMapListResponse>(json.toUtf8())) {
                QStringList ids;
                for (const AirportMapItem& item : reply->results.value_or(QList<AirportMapItem>()))
                    ids.append(QString::number(item.id));
                // An absent list shows as "none" and an empty one as nothing between the bars, so
                // the two cannot be confused.
                summary = show(reply->success) + u'|' +
                          (reply->results ? ids.join(u',') : QStringLiteral("none")) + u'|' +
                          show(reply->message);
            }
        } else if (auto reply = json::decode<AirportPageResponse>(json.toUtf8())) {
            const auto photoIDs = [](const std::optional<QList<PhotoItem>>& photos) {
                if (!photos)
                    return QStringLiteral("none");
                QStringList ids;
                for (const PhotoItem& photo : *photos)
                    ids.append(QString::number(photo.id));
                return ids.join(u',');
            };
            summary = show(reply->success) + u'|' +
                      (reply->airport ? QString::number(reply->airport->id) : QStringLiteral("none")) + u'|' +
                      photoIDs(reply->facilityPhotos) + u'|' + photoIDs(reply->photos) + u'|' +
                      show(reply->total);
        }
        QCOMPARE(summary, expected);
    }

    // Absent fields stay out of the encoding; what is written reads back equal.
    void encodesPresentFieldsOnly() {
        AirportMapItem sparse;
        sparse.id = 4;
        QCOMPARE(QString::fromStdString(nlohmann::json(sparse).dump()), QStringLiteral(R"({"id":4})"));

        AirportMapItem full =
            airportNamed(QStringLiteral("浦东"), QStringLiteral("PVG"), QStringLiteral("ZSPD"), 1);
        full.latitude = 31.1443;
        full.longitude = 121.8083;
        full.introAirport = QStringLiteral("介绍");
        // Set but empty, which is not the same as unset: it must be written as a key, and it is
        // one of the 11 counted below.
        full.introCity = QString();
        full.isClass4f = true;
        full.hasPhotos = false;
        full.sizeTier = QStringLiteral("large");
        const nlohmann::json encoded = full;
        // All eleven keys of the record: id, three names and codes, two coordinates, two
        // introductions, two flags and the size tier.
        QCOMPARE(int(encoded.size()), 11);
        QCOMPARE(encoded.at("is_class_4f").get<bool>(), true);
        QCOMPARE(json::read<AirportMapItem>(encoded), full);
        QCOMPARE(qHash(json::read<AirportMapItem>(encoded)), qHash(full));
        // Unsetting the empty city introduction must make the records differ, so equality has to
        // tell an empty text from an absent one.
        AirportMapItem other = full;
        other.introCity.reset();
        QVERIFY(!(other == full));
        // Equal records hash alike, also where 0 and -0 compare equal.
        AirportMapItem zero = full, negativeZero = full;
        // 0.0 and -0.0 are equal but differ in their bits. A hash taken from the raw bits would
        // give equal records different hashes and break lookups in a QHash or QSet.
        zero.latitude = 0.0;
        negativeZero.latitude = -0.0;
        QCOMPARE(zero, negativeZero);
        QCOMPARE(qHash(zero), qHash(negativeZero));
    }

    void displayNameAndCodeLine_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("iata");
        QTest::addColumn<QString>("icao");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("codeLine");
        // The display name is the trimmed name if anything is left of it, otherwise the first
        // non-empty code, IATA before ICAO, otherwise a text with the id. The code line trims both
        // codes, drops blank ones and joins the rest with a slash.
        QTest::newRow("name trimmed") << " 浦东\n"
                                      << "PVG"
                                      << "ZSPD"
                                      << "浦东"
                                      << "PVG / ZSPD";
        // The chosen code is shown as sent, with its leading space, while the code line trims it:
        // " ABCD" against "ABCD".
        QTest::newRow("blank name, empty iata") << "   "
                                                << ""
                                                << " ABCD"
                                                << " ABCD"
                                                << "ABCD";
        QTest::newRow("no name, iata untrimmed") << "~"
                                                 << " AB "
                                                 << "ABCD"
                                                 << " AB "
                                                 << "AB / ABCD";
        QTest::newRow("only icao") << "~"
                                   << "~"
                                   << "ABCD"
                                   << "ABCD"
                                   << "ABCD";
        // The name is trimmed before it is judged, the codes are not. The newline is therefore
        // passed over, but the single space in the IATA code counts as non-empty and becomes the
        // display name.
        QTest::newRow("blank codes") << "\n"
                                     << " "
                                     << "\t"
                                     << " "
                                     << "";
        QTest::newRow("nothing") << "~"
                                 << "~"
                                 << "~"
                                 << "机场 #57"
                                 << "";
        QTest::newRow("empty texts") << ""
                                     << ""
                                     << ""
                                     << "机场 #57"
                                     << "";
    }
    void displayNameAndCodeLine() {
        QFETCH(QString, name);
        QFETCH(QString, iata);
        QFETCH(QString, icao);
        QFETCH(QString, displayName);
        QFETCH(QString, codeLine);
        const AirportMapItem item = airportNamed(name, iata, icao);
        QCOMPARE(item.displayName(), displayName);
        QCOMPARE(item.codeLine(), codeLine);
    }

    // The language is changed between two calls in one run, so displayName() must read the setting
    // each time and not keep an earlier one. The id 12345 also shows that the number is written
    // without group separators.
    void fallbackNameFollowsTheLanguage() {
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        QCOMPARE(
            airportNamed(QStringLiteral("~"), QStringLiteral("~"), QStringLiteral("~"), 12345).displayName(),
            QStringLiteral("Airport #12345"));
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("zh-Hant"));
        QCOMPARE(
            airportNamed(QStringLiteral("~"), QStringLiteral("~"), QStringLiteral("~"), 57).displayName(),
            QStringLiteral("機場 #57"));
    }

    // Which airports get a marker.
    void mapPosition_data() {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<bool>("expected");
        const double nan = std::nan("");
        QTest::newRow("shanghai") << 31.2 << 121.4 << true;
        QTest::newRow("origin") << 0.0 << 0.0 << false;
        // Positions next to 0,0 are treated as unset. Both values must be tiny for that: here they
        // are 0.0000005 and 0.0000009 in size, while in the next row 0.0000011 on one axis is
        // enough to count as real.
        QTest::newRow("near origin") << 0.0000005 << -0.0000009 << false;
        QTest::newRow("just off origin") << 0.0 << 0.0000011 << true;
        QTest::newRow("on the equator") << 0.5 << 0.0 << true;
        // The limits themselves are valid: -90 and -180 pass, while 95 and 180.5 are out of range.
        QTest::newRow("pole") << -90.0 << 10.0 << true;
        QTest::newRow("beyond the pole") << 95.0 << 10.0 << false;
        QTest::newRow("antimeridian") << 10.0 << -180.0 << true;
        QTest::newRow("beyond antimeridian") << 10.0 << 180.5 << false;
        QTest::newRow("not a number") << nan << 10.0 << false;
        QTest::newRow("infinite") << 10.0 << std::numeric_limits<double>::infinity() << false;
    }
    void mapPosition() {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(bool, expected);
        AirportMapItem item;
        item.latitude = latitude;
        item.longitude = longitude;
        QCOMPARE(item.hasMapPosition(), expected);
        // Without a longitude there is no position, however good the latitude; this runs for each
        // row, including those that passed above.
        item.longitude.reset();
        QVERIFY(!item.hasMapPosition());
    }
};

SKYVANE_TEST_MAIN(TestAirportRecords)
#include "tst_airportrecords.moc"
