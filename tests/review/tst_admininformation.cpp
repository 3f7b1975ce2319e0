/*
 * Builds small photo and activity values in memory and checks the labels, texts and search results
 * the staff panels derive from them. Photo facts are checked as plain label and value rows,
 * activity texts through free functions, and the last two tests build real widgets and read their
 * labels. Expected texts depend on the interface language, which Preferences holds for the whole
 * process, so that key is removed around each run and a test needing another language sets it
 * before the text is made. A slot ending in _data fills the table that Qt Test feeds, row by row,
 * to the slot of the same name.
 */
#include "support/TestMain.h"

#include "model/PhotoDetail.h"
#include "net/Localization.h"
#include "review/AdminRejectReason.h"
#include "review/MacAdminActivityInformationView.h"
#include "review/MacAdminInformationField.h"
#include "review/MacAdminInformationView.h"
#include "support/WindowHookRecorder.h"

#include "net/Preferences.h"
#include <QLabel>
#include <QPushButton>

using namespace skyvane;
using skyvane::test::WindowHookRecorder;

namespace {

using InfoRows = QList<MacAdminInformationField>;

// The first row with the label wins, so a duplicate label would go unnoticed here. An absent row
// gives "<missing>", which differs from the "—" of a row that is present without a value, and a
// failed comparison shows which of the two happened.
QString infoValue(const InfoRows& rows, const QString& label) {
    for (const MacAdminInformationField& row : rows)
        if (row.label == label)
            return row.value;
    return QStringLiteral("<missing>");
}

// Fills in the id and nothing else, so a text in a test comes either from a field that test set or
// from a fallback.
AdminActivityItem infoActivity(qint64 id) {
    AdminActivityItem activity;
    activity.id = id;
    return activity;
}

} // namespace

