/*
 * Pins down the fixed table of app shortcuts and the spoken phrases that lead to them. The table
 * is compared column by column, then each phrase is checked against the template it was built
 * from, and finally phrases are looked up through shortcutForPhrase. Order counts throughout:
 * shortcuts and phrases are addressed by index, so inserting or moving an entry means changing the
 * expected lists here too.
 */
#include "support/TestMain.h"

#include "intents/SVAppShortcuts.h"

using namespace skyvane;

class TestAppShortcuts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Splits the shortcuts into four parallel lists, where one index stands for one shortcut in
    // all of them. A failed comparison then names the column and the first index that differs.
    void table() {
        const QList<SVAppShortcut> shortcuts = SVAppShortcuts::appShortcuts();
        QStringList intents;
        QStringList titles;
        QStringList images;
        QList<qsizetype> counts;
        for (const SVAppShortcut& shortcut : shortcuts) {
            intents.append(shortcut.intent);
            titles.append(shortcut.shortTitle);
            images.append(shortcut.systemImage);
            counts.append(shortcut.phrases.size());
        }
        QCOMPARE(intents, (QStringList{"SVOpenUploadIntent", "SVSearchPhotosIntent",
                                       "SVReadUploadQuotaIntent", "SVReadResetCardsIntent",
                                       "SVReadAchievementsIntent", "SVReadDailyPhotographerIntent",
                                       "SVReadAirportIntent", "SVReadNearbyAirportsIntent",
                                       "SVReadCampaignRankIntent", "SVReadReviewProgressIntent"}));
        QCOMPARE(titles, (QStringList{"上传照片", "搜索照片", "上传额度", "重置卡", "我的成就", "每日摄影师",
                                      "查询机场", "附近机场", "活动排名", "审核进度"}));
        QCOMPARE(images, (QStringList{"plus", "magnifyingglass", "photo.badge.plus", "arrow.counterclockwise",
                                      "medal", "person.crop.square", "airplane.circle", "location",
                                      "list.number", "clock"}));
        // These counts add up to the 76 phrases expected in the next test, so a new phrase changes
        // both numbers.
        QCOMPARE(counts, (QList<qsizetype>{7, 5, 10, 9, 10, 5, 5, 5, 15, 5}));
        QCOMPARE(QString::fromLatin1(SVAppShortcuts::kTileColor), QStringLiteral("blue"));
    }

    // Walks templates and finished phrases side by side. The sizes are compared first because the
    // inner loop uses one index for both lists.
    void everyPhraseNamesTheApplicationOnce() {
        const QString token = QString::fromLatin1(SVAppShortcuts::kApplicationNameToken);
        QSet<QString> seen;
        int total = 0;
        const QList<SVAppShortcut> shortcuts = SVAppShortcuts::appShortcuts();
        for (qsizetype i = 0; i < shortcuts.size(); ++i) {
            const QStringList templates = SVAppShortcuts::phraseTemplates(i);
            QCOMPARE(templates.size(), shortcuts.at(i).phrases.size());
            for (qsizetype n = 0; n < templates.size(); ++n) {
                QCOMPARE(templates.at(n).count(token), 1);
                // If a template contains "${" at all, the first one has to be the start of the
                // application name token, so no other placeholder can come before it.
                QVERIFY(!templates.at(n).contains(QStringLiteral("${"), Qt::CaseSensitive) ||
                        templates.at(n).indexOf(QStringLiteral("${")) == templates.at(n).indexOf(token));
                // The finished phrase has the name where the template had the token: one "Skyvane"
                // and no token left over.
                QCOMPARE(shortcuts.at(i).phrases.at(n).count(QStringLiteral("Skyvane")), 1);
                QVERIFY(!shortcuts.at(i).phrases.at(n).contains(token));
                // The set spans all shortcuts, not just the current one. A phrase listed under two
                // of them would leave the lookup with two possible answers.
                QVERIFY2(!seen.contains(shortcuts.at(i).phrases.at(n)), "a phrase runs one shortcut only");
                seen.insert(shortcuts.at(i).phrases.at(n));
                ++total;
            }
        }
        QCOMPARE(total, 76);
        // Samples with the name at the end and at the start, which also fix the order of the
        // phrases inside a shortcut.
        QCOMPARE(shortcuts.at(0).phrases.at(5), QStringLiteral("上传照片到Skyvane"));
        QCOMPARE(shortcuts.at(0).phrases.at(4), QStringLiteral("Skyvane上传照片"));
    }

    // Rows with an empty intent are phrases that must find nothing. Lookup is by exact text: a
    // lower-case name, a trailing blank or the unfilled template is enough to miss.
    void phrasesFindTheirShortcut_data() {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("intent");
        QTest::newRow("airport") << "在Skyvane查询机场"
                                 << "SVReadAirportIntent";
        QTest::newRow("nearby") << "Skyvane离我最近的机场"
                                << "SVReadNearbyAirportsIntent";
        QTest::newRow("campaign, last") << "Skyvane活动排行榜"
                                        << "SVReadCampaignRankIntent";
        QTest::newRow("other case") << "在skyvane查询机场"
                                    << "";
        QTest::newRow("with a blank") << "在Skyvane查询机场 "
                                      << "";
        QTest::newRow("template itself") << "在${applicationName}查询机场"
                                         << "";
    }
    void phrasesFindTheirShortcut() {
        QFETCH(QString, phrase);
        QFETCH(QString, intent);
        const auto shortcut = SVAppShortcuts::shortcutForPhrase(phrase);
        // A missing shortcut is turned into an empty string, so found and not found rows share one
        // comparison.
        QCOMPARE(shortcut ? shortcut->intent : QString(), intent);
    }
};

SKYVANE_TEST_MAIN(TestAppShortcuts)
#include "tst_appshortcuts.moc"
