/*
 * Checks the password rules with plain strings; no server, session or widget takes part. The
 * tables pin that length is counted in characters as a reader sees them, not in UTF-16 units or
 * bytes, and that a password passes from six such characters on if the confirmation matches. A
 * test function runs once for each row of the _data function that carries its name.
 */
#include "support/TestMain.h"

#include "account/MacPasswordRules.h"

using namespace skyvane;

class TestPasswordRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void characterCount_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("ascii") << QStringLiteral("abc123") << 6;
        QTest::newRow("han") << QStringLiteral("密码密码密码") << 6;
        QTest::newRow("spaces") << QStringLiteral("      ") << 6;
        // Each character here is a letter plus U+0301, so six UTF-16 units count as three.
        QTest::newRow("combining accents") << QStringLiteral("e\u0301e\u0301e\u0301") << 3;
        QTest::newRow("astral emoji") << QStringLiteral("😀😀") << 2;
        QTest::newRow("flag") << QStringLiteral("🇨🇳") << 1;
        // Three surrogate pairs and two joiners make eight UTF-16 units, yet one character.
        QTest::newRow("family sequence") << QStringLiteral("👨\u200D👩\u200D👧") << 1;
        QTest::newRow("skin tone") << QStringLiteral("👍🏽") << 1;
        QTest::newRow("crlf") << QStringLiteral("\r\n") << 1;
    }
    void characterCount() {
        QFETCH(QString, text);
        QFETCH(int, count);
        QCOMPARE(MacPasswordRules::characterCount(text), qsizetype(count));
    }

    void accepts_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("five") << QStringLiteral("12345") << QStringLiteral("12345") << false;
        QTest::newRow("six") << QStringLiteral("123456") << QStringLiteral("123456") << true;
        QTest::newRow("six han") << QStringLiteral("密码密码密码") << QStringLiteral("密码密码密码") << true;
        // A count of UTF-8 bytes would let this pass, at 3 bytes for each of the five characters.
        QTest::newRow("five han, 15 bytes")
            << QStringLiteral("密码密码密") << QStringLiteral("密码密码密") << false;
        // Spaces count like other characters and are not trimmed away first.
        QTest::newRow("six spaces") << QStringLiteral("      ") << QStringLiteral("      ") << true;
        // Ten UTF-16 units and five characters as seen.
        QTest::newRow("five accented") << QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301")
                                       << QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301") << false;
        QTest::newRow("five flags, 20 units")
            << QStringLiteral("🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳") << QStringLiteral("🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳") << false;
        QTest::newRow("six emoji") << QStringLiteral("😀😀😀😀😀😀") << QStringLiteral("😀😀😀😀😀😀") << true;
        QTest::newRow("different") << QStringLiteral("123456") << QStringLiteral("123457") << false;
        QTest::newRow("confirmation empty") << QStringLiteral("123456") << QString() << false;
        QTest::newRow("case differs") << QStringLiteral("abcdef") << QStringLiteral("ABCDEF") << false;
        // A plain QString comparison would refuse this row: é is one unit on the left and two on
        // the right. The match has to treat canonically equal texts as the same.
        QTest::newRow("same letter, two encodings") << QStringLiteral("café12")
                                                    << QStringLiteral("cafe\u0301"
                                                                      "12")
                                                    << true;
    }
    void accepts() {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(bool, accepted);
        QCOMPARE(MacPasswordRules::accepts(password, confirmation), accepted);
    }

    void failureText() {
        QCOMPARE(MacPasswordRules::failureText(), QStringLiteral("两次输入的密码不一致或密码不足6位"));
    }
};

SKYVANE_TEST_MAIN(TestPasswordRules)
#include "tst_passwordrules.moc"
