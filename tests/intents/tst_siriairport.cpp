/*
 * Checks the functions that turn gallery server replies into spoken airport answers, from reading
 * the list through matching, distance and search text to the final sentences. Expected values are
 * written out in full, so a change in wording, rounding or limits shows up as a failing row.
 * Table-driven cases come in pairs: a slot ending in _data fills rows, and Qt Test runs the slot
 * of the same name once per row. The default QLocale and the module directory are shared by the
 * whole process, so a case that changes either puts it back before its first check.
 */
#include "support/TestMain.h"

#include "intents/SVSiriAirport.h"
#include "intents/SiriIntents.h"
#include "support/Await.h"
#include "ui/FeatureModule.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

using namespace skyvane;

// Lets the type travel inside a QVariant, which is how addColumn and QFETCH pass a table cell to a
// test. The macro specialises a template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(skyvane::SVSiriAirport)

namespace {

// Aggregate initialisation follows the declaration order of the fields, so reordering them in the
// struct would silently swap name with codes, or latitude with longitude.
SVSiriAirport placedAirport(qint64 id, const QString& name, const QString& codes,
                            std::optional<double> latitude, std::optional<double> longitude) {
    return SVSiriAirport{id, name, codes, latitude, longitude};
}

// A point `metres` east of the origin along the equator, for distances the test can name.
double longitudeMetresEast(double metres) {
    // Longitude 10 keeps generated points away from (0, 0), which the nearest airport search
    // treats as no position at all.
    const GeoCoordinate origin(0, 10);
    // distanceTo is a great circle on a sphere: one degree of longitude at the equator is constant.
    const double oneDegree = origin.distanceTo(GeoCoordinate(0, 11));
    // For example 1500.2 m divided by about 111195 m per degree is 0.01349, giving longitude
    // 10.01349.
    return 10 + metres / oneDegree;
}

// The answer for one airport, "浦东 (PVG / ZSPD)", with the airport page `page` (none when empty).
QString pudongAnswer(const QByteArray& page) {
    // No coordinates are given, because the answer text is built from the label and the page
    // alone.
    const SVSiriAirport airport =
        placedAirport(1, QStringLiteral("浦东"), QStringLiteral("PVG / ZSPD"), std::nullopt, std::nullopt);
    // A page that isn't empty must be valid JSON, since parse throws otherwise. Naming the
    // optional type in the second branch gives both branches of the conditional a common type.
    const std::optional<nlohmann::json> object =
        page.isEmpty() ? std::nullopt
                       : std::optional<nlohmann::json>(nlohmann::json::parse(page.toStdString()));
    return airportAnswerText(airport, object);
}

} // namespace

// The distance table has columns of this type, so it needs the same registration as the airport
// above.
Q_DECLARE_METATYPE(skyvane::GeoCoordinate)

