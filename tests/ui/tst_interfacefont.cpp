/*
 * Checks the two steps from an interface language to a font. cjkFontFamilies gives an ordered list
 * of faces, which can be tested as plain data; applyInterfaceFont then puts the first installed
 * one behind the desktop's own family. What is installed differs between machines, so the second
 * test works out its expected families from QFontDatabase.
 */
#include "support/TestMain.h"

#include "ui/InterfaceFont.h"
#include "ui/TextStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>

using namespace skyvane;

class TestInterfaceFont : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theLanguageChoosesTheCJKFace_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("first");
        QTest::newRow("Simplified Chinese")
            << QStringLiteral("zh-Hans") << QStringLiteral("Noto Sans CJK SC");
        QTest::newRow("Traditional Chinese")
            << QStringLiteral("zh-Hant") << QStringLiteral("Noto Sans CJK TC");
        QTest::newRow("Hong Kong") << QStringLiteral("zh-HK") << QStringLiteral("Noto Sans CJK HK");
        QTest::newRow("Japanese") << QStringLiteral("ja") << QStringLiteral("Noto Sans CJK JP");
        // A tag with a region still finds its language's face.
        QTest::newRow("Korean") << QStringLiteral("ko-KR") << QStringLiteral("Noto Sans CJK KR");
        QTest::newRow("English reads members' Chinese")
            << QStringLiteral("en") << QStringLiteral("Noto Sans CJK SC");
    }

    void theLanguageChoosesTheCJKFace() {
        QFETCH(QString, language);
        QFETCH(QString, first);
        const QStringList families = cjkFontFamilies(language);
        QCOMPARE(families.constFirst(), first);
        // A set drops duplicates, so equal sizes mean that no family is listed twice, even where
        // the fallback is also the first choice.
        QCOMPARE(families.size(), QSet<QString>(families.begin(), families.end()).size());
        // Every language can still fall back on a Chinese face.
        QVERIFY(families.contains(QStringLiteral("Noto Sans CJK SC")));
    }

    // The application's font, and a styled label's with it, follow a live change of language.
    void theApplicationFontFollowsTheLanguage() {
        // Read before the loop changes the font: each round must start from the desktop's family,
        // not from what the round before it left.
        const QString desktop = QApplication::font().family();
        QLabel label(QStringLiteral("回复"));
        applyTextStyle(&label, TextStyle::Headline);
        for (const QString& language :
             {QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"), QStringLiteral("en")}) {
            applyInterfaceFont(language);
            QString installed;
            // The list's order decides. For zh-Hant on a machine whose only listed face is the SC
            // one, the result is the desktop's family followed by SC.
            for (const QString& family : cjkFontFamilies(language)) {
                if (QFontDatabase::hasFamily(family)) {
                    installed = family;
                    break;
                }
            }
            // Without the CJK fonts the desktop's font stays as it is.
            const QStringList expected =
                installed.isEmpty() ? QStringList() : QStringList{desktop, installed};
            QCOMPARE(QApplication::font().families(), expected);
            // Widgets hear of the new application font from the event loop.
            QTRY_COMPARE(label.font().families(), expected);
            // The new families must not cost the label the weight that its Headline style gave it.
            QCOMPARE(label.font().weight(), QFont::DemiBold);
        }
    }
};

SKYVANE_TEST_MAIN(TestInterfaceFont)
#include "tst_interfacefont.moc"
