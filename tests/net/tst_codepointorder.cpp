#include "support/TestMain.h"

#include "net/CodePointOrder.h"

using namespace skyvane;

class TestCodePointOrder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sorts_data() {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("Chinese reasons")
            << QStringList{"逆光", "偏上", "过曝"} << QStringList{"偏上", "过曝", "逆光"};
        QTest::newRow("case is not folded") << QStringList{"b", "B", "a"} << QStringList{"B", "a", "b"};
        // U+1F600 is above U+FFFD although its first UTF-16 unit (0xD83D) is below it.
        QTest::newRow("beyond the basic plane")
            << QStringList{QString::fromUcs4(U"\U0001F600"), QStringLiteral("\uFFFD")}
            << QStringList{QStringLiteral("\uFFFD"), QString::fromUcs4(U"\U0001F600")};
        QTest::newRow("prefix first") << QStringList{"ab", "a", ""} << QStringList{"", "a", "ab"};
    }
    void sorts() {
        QFETCH(QStringList, input);
        QFETCH(QStringList, expected);
        sortByCodePoints(input);
        QCOMPARE(input, expected);
    }

    void comparesInNFC() {
        // "é" precomposed and as "e" + combining acute are the same text.
        const QString composed = QStringLiteral("\u00E9");
        const QString decomposed = QStringLiteral("e\u0301");
        QCOMPARE(compareCodePoints(composed, decomposed), 0);
        // In NFC "é" (U+00E9) sorts after "f"; its decomposed form would sort before.
        QVERIFY(codePointLess(QStringLiteral("f"), decomposed));
    }
};

SKYVANE_TEST_MAIN(TestCodePointOrder)
#include "tst_codepointorder.moc"