class TestSiriAirport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The intents answer in the system's language: these cases read the Chinese.
    void initTestCase() {
        // Qt Test calls initTestCase once before the other slots. Cases that need another language
        // set it themselves and then restore this one.
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    }

    void readsTheList() {
        // Eleven entries, four of which survive. Ids may be whole numbers or digits in text, but
        // zero, negatives, fractions and booleans are refused. The second id 1 is dropped as a
        // duplicate. The second id 3 is dropped too, although its name is good: an id counts as
        // used even when its first entry was skipped for a null name.
        const auto reply = nlohmann::json::parse(R"({"success":true,"results":[
            {"id":1,"airport_name":"上海浦东国际机场","iata_code":"PVG","icao_code":"ZSPD","latitude":31.14,"longitude":"121.80"},
            {"id":"2","airport_name":" 虹桥 ","iata_code":"","icao_code":"ZSSS","latitude":"31.2x","longitude":null},
            {"id":1,"airport_name":"again","iata_code":"XXX"},
            {"id":3,"airport_name":null,"iata_code":"AAA"},
            {"id":3,"airport_name":"after a skipped one","iata_code":"BBB"},
            {"id":0,"airport_name":"zero"},
            {"id":-4,"airport_name":"negative"},
            {"id":5.5,"airport_name":"fraction"},
            {"id":true,"airport_name":"flag"},
            {"id":6,"airport_name":"","iata_code":7,"icao_code":"ZZZZ","latitude":"+5","longitude":"1e2"},
            {"id":7,"airport_name":"no codes","latitude":" 5","longitude":"0x10"}
        ]})");
        const auto airports = airportList(reply);
        QVERIFY(airports);
        QCOMPARE(airports->size(), 4);
        QCOMPARE(airports->at(0), placedAirport(1, QStringLiteral("上海浦东国际机场"),
                                                QStringLiteral("PVG / ZSPD"), 31.14, 121.80));
        // A text id of "2" is read as 2, and the blanks around the name are kept. The empty IATA
        // code leaves no separator behind, and "31.2x" loses only the latitude, not the airport.
        QCOMPARE(airports->at(1), placedAirport(2, QStringLiteral(" 虹桥 "), QStringLiteral("ZSSS"),
                                                std::nullopt, std::nullopt));
        // An empty name is allowed, unlike a null one. The numeric IATA code is ignored, while
        // "+5" and "1e2" are accepted as 5 and 100.
        QCOMPARE(airports->at(2), placedAirport(6, QString(), QStringLiteral("ZZZZ"), 5.0, 100.0));
        // Coordinates in text must be a plain decimal number from end to end: the leading blank in
        // " 5" and the hexadecimal "0x10" both leave the field empty.
        QCOMPARE(airports->at(3),
                 placedAirport(7, QStringLiteral("no codes"), QString(), std::nullopt, std::nullopt));
    }

    void refusesOtherShapes_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no results") << QByteArray(R"({"success":true})");
        QTest::newRow("results an object") << QByteArray(R"({"success":true,"results":{}})");
        // One element that is no object refuses the whole reply, whereas an object with a bad id
        // merely loses its own entry.
        QTest::newRow("a non-object element") << QByteArray(R"({"success":true,"results":[{"id":1},3]})");
        QTest::newRow("top level a list") << QByteArray(R"([1])");
    }
    void refusesOtherShapes() {
        QFETCH(QByteArray, body);
        QVERIFY(!airportList(nlohmann::json::parse(body.toStdString())));
        // An empty array is a valid list without airports, distinct from a refused reply, and the
        // "success" key isn't required.
        QVERIFY(airportList(nlohmann::json::parse(R"({"results":[]})"))->isEmpty());
    }

    void labels_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("codes");
        QTest::addColumn<QString>("label");
        QTest::newRow("both codes") << "浦东"
                                    << "PVG / ZSPD"
                                    << "浦东 (PVG / ZSPD)";
        QTest::newRow("ICAO alone") << "虹桥"
                                    << "ZSSS"
                                    << "虹桥 (ZSSS)";
        QTest::newRow("no codes") << "无码"
                                  << ""
                                  << "无码";
        // The space before the bracket stays even when there is no name in front of it.
        QTest::newRow("empty name") << ""
                                    << "ZZZZ"
                                    << " (ZZZZ)";
    }
    void labels() {
        QFETCH(QString, name);
        QFETCH(QString, codes);
        QFETCH(QString, label);
        QCOMPARE(airportLabel(placedAirport(1, name, codes, std::nullopt, std::nullopt)), label);
    }

    void nearest_data() {
        QTest::addColumn<QList<SVSiriAirport>>("airports");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<QList<qint64>>("kilometres");
        // Places an airport on the equator at the given distance from the point the search starts
        // at, with the id as its name.
        const auto at = [](qint64 id, double metres) {
            return placedAirport(id, QString::number(id), QString(), 0, longitudeMetresEast(metres));
        };
        // 1500.2 m becomes 2 km and 1499.0 m becomes 1 km. The input is in reverse order, so the
        // row also proves the sorting.
        QTest::newRow("halves away from zero") << QList<SVSiriAirport>{at(1, 1500.2), at(2, 1499.0)}
                                               << QList<qint64>{2, 1} << QList<qint64>{1, 2};
        // Ids 9 and 3 get the same longitude and so exactly the same distance; the smaller id then
        // comes first, whatever the input order.
        QTest::newRow("equal distances by id") << QList<SVSiriAirport>{at(9, 5000), at(3, 5000), at(4, 7000)}
                                               << QList<qint64>{3, 9, 4} << QList<qint64>{5, 5, 7};
        QTest::newRow("at most three")
            << QList<SVSiriAirport>{at(1, 9000), at(2, 8000), at(3, 7000), at(4, 6000), at(5, 5000)}
            << QList<qint64>{5, 4, 3} << QList<qint64>{5, 6, 7};
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // Skipped are (0, 0) and a point within a millionth of a degree of it, values out of
        // range, NaN, infinity and a missing latitude. A single zero is fine: airport 8 lies on
        // the equator at latitude 0.
        QTest::newRow("unusable coordinates skipped")
            << QList<SVSiriAirport>{placedAirport(1, {}, {}, 0, 0),
                                    placedAirport(2, {}, {}, 0.0000005, -0.000001),
                                    placedAirport(3, {}, {}, 95, 10),
                                    placedAirport(4, {}, {}, 10, 181),
                                    placedAirport(5, {}, {}, nan, 10),
                                    placedAirport(6, {}, {}, 10, inf),
                                    placedAirport(7, {}, {}, std::nullopt, 10),
                                    at(8, 2000)}
            << QList<qint64>{8} << QList<qint64>{2};
        QTest::newRow("none usable") << QList<SVSiriAirport>{placedAirport(1, {}, {}, 0, 0)}
                                     << QList<qint64>{} << QList<qint64>{};
    }
    void nearest() {
        QFETCH(QList<SVSiriAirport>, airports);
        QFETCH(QList<qint64>, ids);
        QFETCH(QList<qint64>, kilometres);
        // The starting point must equal the origin in longitudeMetresEast, or the distances in the
        // table no longer hold.
        const auto nearest = nearestAirports(airports, GeoCoordinate(0, 10));
        QList<qint64> gotIDs;
        QList<qint64> gotKilometres;
        for (const auto& [airport, km] : nearest) {
            gotIDs.append(airport.id);
            gotKilometres.append(km);
        }
        // Both lists are compared in order, so this checks the ranking as well as the selection.
        QCOMPARE(gotIDs, ids);
        QCOMPARE(gotKilometres, kilometres);
    }

    // The kind travels as an int, a type QVariant handles without further registration. A choice
    // is offered for two to ten airports with distinct labels; from eleven on the answer is
    // tooMany.
    void choiceAndRefusals_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("twoEqualLabels");
        QTest::addColumn<int>("kind");
        QTest::newRow("none") << 0 << false << int(SVAirportMatch::Kind::none);
        QTest::newRow("one") << 1 << false << int(SVAirportMatch::Kind::one);
        QTest::newRow("two distinct") << 2 << false << int(SVAirportMatch::Kind::choose);
        // The user's choice comes back as label text, so two equal labels couldn't be told apart.
        // Even a short list is then refused as tooMany.
        QTest::newRow("two equal labels") << 2 << true << int(SVAirportMatch::Kind::tooMany);
        QTest::newRow("ten distinct") << 10 << false << int(SVAirportMatch::Kind::choose);
        QTest::newRow("ten with a repeat") << 10 << true << int(SVAirportMatch::Kind::tooMany);
        QTest::newRow("eleven") << 11 << false << int(SVAirportMatch::Kind::tooMany);
    }
    void choiceAndRefusals() {
        QFETCH(int, count);
        QFETCH(bool, twoEqualLabels);
        QFETCH(int, kind);
        QList<SVSiriAirport> airports;
        // Ids start at 101 so that an id can't be mistaken for a list position. The labels run
        // "机场1 (C1)", "机场2 (C2)" and so on.
        for (int i = 1; i <= count; ++i)
            airports.append(placedAirport(100 + i, QStringLiteral("机场%1").arg(i),
                                          QStringLiteral("C%1").arg(i), std::nullopt, std::nullopt));
        // Needs at least two airports, which the rows setting this flag provide. Name and codes
        // are both copied because the label is made of both; the ids still differ.
        if (twoEqualLabels) {
            airports[1].name = airports[0].name;
            airports[1].codes = airports[0].codes;
        }
        const SVAirportMatch match = matchAirports(airports);
        QCOMPARE(int(match.kind), kind);
        // Labels and the lookup by label are checked only where a choice is offered.
        if (match.kind != SVAirportMatch::Kind::choose)
            return;
        QCOMPARE(match.labels.size(), count);
        QCOMPARE(match.labels.first(), QStringLiteral("机场1 (C1)"));
        // The chosen text must equal the whole label, including case: the name alone or "(c2)"
        // finds nothing.
        QCOMPARE(airportForChoice(match, QStringLiteral("机场2 (C2)"))->id, 102);
        QVERIFY(!airportForChoice(match, QStringLiteral("机场2")));
        QVERIFY(!airportForChoice(match, QStringLiteral("机场2 (c2)")));
    }

    void searchText() {
        QCOMPARE(airportSearchText(QStringLiteral(" \n\t ")), QString());
        const QString long150 = QString(150, u'机');
        // Blanks are trimmed before the text is cut to 100 characters. Cutting first would let the
        // two leading spaces use up places and leave 98.
        QCOMPARE(airportSearchText(QStringLiteral("  ") + long150 + QStringLiteral("\n")),
                 QString(100, u'机'));
        // A flag is one character: it is never cut in half.
        const QString flag = QStringLiteral("\U0001F1E8\U0001F1F3");
        // A flag is two code points and four UTF-16 units, yet counts as one character here. So 99
        // letters and one flag make exactly 100, although the string holds 103 units, and the
        // second flag is dropped whole.
        QCOMPARE(airportSearchText(QString(99, u'a') + flag + flag), QString(99, u'a') + flag);
    }

    void answerTexts_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("answer");
        const QString label = QStringLiteral("浦东 (PVG / ZSPD)");
        QTest::newRow("no page") << QByteArray() << label;
        // Tags are removed from the introduction, and it follows the full stop of the count
        // sentence directly.
        QTest::newRow("count and intro")
            << QByteArray(R"({"total":12,"airport":{"intro_airport":"<p>拍机<b>胜地</b></p>"}})")
            << label + QStringLiteral("。图库中有 12 张相关照片。拍机胜地");
        // Zero is a real count and gets its sentence; a missing, negative or fractional total
        // leaves the sentence out.
        QTest::newRow("zero") << QByteArray(R"({"total":0})")
                              << label + QStringLiteral("。图库中有 0 张相关照片。");
        QTest::newRow("total as text")
            << QByteArray(R"({"total":"12"})") << label + QStringLiteral("。图库中有 12 张相关照片。");
        // The introduction doesn't depend on the count: with 2.5 unreadable, it joins straight on
        // to the label.
        QTest::newRow("total unreadable") << QByteArray(R"({"total":2.5,"airport":{"intro_airport":"简介"}})")
                                          << label + QStringLiteral("简介");
        QTest::newRow("negative total") << QByteArray(R"({"total":-1})") << label;
        QTest::newRow("empty intro") << QByteArray(R"({"airport":{"intro_airport":""}})") << label;
        QTest::newRow("intro not text") << QByteArray(R"({"airport":{"intro_airport":5}})") << label;
        QTest::newRow("airport not object") << QByteArray(R"({"airport":"简介"})") << label;
        // The limit of 160 applies to the text after the tags are removed. Cutting first would
        // count the five characters of "<div>" and leave only 155.
        QTest::newRow("long intro") << QByteArray(R"({"airport":{"intro_airport":"<div>)" +
                                                  QString(200, u'长').toUtf8() + R"(</div>"}})")
                                    << label + QString(160, u'长');
        // Only a complete tag is stripped, so a "<" that no ">" follows stays in the text.
        QTest::newRow("a lone angle bracket stays")
            << QByteArray(R"({"airport":{"intro_airport":"跑道 < 3000 米"}})")
            << label + QStringLiteral("跑道 < 3000 米");
    }
    void answerTexts() {
        QFETCH(QByteArray, page);
        QFETCH(QString, answer);
        QCOMPARE(pudongAnswer(page), answer);
    }

    // Chinese runs the server's introduction straight on after the sentence; English puts a space
    // between them, as between its own sentences.
    void englishAnswerSeparatesTheIntroduction_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("answer");
        const QString label = QStringLiteral("浦东 (PVG / ZSPD)");
        QTest::newRow("count and intro")
            << QByteArray(R"({"total":12,"airport":{"intro_airport":"<p>上海浦东国际机场</p>"}})")
            << label + QStringLiteral(". The gallery has 12 related photos. 上海浦东国际机场");
        // The space is needed after the bare label too, not just after the count sentence.
        QTest::newRow("intro without count")
            << QByteArray(R"({"airport":{"intro_airport":"简介"}})") << label + QStringLiteral(" 简介");
        // Without an introduction no trailing space may remain.
        QTest::newRow("count without intro")
            << QByteArray(R"({"total":3})") << label + QStringLiteral(". The gallery has 3 related photos.");
        QTest::newRow("no page") << QByteArray() << label;
    }
    void englishAnswerSeparatesTheIntroduction() {
        QFETCH(QByteArray, page);
        QFETCH(QString, answer);
        // A default-constructed QLocale is a copy of the current default, here the Chinese set in
        // initTestCase.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString english = pudongAnswer(page);
        // Restored before the comparison, because a failing QCOMPARE returns from the slot at once
        // and would leave later cases running in English.
        QLocale::setDefault(before);
        QCOMPARE(english, answer);
    }

    void nearbyAnswerText() {
        QCOMPARE(nearbyAirportsAnswerText({}), QStringLiteral("图库中暂无可用于距离查询的机场。"));
        // The name "%lld 机场" proves that airport names are never read as format strings. The large
        // distance proves that digits aren't grouped, and the missing codes leave no empty
        // brackets.
        const QList<std::pair<SVSiriAirport, qint64>> nearest{
            {placedAirport(1, QStringLiteral("浦东"), QStringLiteral("PVG"), 0, 0), 12},
            {placedAirport(2, QStringLiteral("%lld 机场"), QString(), 0, 0), 1234567}};
        QCOMPARE(nearbyAirportsAnswerText(nearest),
                 QStringLiteral("图库中距离该位置最近的机场：\n浦东 (PVG)，直线距离约 12 公里\n"
                                "%lld 机场，直线距离约 1234567 公里"));
    }

    void sentencesFollowTheSystemLanguage() {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QList<std::pair<SVSiriAirport, qint64>> nearest{
            {placedAirport(1, QStringLiteral("浦东"), QStringLiteral("PVG"), 0, 0), 12}};
        const QString english = nearbyAirportsAnswerText(nearest);
        // The traditional script has to select its own wording rather than the simplified text
        // used by the other Chinese cases.
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan));
        const QString traditional = nearbyAirportsAnswerText({});
        // Both sentences are already built at this point, so a failing comparison can't leave
        // Taiwan as the default.
        QLocale::setDefault(before);
        QCOMPARE(english,
                 QStringLiteral("Gallery airports nearest to that location:\n浦东 (PVG), about 12 km in a "
                                "straight line"));
        QCOMPARE(traditional, QStringLiteral("圖庫中暫無可用於距離查詢的機場。"));
    }

    // Great-circle distances on the sphere of the earth's mean radius (6371.0072 km).
    void distances_data() {
        QTest::addColumn<GeoCoordinate>("from");
        QTest::addColumn<GeoCoordinate>("to");
        QTest::addColumn<double>("metres");
        QTest::newRow("same point") << GeoCoordinate(31.2, 121.5) << GeoCoordinate(31.2, 121.5) << 0.0;
        QTest::newRow("one degree along the equator")
            << GeoCoordinate(0, 10) << GeoCoordinate(0, 11) << 111195.08;
        QTest::newRow("one degree along a meridian")
            << GeoCoordinate(40, 116) << GeoCoordinate(41, 116) << 111195.08;
        // Half the circumference: pi times 6371007.2 m is about 20015109.4 m.
        QTest::newRow("pole to pole") << GeoCoordinate(90, 0) << GeoCoordinate(-90, 0) << 20015109.42;
        // The longitudes differ by 359 degrees as numbers but by one degree on the globe, and the
        // shorter way counts.
        QTest::newRow("across the antimeridian")
            << GeoCoordinate(0, 179.5) << GeoCoordinate(0, -179.5) << 111195.08;
        // An invalid point yields 0, the same as two equal points, so a zero distance doesn't show
        // that the input was valid.
        QTest::newRow("an invalid point") << GeoCoordinate(91, 0) << GeoCoordinate(0, 0) << 0.0;
    }
    void distances() {
        QFETCH(GeoCoordinate, from);
        QFETCH(GeoCoordinate, to);
        QFETCH(double, metres);
        // A fixed tolerance of 0.1 m suits both the zero rows and the expected values, which are
        // rounded to centimetres. The message prints the computed distance when the check fails.
        QVERIFY2(std::abs(from.distanceTo(to) - metres) < 0.1,
                 qPrintable(QString::number(from.distanceTo(to), 'f', 2)));
    }

    // Without the location module there is no current location; given coordinates still serve.
    void withoutLocationModule() {
        // A fresh directory holds no modules, so loading the location module must fail whatever is
        // installed on the machine.
        QTemporaryDir empty;
        FeatureModule::setDirectory(empty.path());
        // Has to be registered before the call that logs the warning. Qt Test also fails the case
        // if the warning never appears, so this line proves the module was looked for.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("skyvane_module_location is missing")));
        const auto current = await(intentLocation(QStringLiteral("current")));
        const auto given = await(intentLocation(QStringLiteral("31.2,121.5")));
        // Reset ahead of the checks, so that a failure can't leave later cases pointing at the
        // temporary directory.
        FeatureModule::setDirectory({});
        // Two layers are tested: the outer value says that the awaited call delivered a result,
        // the inner one whether that result holds a location. No location is thus a normal result.
        QVERIFY(current.value);
        QVERIFY(!current.value->has_value());
        QVERIFY(given.value && given.value->has_value());
        QCOMPARE((*given.value)->latitude(), 31.2);
    }

    void coordinates_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::newRow("plain") << "31.2,121.5" << true << 31.2 << 121.5;
        QTest::newRow("blanks and signs") << " -33.9 , 151.17 " << true << -33.9 << 151.17;
        // The limits themselves are valid: 90 for latitude and -180 for longitude.
        QTest::newRow("poles and antimeridian") << "90,-180" << true << 90.0 << -180.0;
        QTest::newRow("latitude beyond") << "91,0" << false << 0.0 << 0.0;
        QTest::newRow("longitude beyond") << "0,180.5" << false << 0.0 << 0.0;
        QTest::newRow("one number") << "31.2" << false << 0.0 << 0.0;
        QTest::newRow("three numbers") << "1,2,3" << false << 0.0 << 0.0;
        QTest::newRow("words") << "上海" << false << 0.0 << 0.0;
        QTest::newRow("not a number") << "nan,1" << false << 0.0 << 0.0;
        QTest::newRow("empty") << "" << false << 0.0 << 0.0;
    }
    void coordinates() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        const auto coordinate = parseIntentCoordinate(text);
        QCOMPARE(coordinate.has_value(), valid);
        // In refused rows the zeros only fill the columns; there is no coordinate to compare them
        // with.
        if (valid) {
            QCOMPARE(coordinate->latitude(), latitude);
            QCOMPARE(coordinate->longitude(), longitude);
        }
    }
};

// The class with Q_OBJECT is defined in a source file, so the moc output has to be included below
// it, where the full definition is visible.
SKYVANE_TEST_MAIN(TestSiriAirport)
#include "tst_siriairport.moc"
