/*
 * Checks that text is counted and cut by the characters a reader sees and not by QChars, so that a
 * cut does not part a letter from its accent or halve a flag. Each data row gives a text, its
 * length, a limit and the prefix expected at that limit.
 */
#include "support/TestMain.h"

#include "net/UserPerceivedText.h"

using namespace skyvane;

class TestUserPerceivedText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void countsAndCuts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QString>("prefix");
        const QString combining = QStringLiteral("e\u0301"); // é as e + accent
        const QString flag = QStringLiteral("\U0001F1E8\U0001F1F3");
        QTest::newRow("empty") << QString() << qsizetype(0) << qsizetype(3) << QString();
        QTest::newRow("ascii cut") << QStringLiteral("abcdef") << qsizetype(6) << qsizetype(4)
                                   << QStringLiteral("abcd");
        QTest::newRow("shorter than limit")
            << QStringLiteral("航空") << qsizetype(2) << qsizetype(100) << QStringLiteral("航空");
        // The text is five QChars long but counts as 3, and a limit of 1 keeps both QChars of the
        // first pair.
        QTest::newRow("combining mark stays whole")
            << (combining + combining + QStringLiteral("x")) << qsizetype(3) << qsizetype(1) << combining;
        // A flag takes two code points of two QChars each, so nine QChars count as 3 here.
        QTest::newRow("flag is one") << (flag + flag + QStringLiteral("a")) << qsizetype(3) << qsizetype(2)
                                     << (flag + flag);
        QTest::newRow("zero limit") << QStringLiteral("abc") << qsizetype(3) << qsizetype(0) << QString();
    }
    void countsAndCuts() {
        QFETCH(QString, text);
        QFETCH(qsizetype, length);
        QFETCH(qsizetype, limit);
        QFETCH(QString, prefix);
        QCOMPARE(userPerceivedLength(text), length);
        QCOMPARE(userPerceivedPrefix(text, limit), prefix);
    }
};

SKYVANE_TEST_MAIN(TestUserPerceivedText)
#include "tst_userperceivedtext.moc"
