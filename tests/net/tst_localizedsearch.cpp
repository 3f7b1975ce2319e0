/*
 * Runs a table of texts and queries through two search functions to check that matching ignores
 * case, diacritics and character width. Each row goes through localizedStandardContains and
 * through foldedContains on text folded beforehand, so both must give the same expected answer.
 */
#include "support/TestMain.h"

#include "net/LocalizedSearch.h"

using namespace skyvane;

class TestLocalizedSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void contains_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("expected");
        QTest::newRow("case") << "Shanghai Pudong ZSPD"
                              << "zspd" << true;
        QTest::newRow("diacritic in the text") << "Café Zürich"
                                               << "cafe zurich" << true;
        QTest::newRow("diacritic in the query") << "Cafe"
                                                << "CAFÉ" << true;
        QTest::newRow("decomposed text")
            << QStringLiteral("Cafe\u0301") << QStringLiteral("caf\u00E9") << true;
        QTest::newRow("Chinese") << "浦东国际机场"
                                 << "国际" << true;
        QTest::newRow("Chinese and ASCII")
            << QStringLiteral("首都 ZBAA 进近") << QStringLiteral("zbaa 进") << true;
        // The voiced mark counts like an accent: が decomposes to か plus a combining mark, so か
        // finds it.
        QTest::newRow("kana voiced mark") << QStringLiteral("がっこう") << QStringLiteral("か") << true;
        QTest::newRow("fullwidth letters") << QStringLiteral("ＡＢＣ") << QStringLiteral("ａｂｃ") << true;
        QTest::newRow("beyond the basic plane")
            << QString::fromUcs4(U"a\U0001F600b") << QString::fromUcs4(U"\U0001F600B") << true;
        QTest::newRow("absent") << "虹桥"
                                << "浦东" << false;
        // Differs from QString::contains, which finds an empty string in any text.
        QTest::newRow("empty query") << "anything"
                                     << "" << false;
        // A query with no base character matches nothing, just like an empty one.
        QTest::newRow("only a combining mark") << "e" << QStringLiteral("\u0301") << false;
        QTest::newRow("longer than the text") << "ab"
                                              << "abc" << false;
    }
    void contains() {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(bool, expected);
        QCOMPARE(localizedStandardContains(text, query), expected);
        // Only the text is folded here; the query goes in raw, so foldedContains must fold it
        // itself for "CAFÉ" to match.
        QCOMPARE(foldedContains(foldedForSearch(text), query), expected);
    }
};

SKYVANE_TEST_MAIN(TestLocalizedSearch)

#include "tst_localizedsearch.moc"
