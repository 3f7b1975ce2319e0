#include "support/TestMain.h"

#include "AppTestSession.h"
#include "AppTestWindows.h"
#include "account/MacSettings.h"
#include "app/AppViewFactory.h"
#include "app/MacMainWindow.h"
#include "app/MacSessionGate.h"
#include "campaign/SVNovemberCampaignGate.h"
#include "campaign/SVNovemberCampaignPreview.h"
#include "campaign/SVNovemberCampaignTerms.h"
#include "ui/MacGlass.h"

#include <QAction>
#include <QCheckBox>
#include <QPointer>

using namespace skyvane;
using namespace skyvane::test;

namespace {

SVNovemberCampaignGate* campaignGateOf(SceneWindow* window) {
    return window->findChild<SVNovemberCampaignGate*>();
}

} // namespace

// The campaign gate as the windows hold it, on a profile that has never seen the campaign.
class TestCampaignGateWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        prepareSession();
        installAppViewFactory();
    }

    void cleanup() {
        closeAllWindows();
        signOut();
    }

    // The main window and the settings window both wait behind the campaign, build nothing of
    // their content meanwhile, and open together once the terms are accepted in one of them.
    void windowsOpenTogether() {
        signIn(member(2, QStringLiteral("user")));
        SceneWindow* main = registry().open(QString::fromLatin1(scene::kMain));
        SceneWindow* settings = registry().open(QString::fromLatin1(scene::kSettings));
        QVERIFY(main && settings);
        QCOMPARE(main->gate()->state(), MacSessionGate::State::Open);
        QVERIFY(!main->gate()->content());
        QVERIFY(!main->content());
        QVERIFY(!main->findChild<MacMainWindow*>());
        QVERIFY(!settings->findChild<MacSettings*>());
        QVERIFY(!settings->content());
        QVERIFY(!main->findChild<QAction*>(QStringLiteral("searchCommand"))->isEnabled());

        SVNovemberCampaignGate* gate = campaignGateOf(main);
        QVERIFY(gate);
        QCOMPARE(gate->userID(), std::optional<qint64>(2));
        auto* preview = qobject_cast<SVNovemberCampaignPreview*>(gate->current());
        QVERIFY(preview);
        for (int i = 0; i < preview->count(); ++i)
            preview->forwardButton()->click();
        QCOMPARE(campaignGateOf(settings)->step(), SVNovemberCampaignStep::Terms);

        auto* terms = qobject_cast<SVNovemberCampaignTerms*>(campaignGateOf(settings)->current());
        QVERIFY(terms);
        terms->agreeBox()->click();
        terms->acceptButton()->click();
        QVERIFY(qobject_cast<MacMainWindow*>(main->content()));
        QCOMPARE(main->gate()->content(), main->content());
        QVERIFY(qobject_cast<MacSettings*>(settings->content()));
        // The menu commands that act on the main window's content follow it.
        QVERIFY(main->findChild<QAction*>(QStringLiteral("searchCommand"))->isEnabled());

        // Signing in as another member keeps the acceptance: it belongs to the desktop account.
        const QPointer<QWidget> content = main->content();
        signIn(member(3, QStringLiteral("user")));
        QCOMPARE(campaignGateOf(main)->step(), SVNovemberCampaignStep::Content);
        QCOMPARE(campaignGateOf(main)->userID(), std::optional<qint64>(3));
        QCOMPARE(main->content(), content.data());
    }
};

SKYVANE_TEST_MAIN(TestCampaignGateWindows)
#include "tst_campaigngatewindows.moc"
