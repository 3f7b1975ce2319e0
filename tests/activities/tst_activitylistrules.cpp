/*
 * Checks the local rules behind the activity list and its create form, with no server involved:
 * which items a search keeps, when a draft may be submitted, which form fields it turns into, and
 * how times are written. Small builders supply a fixed list and one valid on-site draft, and the
 * table rows copy that draft and change only what they test. Several rows build on an earlier
 * variant, so a change to one draft carries into those copied from it.
 */
#include "support/TestMain.h"

#include "activities/ActivityListRules.h"
#include "net/Localization.h"
#include "net/Preferences.h"

#include <QLocale>
#include <QTimeZone>
#include <clocale>
#include <string>

using namespace skyvane;

namespace {

// Title and place are optional so that a row can lack either one; the other fields keep their
// defaults.
ActivityItem listedActivity(qint64 id, std::optional<QString> title, std::optional<QString> place) {
    ActivityItem item;
    item.id = id;
    item.title = std::move(title);
    item.location = std::move(place);
    return item;
}

// Item 2 has no place and item 3 no title, which shows that a missing field neither matches nor
// breaks the search. The ids rise in list order, so the expected id lists also prove order.
QList<ActivityItem> filterFixture() {
    return {listedActivity(1, QStringLiteral("SHANGHAI Spotting"), QStringLiteral("虹桥")),
            listedActivity(2, QStringLiteral("Café Meetup"), std::nullopt),
            listedActivity(3, std::nullopt, QStringLiteral("Zürich Flughafen")),
            listedActivity(4, QStringLiteral("夜航"), QStringLiteral("Pudong-East")),
            listedActivity(5, QStringLiteral("Dawn"), QStringLiteral("Runway 36R"))};
}

// The text must carry its offset. Conversion keeps the instant and changes only the clock reading:
// 12:00 at -05:00 is 17:00 UTC, thus 01:00 the next day in Shanghai.
QDateTime shanghaiMoment(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate)
        .toTimeZone(QTimeZone("Asia/Shanghai"));
}

// Valid as it stands. The title has blanks around it on purpose, to show later that it is sent
// untrimmed, and the end is 3600 seconds after the start, 08:00 in Shanghai.
ActivityDraft onSiteDraft() {
    ActivityDraft draft;
    draft.title = QStringLiteral(" 拍机 ");
    draft.text = QStringLiteral("说明");
    draft.location = QStringLiteral("虹桥");
    draft.start = QDateTime::fromString(QStringLiteral("2027-01-09T07:00:00+08:00"), Qt::ISODate);
    draft.end = draft.start.addSecs(3600);
    return draft;
}

// Either coordinate can be left out, because the fields test needs an airport with only one of
// them.
AirportMapItem draftAirport(std::optional<double> latitude, std::optional<double> longitude) {
    AirportMapItem airport;
    airport.id = 9;
    airport.airportName = QStringLiteral("上海虹桥国际机场");
    airport.icaoCode = QStringLiteral("ZSSS");
    airport.iataCode = QString();
    airport.latitude = latitude;
    airport.longitude = longitude;
    return airport;
}

} // namespace

// Lets the test table store drafts in its columns and QFETCH read them back. The macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ActivityDraft)

class TestActivityListRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every table row, so a stored language choice can't leak
    // into the results.
    void init() { Preferences::shared().remove(QString::fromLatin1(kLanguageKey)); }

    void filter_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("empty keeps all in order") << QString() << QList<qint64>{1, 2, 3, 4, 5};
        QTest::newRow("letter case") << QStringLiteral("shanghai") << QList<qint64>{1};
        QTest::newRow("diacritics") << QStringLiteral("cafe") << QList<qint64>{2};
        QTest::newRow("diacritics in the place") << QStringLiteral("zurich") << QList<qint64>{3};
        // Item 3 has no title, so the search must also look at the title generated for it, which
        // contains its id.
        QTest::newRow("generated title") << QStringLiteral("#3") << QList<qint64>{3};
        QTest::newRow("place only") << QStringLiteral("pudong") << QList<qint64>{4};
        // A blank is searched for literally, not trimmed to an empty query. Item 4 drops out
        // because neither its title nor "Pudong-East" contains one.
        QTest::newRow("one blank") << QStringLiteral(" ") << QList<qint64>{1, 2, 3, 5};
        // No item has two blanks in a row, so nothing is kept; runs of blanks are not folded into
        // one.
        QTest::newRow("two blanks") << QStringLiteral("  ") << QList<qint64>{};
        // The letter is found in titles for some items and only in the place for others, such as
        // "Pudong-East", yet the result keeps list order and isn't grouped by field.
        QTest::newRow("several, order kept") << QStringLiteral("a") << QList<qint64>{1, 2, 3, 4, 5};
        QTest::newRow("none") << QStringLiteral("xyz") << QList<qint64>{};
    }
    void filter() {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, ids);
        QList<qint64> kept;
        for (const ActivityItem& item : filteredActivities(filterFixture(), query))
            kept.append(item.id);
        QCOMPARE(kept, ids);
    }

    void submitRule_data() {
        QTest::addColumn<ActivityDraft>("draft");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("enabled");
        const ActivityDraft base = onSiteDraft();
        QTest::newRow("on site") << base << false << true;
        QTest::newRow("busy") << base << true << false;
        // Whitespace alone, line breaks included, counts as no title; the same holds for the
        // description below.
        ActivityDraft blankTitle = base;
        blankTitle.title = QStringLiteral(" \n ");
        QTest::newRow("blank title") << blankTitle << false << false;
        ActivityDraft blankText = base;
        blankText.text = QStringLiteral("\t");
        QTest::newRow("blank description") << blankText << false << false;
        // The end must be strictly later than the start; equal times are refused.
        ActivityDraft equalTimes = base;
        equalTimes.end = equalTimes.start;
        QTest::newRow("ends as it starts") << equalTimes << false << false;
        // Starts from the draft with equal times and also loses its place. Either would refuse an
        // ordinary on-site activity, so acceptance shows that both checks are skipped for a group.
        ActivityDraft group = equalTimes;
        group.group = true;
        group.location.clear();
        QTest::newRow("group ignores times and place") << group << false << true;
        ActivityDraft online = base;
        online.online = true;
        online.location.clear();
        QTest::newRow("online without a place") << online << false << true;
        // Being online lifts only the need for a place. Here the end is 06:59 against a 07:00
        // start, and the draft is still refused.
        ActivityDraft onlineBackwards = online;
        onlineBackwards.end = onlineBackwards.start.addSecs(-60);
        QTest::newRow("online ending first") << onlineBackwards << false << false;
        ActivityDraft noPlace = base;
        noPlace.location.clear();
        QTest::newRow("on site without a place") << noPlace << false << false;
        // Unlike title and description, the place is only tested for being empty, so a single
        // blank passes.
        ActivityDraft blankPlace = base;
        blankPlace.location = QStringLiteral(" ");
        QTest::newRow("a blank counts as a place") << blankPlace << false << true;
    }
    void submitRule() {
        QFETCH(ActivityDraft, draft);
        QFETCH(bool, busy);
        QFETCH(bool, enabled);
        QCOMPARE(canSubmitActivity(draft, busy), enabled);
    }

    void fields_data() {
        QTest::addColumn<ActivityDraft>("draft");
        QTest::addColumn<QString>("expected"); // key=value lines in key order
        // Expected text follows key order, so airport_name goes in front of the shared lines and
        // icao_code after them. A new field must be placed by its name.
        const ActivityDraft base = onSiteDraft();
        const QString common =
            QStringLiteral("capacity=10\ndescription=说明\nend_time=2027-01-09 08:00:00\n");
        QTest::newRow("on site without an airport")
            << base
            << common + QStringLiteral("is_online=0\nis_photography_group=0\nlocation=虹桥\n"
                                       "start_time=2027-01-09 07:00:00\ntitle= 拍机 ");
        // Coordinates are written with seven decimals, padded with zeros: 31.2 becomes 31.2000000
        // and 121.3363 becomes 121.3363000.
        ActivityDraft withAirport = base;
        withAirport.airport = draftAirport(31.2, 121.3363);
        QTest::newRow("on site with an airport")
            << withAirport
            << QStringLiteral("airport_name=上海虹桥国际机场\n") + common +
                   QStringLiteral("icao_code=ZSSS\nis_online=0\nis_photography_group=0\nlatitude=31.2000000\n"
                                  "location=虹桥\nlongitude=121.3363000\nstart_time=2027-01-09 07:00:00\n"
                                  "title= 拍机 ");
        // Coordinates go out as a pair or not at all: with the longitude missing, the latitude is
        // dropped too, while the airport's name and code remain.
        ActivityDraft oneCoordinate = base;
        oneCoordinate.airport = draftAirport(31.2, std::nullopt);
        QTest::newRow("one coordinate missing")
            << oneCoordinate
            << QStringLiteral("airport_name=上海虹桥国际机场\n") + common +
                   QStringLiteral("icao_code=ZSSS\nis_online=0\nis_photography_group=0\nlocation=虹桥\n"
                                  "start_time=2027-01-09 07:00:00\ntitle= 拍机 ");
        // The draft still holds an airport and a typed place, but the online flag wins: no airport
        // fields are sent and the location becomes a fixed text.
        ActivityDraft online = withAirport;
        online.online = true;
        QTest::newRow("online drops the airport")
            << online
            << common + QStringLiteral("is_online=1\nis_photography_group=0\nlocation=线上\n"
                                       "start_time=2027-01-09 07:00:00\ntitle= 拍机 ");
        // Copied from the online draft, yet is_online is expected as 0: the group flag takes
        // precedence. Times, location and airport are left out entirely.
        ActivityDraft group = online;
        group.group = true;
        QTest::newRow("group") << group
                               << QStringLiteral("capacity=10\ndescription=说明\nis_online=0\n"
                                                 "is_photography_group=1\ntitle= 拍机 ");
        // An empty capacity removes the key instead of sending an empty value.
        ActivityDraft noCapacity = group;
        noCapacity.capacity.clear();
        QTest::newRow("empty capacity")
            << noCapacity
            << QStringLiteral("description=说明\nis_online=0\nis_photography_group=1\ntitle= 拍机 ");
        // Adding eight hours moves both dates on: 23:30 on the 8th becomes 07:30 on the 9th, and
        // 16:05 on the 9th becomes 00:05 on the 10th.
        ActivityDraft utc = base;
        utc.start = QDateTime::fromString(QStringLiteral("2027-01-08T23:30:00Z"), Qt::ISODate);
        utc.end = QDateTime::fromString(QStringLiteral("2027-01-09T16:05:00Z"), Qt::ISODate);
        QTest::newRow("UTC instants in Shanghai time")
            << utc
            << QStringLiteral("capacity=10\ndescription=说明\nend_time=2027-01-10 00:05:00\nis_online=0\n"
                              "is_photography_group=0\nlocation=虹桥\nstart_time=2027-01-09 07:30:00\n"
                              "title= 拍机 ");
    }
    void fields() {
        QFETCH(ActivityDraft, draft);
        QFETCH(QString, expected);
        const FormFields fields = activityCreateFields(draft);
        QStringList lines;
        // Joining all entries into one string checks values and key set together, so an extra or
        // missing field fails as surely as a wrong value.
        for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
            lines.append(it.key() + u'=' + it.value());
        QCOMPARE(lines.join(u'\n'), expected);
    }

    void coordinatesIgnoreACommaLocale() {
        // A default-constructed QLocale takes the current default, which is put back further down.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The C library's numbers too, where the machine has a comma locale.
        const std::string previousC = std::setlocale(LC_NUMERIC, nullptr);
        // If this locale isn't installed, setlocale changes nothing and only the Qt default is
        // tested. The old name was copied into a std::string first, since a later setlocale call
        // may overwrite the text its pointer refers to.
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        ActivityDraft draft = onSiteDraft();
        draft.airport = draftAirport(-33.9461, 151.1772);
        const FormFields fields = activityCreateFields(draft);
        // Both locales are restored before the comparisons, because a failing QCOMPARE returns at
        // once and would leave German number formats to the tests that follow.
        std::setlocale(LC_NUMERIC, previousC.c_str());
        QLocale::setDefault(previous);
        // A formatter that followed the locale would give "-33,9461000" here. The sign of a
        // southern latitude must survive as well.
        QCOMPARE(fields.value(QStringLiteral("latitude")), QStringLiteral("-33.9461000"));
        QCOMPARE(fields.value(QStringLiteral("longitude")), QStringLiteral("151.1772000"));
    }

    void shanghaiTimeFromAnyZone() {
        // The server's format has a blank between date and time and no offset, so the reader has
        // to take it as Shanghai time.
        QCOMPARE(shanghaiServerTime(shanghaiMoment("2027-03-01T12:00:00-05:00")),
                 QStringLiteral("2027-03-02 01:00:00"));
    }
};

SKYVANE_TEST_MAIN(TestActivityListRules)
#include "tst_activitylistrules.moc"
