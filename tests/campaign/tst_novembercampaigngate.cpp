/*
 * Checks how stored campaign progress decides which step a user sees, how the replay and the
 * acceptance write that progress, and how the gate widget follows it. The tests meet in one shared
 * store: they write keys to Preferences, then compare the pure decision with what a gate built on
 * the same keys shows. Later tests change the store while gates are alive and expect them to move.
 * As the store and the clock are process-wide, each test must start from cleared keys and leave no
 * clock behind.
 */
#include "support/TestMain.h"

#include "campaign/SVNovemberCampaignGate.h"
#include "campaign/SVNovemberCampaignPreview.h"
#include "campaign/SVNovemberCampaignTerms.h"
#include "net/Clock.h"
#include "net/Preferences.h"
#include "ui/MacGlass.h"

#include <QCheckBox>
#include <QPointer>
#include <QSignalSpy>

#include <memory>

using namespace skyvane;

namespace {

QString gateKey(const char* key) {
    return QString::fromLatin1(key);
}

// Removes the four campaign keys and nothing else, so a test begins as on a fresh installation.
// Other preferences stay, such as the appearance that contentExistsOnlyWhileShown() writes.
void clearCampaignProgress() {
    Preferences& defaults = Preferences::shared();
    for (const char* key : {kNovemberCampaignPreviewSeenKey, kNovemberCampaignAcceptedRevisionKey,
                            kNovemberCampaignAcceptedAtKey, kNovemberCampaignReplayKey})
        defaults.remove(gateKey(key));
}

// A false flag or an empty text writes nothing, so the key stays absent instead of holding an
// empty value. This gives the intended state only when the keys were cleared before, which init()
// does. The acceptance time is left out because the decision does not take it.
void storeCampaignProgress(bool previewSeen, const QString& revision, const QString& marker) {
    Preferences& defaults = Preferences::shared();
    if (previewSeen)
        defaults.setValue(gateKey(kNovemberCampaignPreviewSeenKey), true);
    if (!revision.isEmpty())
        defaults.setValue(gateKey(kNovemberCampaignAcceptedRevisionKey), revision);
    if (!marker.isEmpty())
        defaults.setValue(gateKey(kNovemberCampaignReplayKey), marker);
}

// "~" is nobody signed in.
std::optional<qint64> gateMember(const QString& text) {
    // toLongLong() gives 0 for text that is not a number, so a mistyped row would run as member 0
    // and not as signed out.
    return text == u"~" ? std::nullopt : std::optional<qint64>(text.toLongLong());
}

// A content builder that counts its calls.
struct CountingContent {
    // The count is shared, not copied: the lambda holds the same integer, so calls made through
    // the gate's builder show up here.
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    SVNovemberCampaignGate::ContentBuilder builder() const {
        return [calls = calls] {
            ++*calls;
            // Built without a parent and never deleted by the tests. contentExistsOnlyWhileShown()
            // expects it to be gone once the gate has left the content step.
            auto* content = new QWidget();
            content->setObjectName(QStringLiteral("wrappedContent"));
            return content;
        };
    }
};

// Carries out pending deleteLater() calls now. Naming the event type matters, since a test
// function that does not return to the event loop would otherwise still see the old widgets.
void flushGateDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestNovemberCampaignGate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no row of
    // decision() sees the keys of the row before.
    void init() { clearCampaignProgress(); }
    void cleanup() {
        // cleanup() also runs after a failed check has left the test early, so the manual clock
        // does not reach the next test.
        Clock::setShared(nullptr);
        clearCampaignProgress();
        flushGateDeletes();
    }