// The rows and texts of the staff panels: the reason catalogue, a photo's facts with their
// fallbacks, an activity's texts and search, and the row view.
class TestAdminInformation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each data row too. With the key gone the tests expect Simplified
    // Chinese, as in "活动 #42".
    void init() { Preferences::shared().remove(QStringLiteral("sv.mac.language")); }
    // A failed QCOMPARE returns from the test at once and skips its own remove() call; this one
    // still runs, so the next test does not inherit the language.
    void cleanup() { Preferences::shared().remove(QStringLiteral("sv.mac.language")); }

    void catalogueIsFixed() {
        const auto& categories = AdminRejectReason::categories();
        QStringList ids;
        QList<qsizetype> sizes;
        for (const auto& category : categories) {
            ids << category.id;
            sizes << category.reasons.size();
        }
        // The order counts as much as the ids: the checks below pick categories by position, with
        // 3 being "info" and 2 being "crop".
        QCOMPARE(ids, (QStringList{"not_recommended", "quality", "crop", "info"}));
        QCOMPARE(sizes, (QList<qsizetype>{3, 19, 5, 3}));
        QCOMPARE(categories.at(3).reasons, (QStringList{QStringLiteral("无效hot"), QStringLiteral("信息错误"),
                                                        QStringLiteral("exif内容错误")}));
        QCOMPARE(categories.at(0).reasons.at(2), QStringLiteral("严重违法条约"));
        // Equality and hash see every reason, in order.
        AdminRejectReason::Category swapped = categories.at(2);
        // The copy keeps its id and the same five reasons, so the order of the first two is the
        // sole difference that the comparison can find.
        swapped.reasons.swapItemsAt(0, 1);
        QVERIFY(swapped != categories.at(2));
        // Unequal values may share a hash in general; this check pins the result for these two
        // lists and is no rule for other pairs.
        QVERIFY(qHash(swapped) != qHash(categories.at(2)));
        // Equal values must hash alike, or a hashed container could fail to find a category it
        // holds.
        QCOMPARE(qHash(AdminRejectReason::Category(categories.at(2))), qHash(categories.at(2)));
    }

    void photoFieldsFallBack_data() {
        QTest::addColumn<PhotoDetail>("detail");
        QTest::addColumn<AdminPhotoItem>("entry");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");

        // Carries only an id, so what a row shows for it comes from the queue entry or is the
        // dash.
        PhotoDetail plain;
        plain.id = 42;
        AdminPhotoItem entry;
        entry.id = 42;
        entry.username = QStringLiteral("queue_user");
        entry.status = QStringLiteral("pending");
        // Unreadable on purpose: the upload time row must then show the text unchanged instead of
        // a dash.
        entry.createdAt = QStringLiteral("not a date");

        PhotoDetail blankUser = plain;
        // Two spaces count as blank, so the photographer comes from the entry and reads
        // "queue_user".
        blankUser.username = QStringLiteral("  ");
        QTest::newRow("blank detail user → entry") << blankUser << entry << "摄影师"
                                                   << "queue_user";
        AdminPhotoItem noUser = entry;
        // With the entry's name unset as well, both sources are used up and the dash is left.
        noUser.username.reset();
        QTest::newRow("no user anywhere") << blankUser << noUser << "摄影师"
                                          << "—";
        PhotoDetail named = plain;
        // Spaces matter only when deciding whether a value is blank. A value that passes that
        // check is shown untrimmed.
        named.username = QStringLiteral(" spaced ");
        QTest::newRow("value kept with spaces") << named << entry << "摄影师"
                                                << " spaced ";
        QTest::newRow("blank title") << plain << entry << "标题"
                                     << "—";
        QTest::newRow("id") << plain << entry << "照片编号"
                            << "42";
        // The detail has no status here, so the entry's "pending" is used and shown as "待审核".
        QTest::newRow("status from entry") << plain << entry << "状态"
                                           << "待审核";
        PhotoDetail featured = plain;
        // The detail's status goes before the entry's "pending", and "featured" reads the same as
        // an approved photo.
        featured.status = QStringLiteral("featured");
        QTest::newRow("featured") << featured << entry << "状态"
                                  << "已通过";
        PhotoDetail odd = plain;
        // A status without a known text is shown raw, so a new server value stays readable in the
        // panel.
        odd.status = QStringLiteral("archived");
        QTest::newRow("unknown status as is") << odd << entry << "状态"
                                              << "archived";
        QTest::newRow("unreadable date from entry") << plain << entry << "上传时间"
                                                    << "not a date";
        QTest::newRow("no review time") << plain << entry << "审核时间"
                                        << "—";
        PhotoDetail counted = plain;
        // Zero is a real count and must not be taken for a missing one: views 0 shows "0", while
        // the downloads, never set, show "—".
        counted.viewsCount = 0;
        counted.likesCount = 12;
        QTest::newRow("count zero") << counted << entry << "浏览"
                                    << "0";
        QTest::newRow("count") << counted << entry << "点赞"
                               << "12";
        QTest::newRow("count missing") << counted << entry << "下载"
                                       << "—";
    }
    void photoFieldsFallBack() {
        QFETCH(PhotoDetail, detail);
        QFETCH(AdminPhotoItem, entry);
        QFETCH(QString, label);
        QFETCH(QString, expected);
        const InfoRows rows = MacAdminInformationField::photoFields(detail, entry);
        // The number of rows stays at 17 for each of these inputs, because a fact without a value
        // keeps its row and shows a dash.
        QCOMPARE(rows.size(), 17);
        QCOMPARE(infoValue(rows, label), expected);
    }

    // Photo types and the aircraft status go through the lookup: a raw server value or a display
    // name reads in the interface language, each of several joined types on its own.
    void photoTypesInTheInterfaceLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("types");
        QTest::addColumn<QString>("expected");
        QTest::newRow("raw value, Simplified") << "zh-Hans"
                                               << "normal"
                                               << "普通涂装";
        QTest::newRow("raw value, English") << "en"
                                            << "military"
                                            << "Military aircraft";
        QTest::newRow("raw value, Traditional") << "zh-Hant"
                                                << "wreck"
                                                << "停產/殘骸";
        QTest::newRow("display name, Simplified") << "zh-Hans"
                                                  << "普通涂装"
                                                  << "普通涂装";
        QTest::newRow("display name, English") << "en"
                                               << "机场设施"
                                               << "Airport facilities";
        // The input is joined by the full-width "；". English output joins the translated names
        // with "; ", while the Traditional row below keeps the full-width sign.
        QTest::newRow("two names, English") << "en"
                                            << "普通涂装；军用飞机"
                                            << "Standard livery; Military aircraft";
        QTest::newRow("two names, Traditional") << "zh-Hant"
                                                << "普通涂装；风格图"
                                                << "普通塗裝；風格圖";
        QTest::newRow("unknown stays") << "en"
                                       << "airshow"
                                       << "airshow";
    }
    void photoTypesInTheInterfaceLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, types);
        QFETCH(QString, expected);
        // Must come before photoFields(), which returns finished strings; a later change of
        // language would not reach them.
        Preferences::shared().setValue(QStringLiteral("sv.mac.language"), language);
        PhotoDetail detail;
        detail.photoTypesDisplay = types;
        // The row is found by its Chinese label even when the language is English: photoFields()
        // translates the value here and leaves the label as a key, which the row view translates
        // later.
        QCOMPARE(infoValue(MacAdminInformationField::photoFields(detail, AdminPhotoItem{}), "照片类型"),
                 expected);
    }

    void photoFieldsOrderAndDates() {
        PhotoDetail detail;
        detail.id = 7;
        detail.createdAt = QStringLiteral("2026-11-03 08:15:00");
        detail.reviewedAt = QStringLiteral("2026-11-04 09:30:00");
        AdminPhotoItem entry;
        // Differs from the detail's date, so taking the wrong source would show up as 2020 in the
        // upload time below.
        entry.createdAt = QStringLiteral("2020-01-01 00:00:00");
        const InfoRows rows = MacAdminInformationField::photoFields(detail, entry);
        QStringList labels;
        for (const auto& row : rows)
            labels << row.label;
        // The panel shows facts in list order, so a moved row fails here even if its value is
        // right.
        QCOMPARE(labels, (QStringList{"标题", "摄影师", "照片编号", "状态", "注册号", "航空公司", "机型",
                                      "拍摄机场", "飞机状态", "照片类型", "上传时间", "审核时间", "审核员",
                                      "浏览", "点赞", "分享", "下载"}));
        // The detail's time wins, in medium date and short time.
        QCOMPARE(infoValue(rows, "上传时间"), QStringLiteral("2026年11月3日 08:15"));
        QCOMPARE(infoValue(rows, "审核时间"), QStringLiteral("2026年11月4日 09:30"));
    }

    void activityTexts() {
        AdminActivityItem spaced = infoActivity(1);
        // A title of three spaces is blank, so the description stands in for it, again with its
        // own spaces kept.
        spaced.title = QStringLiteral("   ");
        spaced.description = QStringLiteral("  夜拍 ");
        QCOMPARE(displayTitle(spaced), QStringLiteral("  夜拍 "));
        QCOMPARE(displayDescription(spaced), QStringLiteral("  夜拍 "));

        // With no title or description the title is made from the id, giving "活动 #42"; the other
        // texts have nothing to fall back on and become dashes.
        const AdminActivityItem bare = infoActivity(42);
        QCOMPARE(displayTitle(bare), QStringLiteral("活动 #42"));
        QCOMPARE(displayDescription(bare), QStringLiteral("—"));
        QCOMPARE(displayCreator(bare), QStringLiteral("—"));
        QCOMPARE(displayPlace(bare), QStringLiteral("—"));
        // The same activity is asked again after the switch, which shows that the numbered title
        // is put together at each call and not stored.
        Preferences::shared().setValue(QStringLiteral("sv.mac.language"), QStringLiteral("en"));
        QCOMPARE(displayTitle(bare), QStringLiteral("Activity #42"));
        Preferences::shared().remove(QStringLiteral("sv.mac.language"));

        AdminActivityItem placed = infoActivity(2);
        placed.username = QStringLiteral("member");
        // A blank creator name is passed over for the plain user name, "member".
        placed.creatorUsername = QStringLiteral(" ");
        placed.airportName = QStringLiteral("浦东机场");
        QCOMPARE(displayCreator(placed), QStringLiteral("member"));
        QCOMPARE(displayPlace(placed), QStringLiteral("浦东机场"));
        // The sources of the place are added from weakest to strongest: the airport name is used
        // alone, a location replaces it, and the online mark replaces both. Setting them in
        // another order would hide the weaker steps.
        placed.location = QStringLiteral("观景台");
        QCOMPARE(displayPlace(placed), QStringLiteral("观景台"));
        placed.isOnline = true;
        QCOMPARE(displayPlace(placed), QStringLiteral("线上"));
    }

    void activitySearch_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("blank keeps all") << QStringLiteral("   ") << QList<qint64>{1, 2, 3};
        QTest::newRow("title, case folded") << QStringLiteral("SPOTTING") << QList<qint64>{1};
        QTest::newRow("creator only") << QStringLiteral("alice") << QList<qint64>{2};
        // Spaces around the search text are dropped, and what remains may match part of a place:
        // "虹桥" is found in "虹桥机场".
        QTest::newRow("place") << QStringLiteral(" 虹桥 ") << QList<qint64>{3};
        // No field of activity 2 holds this word. It is the place text shown for an online
        // activity, so the search must look at the displayed place and not just at stored fields.
        QTest::newRow("online place") << QStringLiteral("线上") << QList<qint64>{2};
        QTest::newRow("nothing") << QStringLiteral("zzz") << QList<qint64>{};
    }
    void activitySearch() {
        QFETCH(QString, search);
        QFETCH(QList<qint64>, ids);
        // Each search word fits one of the three activities through a different field, so a field
        // left out of the search makes one data row fail.
        AdminActivityItem a = infoActivity(1);
        a.title = QStringLiteral("Spotting day");
        AdminActivityItem b = infoActivity(2);
        b.title = QStringLiteral("讲座");
        b.creatorUsername = QStringLiteral("Alice");
        b.isOnline = true;
        AdminActivityItem c = infoActivity(3);
        c.title = QStringLiteral("拍机");
        c.airportName = QStringLiteral("虹桥机场");
        QList<qint64> found;
        for (const AdminActivityItem& item : filterAdminActivities({a, b, c}, search))
            found << item.id;
        QCOMPARE(found, ids);
    }

    void activityPanelRows_data() {
        QTest::addColumn<std::optional<bool>>("online");
        QTest::addColumn<std::optional<qint64>>("participants");
        QTest::addColumn<QStringList>("rows");
        // Shared by both cases: start and end time are never set and show dashes, the creation
        // time is set below.
        const QStringList tail{"开始时间=—", "结束时间=—", "创建时间=2026年11月3日 08:15"};
        // The activity has an airport name and an ICAO code in both cases, but the online mark
        // removes those two rows and changes the meeting place. That leaves 4 + 3 + 2 = 9 rows
        // against 11 in the case below.
        QTest::newRow("online") << std::optional<bool>(true) << std::optional<qint64>(0)
                                << (QStringList{"状态=待审核", "创建者=alice", "活动类型=摄影群",
                                                "集合地点=线上"} +
                                    tail + QStringList{"参加人数=0", "活动介绍=—"});
        // An unset mark is treated as not online, so the airport serves as the meeting place and
        // also keeps a row of its own. An unset participant count gives a dash, unlike the 0
        // above.
        QTest::newRow("mark missing") << std::optional<bool>() << std::optional<qint64>()
                                      << (QStringList{"状态=待审核", "创建者=alice", "活动类型=摄影群",
                                                      "集合地点=浦东机场", "机场名称=浦东机场", "ICAO=ZSPD"} +
                                          tail + QStringList{"参加人数=—", "活动介绍=—"});
    }
    void activityPanelRows() {
        QFETCH(std::optional<bool>, online);
        QFETCH(std::optional<qint64>, participants);
        QFETCH(QStringList, rows);
        AdminActivityItem activity = infoActivity(5);
        activity.status = QStringLiteral("pending");
        activity.creatorUsername = QStringLiteral("alice");
        activity.isPhotographyGroup = true;
        activity.isOnline = online;
        activity.airportName = QStringLiteral("浦东机场");
        activity.icaoCode = QStringLiteral("ZSPD");
        activity.createdAt = QStringLiteral("2026-11-03 08:15:00");
        activity.participantCount = participants;
        // Has to exist before the button is clicked, as it records the window request that the
        // last check reads.
        WindowHookRecorder windows;
        MacAdminActivityInformationView panel(activity);
        QStringList shown;
        // Reads the field handed to each row view, not its label widget, so the comparison uses
        // the untranslated keys.
        for (MacAdminInformationView* row : panel.rows())
            shown << row->field().label + u'=' + row->field().value;
        QCOMPARE(shown, rows);
        QCOMPARE(panel.titleLabel()->text(), QStringLiteral("活动 #5"));
        QVERIFY(!panel.cover());
        panel.openButton()->click();
        QCOMPARE(windows.opened(), QStringList{"activity:5"});
    }

    void informationViewTranslatesOnlyTheLabel() {
        Preferences::shared().setValue(QStringLiteral("sv.mac.language"), QStringLiteral("en"));
        // Label and value hold the same text, so the English result shows that the label alone is
        // looked up: "Title" beside an unchanged "标题".
        MacAdminInformationView known({QStringLiteral("标题"), QStringLiteral("标题")});
        QCOMPARE(known.labelView()->text(), QStringLiteral("Title"));
        QCOMPARE(known.valueView()->text(), QStringLiteral("标题"));
        // Staff can select and copy a value with the mouse, while the label takes no text
        // interaction.
        QVERIFY(known.valueView()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(known.labelView()->textInteractionFlags(), Qt::NoTextInteraction);
        // A key without a translation is displayed as it is, so the row never loses its label.
        MacAdminInformationView unknown({QStringLiteral("没有译文的键"), QStringLiteral("x")});
        QCOMPARE(unknown.labelView()->text(), QStringLiteral("没有译文的键"));

        // Six copies of a 31 character text make 186 characters, far too many for one line at the
        // width of 200 set below.
        const QString longValue = QStringLiteral("RF 100-500mm F4.5-7.1 L IS USM ").repeated(6);
        MacAdminInformationView wrapping({QStringLiteral("镜头"), longValue});
        wrapping.resize(200, 400);
        wrapping.show();
        // Label heights are settled by the layout when the window is shown, so they are measured
        // after this wait.
        QVERIFY(QTest::qWaitForWindowExposed(&wrapping));
        QVERIFY(wrapping.valueView()->wordWrap());
        QCOMPARE(wrapping.valueView()->text(), longValue);
        QVERIFY(wrapping.valueView()->height() > 3 * wrapping.valueView()->fontMetrics().height());
    }
};

// The test class is declared in a .cpp, so the moc output for its Q_OBJECT has to be included at
// the end, after the class.
SKYVANE_TEST_MAIN(TestAdminInformation)
#include "tst_admininformation.moc"
