/*
 * Checks the profile row that shows an approved photo count, a pass rate and a join date. The
 * tests build SVProfileHeaderMetrics from optional inputs and compare the text it holds, or ask
 * its static font functions for sizes. A value that is absent or cannot be used has to come out as
 * a dash, while zero is shown as a real figure. The language preference and the default locale are
 * shared by the whole process, so tests that change them must not leave them changed.
 */
#include "support/TestMain.h"

#include "community/SVProfileHeaderMetrics.h"
#include "net/Preferences.h"

#include <QFontDatabase>
#include <QFontMetricsF>

using namespace skyvane;

namespace {

// Optional arguments allow statistics that have arrived but lack a figure, which is a different
// input from no statistics at all.
std::optional<UserProfileStats> metricStats(std::optional<qint64> approved, std::optional<double> rate) {
    UserProfileStats stats;
    stats.approvedCount = approved;
    stats.passRate = rate;
    return stats;
}

const QString kDash = QString(QChar(0x2014));

} // namespace

Q_DECLARE_METATYPE(std::optional<UserProfileStats>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestProfileHeaderMetrics : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each test function and each data row, so a language set by one test
    // does not reach the next.
    void cleanup() { Preferences::shared().remove(QString::fromLatin1(kLanguageKey)); }

    void valuesOfTheRow_data() {
        QTest::addColumn<std::optional<UserProfileStats>>("stats");
        QTest::addColumn<std::optional<QString>>("joinedAt");
        QTest::addColumn<QStringList>("values");
        const std::optional<UserProfileStats> none;
        QTest::newRow("nothing loaded")
            << none << std::optional<QString>() << QStringList{kDash, kDash, kDash};
        // The date is shown without waiting for the statistics, and only its first ten characters
        // matter here: the time is dropped and dashes become dots.
        QTest::newRow("join date before the statistics")
            << none << std::optional<QString>(QStringLiteral("2024-03-05 10:20:00"))
            << QStringList{kDash, kDash, QStringLiteral("2024.03.05")};
        // Zero must not be taken for missing. The date has no time part here, so exactly ten
        // characters are enough.
        QTest::newRow("zeros") << metricStats(0, 0.0) << std::optional<QString>(QStringLiteral("2024-03-05"))
                               << QStringList{QStringLiteral("0"), QStringLiteral("0.0%"),
                                              QStringLiteral("2024.03.05")};
        // The count is written without group separators, and the missing date leaves the other two
        // values alone.
        QTest::newRow("hundred per cent")
            << metricStats(1234567, 100.0) << std::optional<QString>()
            << QStringList{QStringLiteral("1234567"), QStringLiteral("100.0%"), kDash};
        // The rate is already a percentage: 86.46 is rounded to one decimal as 86.5, not
        // multiplied by 100.
        QTest::newRow("rate rounded, not scaled")
            << metricStats(12, 86.46) << std::optional<QString>()
            << QStringList{QStringLiteral("12"), QStringLiteral("86.5%"), kDash};
        QTest::newRow("stats without members")
            << metricStats(std::nullopt, std::nullopt) << std::optional<QString>()
            << QStringList{kDash, kDash, kDash};
        QTest::newRow("impossible month and day")
            << none << std::optional<QString>(QStringLiteral("2024-13-40 00:00:00"))
            << QStringList{kDash, kDash, kDash};
        // 2023 is not a leap year, so the date is refused instead of moving on to 1 March.
        QTest::newRow("no roll-over of 29 February")
            << none << std::optional<QString>(QStringLiteral("2023-02-29"))
            << QStringList{kDash, kDash, kDash};
        QTest::newRow("leap day") << none << std::optional<QString>(QStringLiteral("2024-02-29T08:00:00Z"))
                                  << QStringList{kDash, kDash, QStringLiteral("2024.02.29")};
        QTest::newRow("slashes") << none << std::optional<QString>(QStringLiteral("2024/03/05 10:20"))
                                 << QStringList{kDash, kDash, kDash};
        QTest::newRow("nine characters") << none << std::optional<QString>(QStringLiteral("2024-03-5"))
                                         << QStringList{kDash, kDash, kDash};
        // The first ten characters are "2024-3-5 1", so a length check alone would let this one
        // through.
        QTest::newRow("short field padded by the time")
            << none << std::optional<QString>(QStringLiteral("2024-3-5 10:20"))
            << QStringList{kDash, kDash, kDash};
        // Ten characters with dashes in the right places, but a lenient number parser would read
        // "+024" as 24. Each year position has to be a digit.
        QTest::newRow("signed year") << none << std::optional<QString>(QStringLiteral("+024-03-05"))
                                     << QStringList{kDash, kDash, kDash};
        QTest::newRow("empty") << none << std::optional<QString>(QString())
                               << QStringList{kDash, kDash, kDash};
        QTest::newRow("markup stays text") << none << std::optional<QString>(QStringLiteral("<b>2024</b>"))
                                           << QStringList{kDash, kDash, kDash};
    }

    void valuesOfTheRow() {
        QFETCH(std::optional<UserProfileStats>, stats);
        QFETCH(std::optional<QString>, joinedAt);
        QFETCH(QStringList, values);
        SVProfileHeaderMetrics row(stats, joinedAt, Qt::black);
        QCOMPARE(row.values(), values);
    }

    void rateIsNotLocalised() {
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        // German writes a decimal comma, so formatting through the default locale would give
        // "66,7%" and fail the comparison.
        QLocale::setDefault(QLocale(QLocale::German));
        SVProfileHeaderMetrics row(metricStats(3, 66.66), std::nullopt, Qt::white);
        QCOMPARE(row.value(1), QStringLiteral("66.7%"));
        QLocale::setDefault(QLocale::c());
    }

    void labelsFollowTheLanguage() {
        SVProfileHeaderMetrics row(std::nullopt, std::nullopt, Qt::black);
        QCOMPARE(row.label(0), QStringLiteral("通过照片数"));
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        // The row already exists when the preference changes, so it learns of it through this
        // event. sendEvent delivers it before returning, and the label can be read at once.
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(&row, &change);
        QVERIFY(row.label(0) != QStringLiteral("通过照片数"));
        QVERIFY(!row.label(2).isEmpty());
    }

    void valueDigitsShareOneWidth() {
        const QFontMetricsF metrics(SVProfileHeaderMetrics::valueFont());
        const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
        for (char digit = '1'; digit <= '9'; ++digit)
            QCOMPARE(metrics.horizontalAdvance(QLatin1Char(digit)), zero);
        QCOMPARE(SVProfileHeaderMetrics::valueFont().pixelSize(), 14);
    }

    void longValuesShrinkBeforeTheyAreCut_data() {
        QTest::addColumn<qreal>("widthShare"); // of the text's natural width
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("fits") << 1.0 << 14;
        QTest::newRow("a little short") << 0.86 << 12;
        QTest::newRow("at the floor") << 0.7 << 10;
        QTest::newRow("past the floor, then cut") << 0.4 << 10;
    }

    void longValuesShrinkBeforeTheyAreCut() {
        QFETCH(qreal, widthShare);
        QFETCH(int, pixelSize);
        const QFont natural = SVProfileHeaderMetrics::valueFont();
        const QString text = QStringLiteral("123456789012");
        // The width is a share of the measured text, so the test does not depend on which font is
        // installed. For 0.86 the size is 14 * 0.86 = 12.04, giving 12; for 0.4 it would be 5.6,
        // but the font stays at the floor of 10.
        const qreal width = QFontMetricsF(natural).horizontalAdvance(text) * widthShare;
        QCOMPARE(SVProfileHeaderMetrics::shrunkFont(natural, text, width).pixelSize(), pixelSize);
    }
};

SKYVANE_TEST_MAIN(TestProfileHeaderMetrics)
#include "tst_profileheadermetrics.moc"
