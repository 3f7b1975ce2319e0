#include "support/TestMain.h"

#include "net/Preferences.h"
#include "support/FontAdvances.h"
#include "ui/InterfaceFont.h"
#include "ui/MonospacedFont.h"

#include <QFontDatabase>
#include <QFontInfo>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The three fixtures of tests/data/fonts (see make-test-fonts.py there).
const QString kProportionalFamily = QStringLiteral("Skyvane Test Proportional");
const QString kColumnsFamily = QStringLiteral("Skyvane Test Columns");
const QString kMonoFamily = QStringLiteral("Skyvane Test Mono");

QFont fixtureFont(const QString& family, QFont::Weight weight = QFont::Normal) {
    QFont font(family);
    font.setPointSizeF(13);
    font.setWeight(weight);
    return font;
}

} // namespace

class TestMonospacedFont : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        for (const char* file :
             {"SkyvaneTestProportional.ttf", "SkyvaneTestColumns.ttf", "SkyvaneTestMono.ttf"}) {
            const QString path = QStringLiteral(SKYVANE_TEST_DATA_DIR "/fonts/") + QString::fromLatin1(file);
            QVERIFY2(QFontDatabase::addApplicationFont(path) >= 0, qPrintable(path));
        }
        // The fixture of the fault: its Latin text lines up, yet Qt calls it proportional.
        QVERIFY(!QFontDatabase::isFixedPitch(kColumnsFamily));
        QVERIFY(!QFontInfo(fixtureFont(kColumnsFamily)).fixedPitch());
        QVERIFY(unequalAdvance(fixtureFont(kColumnsFamily)).isEmpty());
        QVERIFY(!unequalAdvance(fixtureFont(kProportionalFamily)).isEmpty());
    }

    void sharesOneAdvanceMeasures_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("sample");
        QTest::addColumn<bool>("shared");
        QTest::newRow("proportional, text") << kProportionalFamily << kMonospacedSample.toString() << false;
        QTest::newRow("proportional, one width of digits") << kProportionalFamily << "234567" << true;
        QTest::newRow("proportional, all digits") << kProportionalFamily << "0123456789" << false;
        QTest::newRow("called proportional by Qt") << kColumnsFamily << kMonospacedSample.toString() << true;
        QTest::newRow("monospaced") << kMonoFamily << kMonospacedSample.toString() << true;
    }
    void sharesOneAdvanceMeasures() {
        QFETCH(QString, family);
        QFETCH(QString, sample);
        QFETCH(bool, shared);
        QCOMPARE(sharesOneAdvance(fixtureFont(family), sample), shared);
    }

    // A font that lines up stays, whatever Qt says of its pitch; a proportional one is replaced by
    // a family that lines up, at the same size and weight.
    void monospacedFromKeepsOnlyWhatLinesUp_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("kept");
        QTest::newRow("proportional") << kProportionalFamily << false;
        QTest::newRow("called proportional by Qt") << kColumnsFamily << true;
        QTest::newRow("monospaced") << kMonoFamily << true;
    }
    void monospacedFromKeepsOnlyWhatLinesUp() {
        QFETCH(QString, family);
        QFETCH(bool, kept);
        for (const QFont::Weight weight : {QFont::Normal, QFont::DemiBold}) {
            const QFont candidate = fixtureFont(family, weight);
            const QFont chosen = monospacedFrom(candidate);
            QCOMPARE(QFontInfo(chosen).family() == family, kept);
            QVERIFY2(unequalAdvance(chosen).isEmpty(), qPrintable(unequalAdvance(chosen)));
            QCOMPARE(chosen.pointSizeF(), candidate.pointSizeF());
            QCOMPARE(chosen.weight(), weight);
        }
    }

    // The desktop's fixed font, whichever family fontconfig gives, lines up at the size asked.
    void monospacedFontTakesSizeAndWeight_data() {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<qreal>("pointSize");
        QTest::newRow("points") << -1 << 15.5;
        QTest::newRow("pixels") << 14 << -1.0;
    }
    void monospacedFontTakesSizeAndWeight() {
        QFETCH(int, pixelSize);
        QFETCH(qreal, pointSize);
        QFont like = fixtureFont(kProportionalFamily, QFont::DemiBold);
        if (pixelSize > 0)
            like.setPixelSize(pixelSize);
        else
            like.setPointSizeF(pointSize);
        const QFont chosen = monospacedFont(like);
        QVERIFY2(unequalAdvance(chosen).isEmpty(), qPrintable(unequalAdvance(chosen)));
        QCOMPARE(chosen.pixelSize(), pixelSize);
        QCOMPARE(chosen.pointSizeF(), pointSize);
        QCOMPARE(chosen.weight(), QFont::DemiBold);
    }

    // A monospaced font has no Chinese of its own: the "天" of "2 天" must come from the interface
    // language's CJK face, as with the application font, not from whichever face fontconfig picks
    // per glyph. Checked on the family list, so that it holds whatever fonts are installed.
    void monospacedFontFollowsTheLanguagesCJKFace_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("Simplified Chinese") << QStringLiteral("zh-Hans");
        QTest::newRow("Traditional Chinese") << QStringLiteral("zh-Hant");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("back to Simplified Chinese") << QStringLiteral("zh-Hans");
    }
    void monospacedFontFollowsTheLanguagesCJKFace() {
        QFETCH(QString, language);
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), language);
        const QFont chosen = monospacedFont(fixtureFont(kProportionalFamily));
        Preferences::shared().remove(QString::fromLatin1(kLanguageKey));
        const QStringList families = chosen.families();
        QVERIFY(!families.isEmpty());
        QVERIFY2(!cjkFontFamilies(language).contains(families.constFirst()), qPrintable(families.join(u',')));
        QCOMPARE(families.mid(1), cjkFontFamilies(language));
        QVERIFY2(unequalAdvance(chosen).isEmpty(), qPrintable(unequalAdvance(chosen)));
    }
};

SKYVANE_TEST_MAIN(TestMonospacedFont)
#include "tst_monospacedfont.moc"
