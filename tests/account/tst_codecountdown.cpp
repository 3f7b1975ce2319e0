/*
 * Drives the wait between two verification codes with a hand-moved clock and checks remaining
 * seconds, waiting flag, label and timer against each other. The tests that install the clock
 * change `now` and read the countdown again, so a minute passes without sleeping. `now` belongs to
 * the test object and keeps its value from one test to the next, so each test measures from
 * wherever it stands. One test leaves the real clock in place to see the timer fire by itself.
 */
#include "support/TestMain.h"

#include "account/MacCodeCountdown.h"
#include "net/Preferences.h"

#include <QSignalSpy>

using namespace skyvane;

class TestCodeCountdown : public QObject {
    Q_OBJECT

    QDateTime now = QDateTime(QDate(2026, 10, 23), QTime(9, 0), Qt::UTC);

    // The lambda reads the member at each call, so moving `now` later also moves time for a
    // countdown that was set up earlier.
    void install(MacCodeCountdown& countdown) {
        countdown.setClock([this] { return now; });
    }

private Q_SLOTS:
    void freeBeforeFirstCode() {
        MacCodeCountdown countdown;
        install(countdown);
        QVERIFY(countdown.remaining() <= 0);
        QVERIFY(!countdown.waiting());
        QCOMPARE(countdown.label(), QStringLiteral("发送验证码"));
        QVERIFY(!countdown.timerActive());
    }

    void countsDownFromSixty_data() {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<qint64>("remaining");
        QTest::addColumn<QString>("label");
        QTest::newRow("at once") << qint64(0) << qint64(60) << QStringLiteral("重新发送(60s)");
        QTest::newRow("rounded up") << qint64(1) << qint64(60) << QStringLiteral("重新发送(60s)");
        QTest::newRow("one second") << qint64(1000) << qint64(59) << QStringLiteral("重新发送(59s)");
        // Part seconds round up: 0.001 s is left here and counts as 1, so the label never offers
        // "0s" while the wait still runs.
        QTest::newRow("last moment") << qint64(59'999) << qint64(1) << QStringLiteral("重新发送(1s)");
        QTest::newRow("sixty seconds") << qint64(60'000) << qint64(0) << QStringLiteral("发送验证码");
        // The remainder is not clamped: 60 - 3600 gives -3540, which is why free is tested as "not
        // above zero".
        QTest::newRow("long after") << qint64(3'600'000) << qint64(-3540) << QStringLiteral("发送验证码");
    }
    void countsDownFromSixty() {
        QFETCH(qint64, elapsedMs);
        QFETCH(qint64, remaining);
        QFETCH(QString, label);
        MacCodeCountdown countdown;
        install(countdown);
        const QDateTime start = now;
        countdown.restart();
        now = start.addMSecs(elapsedMs);
        countdown.tick();
        QCOMPARE(countdown.remaining(), remaining);
        QCOMPARE(countdown.waiting(), remaining > 0);
        QCOMPARE(countdown.label(), label);
        // The timer runs only while there is something to count.
        QCOMPARE(countdown.timerActive(), remaining > 0);
        now = start;
    }

    void ticksAnnounceChanges() {
        MacCodeCountdown countdown;
        install(countdown);
        QSignalSpy changed(&countdown, &MacCodeCountdown::changed);
        countdown.restart();
        // restart() announces itself once, so the tick below has to bring the count to exactly 2.
        QCOMPARE(changed.size(), 1);
        now = now.addSecs(30);
        countdown.tick();
        QCOMPARE(changed.size(), 2);
        QCOMPARE(countdown.label(), QStringLiteral("重新发送(30s)"));
        // A new code starts the wait over.
        countdown.restart();
        QCOMPARE(countdown.remaining(), qint64(60));
    }

    void timerTicksOnItsOwn() {
        // With the real clock the timer moves the label without anyone calling tick().
        MacCodeCountdown countdown;
        QSignalSpy changed(&countdown, &MacCodeCountdown::changed);
        countdown.restart();
        QCOMPARE(countdown.label(), QStringLiteral("重新发送(60s)"));
        // A loaded machine may tick late and skip a second, so any later second will do; the
        // label reads the clock, so the tick itself is what is waited for.
        QTRY_VERIFY(changed.size() >= 2);
        QVERIFY(countdown.remaining() < 60);
        QVERIFY(countdown.label() != QStringLiteral("重新发送(60s)"));
    }

    void labelFollowsLanguage() {
        MacCodeCountdown countdown;
        install(countdown);
        countdown.restart();
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        const QString waiting = countdown.label();
        // No tick() follows this jump: the label has to work out from the clock that the full 60
        // seconds are over.
        now = now.addSecs(60);
        const QString free = countdown.label();
        Preferences::shared().remove(QString::fromLatin1(kLanguageKey));
        QCOMPARE(waiting, QStringLiteral("Resend (60s)"));
        QCOMPARE(free, QStringLiteral("Send code"));
    }
};

SKYVANE_TEST_MAIN(TestCodeCountdown)
#include "tst_codecountdown.moc"