    // First match wins: the replay for member 1 until the marker is stored, then the current
    // revision lets anyone in, then the preview until seen, then the terms.
    void decision_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<bool>("previewSeen");
        QTest::addColumn<QString>("revision");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<int>("step");
        const QString current = QStringLiteral("20261101.v2");
        const QString older = QStringLiteral("20261001.v1");
        const QString marker = QStringLiteral("20261030.leaderboard.v1");
        using S = SVNovemberCampaignStep;
        // Traced: nobody is signed in, so no replay; the empty revision is not the current one;
        // the preview is unseen, so the step is Preview.
        QTest::newRow("signed out, fresh") << "~" << false << ""
                                           << "" << int(S::Preview);
        QTest::newRow("signed out, preview seen") << "~" << true << ""
                                                  << "" << int(S::Terms);
        QTest::newRow("signed out, accepted") << "~" << true << current << "" << int(S::Content);
        QTest::newRow("member 2, fresh") << "2" << false << ""
                                         << "" << int(S::Preview);
        QTest::newRow("member 2, accepted, no marker") << "2" << true << current << "" << int(S::Content);
        QTest::newRow("older revision, preview seen") << "2" << true << older << "" << int(S::Terms);
        QTest::newRow("older revision, preview unseen") << "2" << false << older << "" << int(S::Preview);
        // The revision is looked at before the preview flag, so a current acceptance is enough
        // without it.
        QTest::newRow("accepted without the preview flag")
            << "2" << false << current << "" << int(S::Content);
        QTest::newRow("member 1, accepted, no marker") << "1" << true << current << "" << int(S::Replaying);
        QTest::newRow("member 1, fresh, no marker") << "1" << false << ""
                                                    << "" << int(S::Replaying);
        // The marker is compared by value. A stored "old" counts as little as none, and the replay
        // is still due.
        QTest::newRow("member 1, another marker") << "1" << true << current << "old" << int(S::Replaying);
        QTest::newRow("member 1, marked, accepted") << "1" << true << current << marker << int(S::Content);
        QTest::newRow("member 1, marked, fresh") << "1" << false << "" << marker << int(S::Preview);
        QTest::newRow("member 1, marked, preview seen") << "1" << true << "" << marker << int(S::Terms);
        // Member 0 is a value, unlike "~", and must be treated like an ordinary member.
        QTest::newRow("member 0 is not member 1") << "0" << false << ""
                                                  << "" << int(S::Preview);
    }
    void decision() {
        QFETCH(QString, member);
        QFETCH(bool, previewSeen);
        QFETCH(QString, revision);
        QFETCH(QString, marker);
        QFETCH(int, step);
        // Has to come before the gate is built, because the gate's step is compared right after
        // construction.
        storeCampaignProgress(previewSeen, revision, marker);
        QCOMPARE(int(decideNovemberCampaignStep(gateMember(member), previewSeen, revision, marker)), step);
        // The gate reads the same from the stored preferences; unshown, it starts no replay.
        CountingContent content;
        SVNovemberCampaignGate gate(gateMember(member), content.builder());
        QCOMPARE(int(gate.step()), step);
        // The content is built during construction when it is the first step, and not at all for
        // the other steps.
        QCOMPARE(*content.calls, step == int(SVNovemberCampaignStep::Content) ? 1 : 0);
        QCOMPARE(gate.content() != nullptr, step == int(SVNovemberCampaignStep::Content));
    }

    // The replay wipes the three keys in order, then marks; once, and for member 1 only.
    void replayWritesOnceForMemberOne() {
        storeCampaignProgress(true, QStringLiteral("20261101.v2"), QString());
        Preferences& defaults = Preferences::shared();
        // Gives the third key a value too, so its absence below is the work of the replay.
        defaults.setValue(gateKey(kNovemberCampaignAcceptedAtKey), 1.7e9);
        // Created after the setup writes, so it records only what the replay does.
        QSignalSpy writes(&defaults, &Preferences::changed);

        QVERIFY(!replayNovemberCampaignIfNeeded(std::nullopt, defaults));
        QVERIFY(!replayNovemberCampaignIfNeeded(2, defaults));
        QCOMPARE(writes.size(), 0);

        QVERIFY(replayNovemberCampaignIfNeeded(1, defaults));
        QStringList order;
        // The first argument of each changed signal is the key. With the marker written last, a
        // replay cut short before that point is still due next time.
        for (const QList<QVariant>& write : writes)
            order << write.at(0).toString();
        QCOMPARE(order,
                 QStringList({gateKey(kNovemberCampaignPreviewSeenKey),
                              gateKey(kNovemberCampaignAcceptedRevisionKey),
                              gateKey(kNovemberCampaignAcceptedAtKey), gateKey(kNovemberCampaignReplayKey)}));
        QVERIFY(!defaults.contains(gateKey(kNovemberCampaignPreviewSeenKey)));
        QVERIFY(!defaults.contains(gateKey(kNovemberCampaignAcceptedRevisionKey)));
        QVERIFY(!defaults.contains(gateKey(kNovemberCampaignAcceptedAtKey)));
        QCOMPARE(defaults.text(gateKey(kNovemberCampaignReplayKey)),
                 QStringLiteral("20261030.leaderboard.v1"));

        writes.clear();
        // The marker from the first run now matches, so the same call returns false and touches
        // nothing.
        QVERIFY(!replayNovemberCampaignIfNeeded(1, defaults));
        QCOMPARE(writes.size(), 0);
    }

    // Nothing is accepted before the preview was seen; then the time goes first, in seconds since
    // 1970 from the injected clock, and the revision last.
    void acceptanceNeedsThePreviewAndStoresTheTime() {
        auto clock = std::make_shared<ManualClock>(QDateTime::fromMSecsSinceEpoch(1'793'500'000'250));
        Clock::setShared(clock);
        Preferences& defaults = Preferences::shared();
        QSignalSpy writes(&defaults, &Preferences::changed);

        // Without the stored preview flag the call returns without a write, so neither the time
        // nor the revision appears.
        acceptNovemberCampaignTerms();
        QCOMPARE(writes.size(), 0);
        QVERIFY(!defaults.contains(gateKey(kNovemberCampaignAcceptedRevisionKey)));

        markNovemberCampaignPreviewSeen();
        QVERIFY(defaults.value(gateKey(kNovemberCampaignPreviewSeenKey)).toBool());
        writes.clear();
        acceptNovemberCampaignTerms();
        QCOMPARE(writes.size(), 2);
        // The decision depends on the revision alone, so writing it last means the time is already
        // stored when a gate opens.
        QCOMPARE(writes.at(0).at(0).toString(), gateKey(kNovemberCampaignAcceptedAtKey));
        QCOMPARE(writes.at(1).at(0).toString(), gateKey(kNovemberCampaignAcceptedRevisionKey));
        const QVariant at = defaults.value(gateKey(kNovemberCampaignAcceptedAtKey));
        QCOMPARE(at.typeId(), QMetaType::Double);
        // 1'793'500'000'250 ms divided by 1000 is 1'793'500'000.25 s. QCOMPARE allows doubles to
        // differ by about one part in 10^12, here under 0.002, so losing the quarter second would
        // fail.
        QCOMPARE(at.toDouble(), 1'793'500'000.25);
        QCOMPARE(defaults.text(gateKey(kNovemberCampaignAcceptedRevisionKey)), QStringLiteral("20261101.v2"));
    }

    // Two gates on screen: every step taken in one moves the other, down to the content.
    void gatesOnScreenMoveTogether() {
        CountingContent first;
        CountingContent second;
        // One gate has a member and the other nobody, yet both follow the same stored progress.
        // Neither is member 1, so no replay interferes.
        SVNovemberCampaignGate one(2, first.builder());
        SVNovemberCampaignGate other(std::nullopt, second.builder());
        one.resize(700, 700);
        other.resize(700, 700);
        one.show();
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&one));
        QCOMPARE(one.step(), SVNovemberCampaignStep::Preview);
        QCOMPARE(other.step(), SVNovemberCampaignStep::Preview);

        auto* preview = qobject_cast<SVNovemberCampaignPreview*>(one.current());
        QVERIFY(preview);
        // Three clicks go from the first page to the fourth, and the fourth click completes the
        // preview. The page pointer is not used afterwards, since the gate has then moved on to
        // the terms.
        for (int i = 0; i < 4; ++i)
            preview->forwardButton()->click();
        QCOMPARE(one.step(), SVNovemberCampaignStep::Terms);
        QCOMPARE(other.step(), SVNovemberCampaignStep::Terms);

        // The terms are taken from the other gate, so this step travels in the opposite direction.
        auto* terms = qobject_cast<SVNovemberCampaignTerms*>(other.current());
        QVERIFY(terms);
        // The box comes first: the accept button is disabled until it is ticked.
        terms->agreeBox()->click();
        terms->acceptButton()->click();
        QCOMPARE(one.step(), SVNovemberCampaignStep::Content);
        QCOMPARE(other.step(), SVNovemberCampaignStep::Content);
        // Accepting makes two writes, the time and the revision, but each gate builds its content
        // once.
        QCOMPARE(*first.calls, 1);
        QCOMPARE(*second.calls, 1);
        QCOMPARE(one.content()->objectName(), QStringLiteral("wrappedContent"));
    }

    // Member 1 on an installation that had accepted: the indicator runs the replay from the event
    // loop, the gate goes back through the preview and the terms, and the content exists only at
    // the end. When the acceptance is withdrawn again the content goes.
    void contentExistsOnlyWhileShown() {
        storeCampaignProgress(true, QStringLiteral("20261101.v2"), QString());
        CountingContent content;
        SVNovemberCampaignGate gate(1, content.builder());
        QCOMPARE(gate.step(), SVNovemberCampaignStep::Replaying);
        // Built, not shown: the replay waits for the indicator to appear.
        QTest::qWait(20);
        QCOMPARE(gate.step(), SVNovemberCampaignStep::Replaying);
        gate.resize(700, 700);
        gate.show();
        // The replay runs from the event loop, so the step has to be waited for. It wipes the
        // accepted revision and the preview flag, which leads to Preview.
        QTRY_COMPARE(gate.step(), SVNovemberCampaignStep::Preview);
        QCOMPARE(*content.calls, 0);
        QVERIFY(!gate.content());

        markNovemberCampaignPreviewSeen();
        // Compared without waiting: the gate follows a preference write before the call returns.
        QCOMPARE(gate.step(), SVNovemberCampaignStep::Terms);
        QCOMPARE(*content.calls, 0);
        acceptNovemberCampaignTerms();
        QCOMPARE(gate.step(), SVNovemberCampaignStep::Content);
        QCOMPARE(*content.calls, 1);
        // A QPointer turns null when its widget is destroyed, which lets the test see the deletion
        // later without touching freed memory.
        const QPointer<QWidget> shown = gate.content();
        QVERIFY(shown);

        // Other writes leave the content as it is.
        Preferences::shared().setValue(QStringLiteral("sv.mac.appearance"), QStringLiteral("dark"));
        // Stores a flag that is already set. The step stays Content, so the same widget must
        // remain and the builder must not run again.
        markNovemberCampaignPreviewSeen();
        QCOMPARE(gate.content(), shown.data());
        QCOMPARE(*content.calls, 1);

        // The replay is the only way back: its marker gone, member 1 signs in again.
        gate.setUserID(2);
        // Removing the marker does not move member 2, because the replay concerns member 1 only.
        Preferences::shared().remove(gateKey(kNovemberCampaignReplayKey));
        QCOMPARE(gate.step(), SVNovemberCampaignStep::Content);
        // Changing the member makes the gate decide again, and with the marker gone the replay
        // comes before the accepted revision.
        gate.setUserID(1);
        QCOMPARE(gate.step(), SVNovemberCampaignStep::Replaying);
        flushGateDeletes();
        QVERIFY(!shown);
        QTRY_COMPARE(gate.step(), SVNovemberCampaignStep::Preview);
        QCOMPARE(*content.calls, 1);
    }

    // Escape never lets anyone past the preview or the terms.
    void escapeDoesNotPass() {
        CountingContent content;
        SVNovemberCampaignGate gate(std::nullopt, content.builder());
        gate.resize(700, 700);
        gate.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gate));
        // The key goes to the focused widget inside the page if there is one, as a real key press
        // would, and otherwise to the gate itself.
        QTest::keyClick(gate.current()->focusWidget() ? gate.current()->focusWidget() : &gate,
                        Qt::Key_Escape);
        QCOMPARE(gate.step(), SVNovemberCampaignStep::Preview);
        markNovemberCampaignPreviewSeen();
        QTest::keyClick(&gate, Qt::Key_Escape);
        QCOMPARE(gate.step(), SVNovemberCampaignStep::Terms);
        QCOMPARE(*content.calls, 0);
    }
};

SKYVANE_TEST_MAIN(TestNovemberCampaignGate)
#include "tst_novembercampaigngate.moc"
