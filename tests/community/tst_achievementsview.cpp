/*
 * Drives the achievements page, its tiles and its detail sheet against scripted HTTP replies and
 * checks what they show. Replies are built as JSON text by two small helpers, set on one fake
 * server shared by the tests, and then followed from decoding through the page's items to the
 * tiles built from them. Tiles and sheets are also built directly from a hand-filled achievement
 * where no request is needed. Loading and tile building finish later than the call that starts
 * them, so most checks poll. The last test leaves the fake server for a sample server and has to
 * point the API base back.
 */
#include "support/TestMain.h"

#include "CommunityTestSupport.h"
#include "SampleServer.h"
#include "community/MacAchievementsView.h"
#include "community/SVAchievementIcon.h"
#include "model/JsonRead.h"
#include "net/APIClient.h"
#include "net/Localization.h"
#include "net/MemoryCredentialBackend.h"
#include "net/Preferences.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "support/ServerDownViews.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <algorithm>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Replies are set under this path, so it has to match the path the page asks for.
const QString kAchievementsPath = QStringLiteral("api/achievements.php");

// Builds one item of the reply, with a title made from the id, so `a` becomes `T-a`. `extra` is
// pasted straight after the `unlocked` value and must therefore begin with its own comma. Nothing
// is escaped, so ids must be plain text without quotes.
QByteArray achievementJSON(const QByteArray& id, bool unlocked, qint64 current, qint64 target,
                           const QByteArray& extra = {}) {
    return R"({"id":")" + id + R"(","title":"T-)" + id + R"(","requirement":"R","current":)" +
           QByteArray::number(current) + R"(,"target":)" + QByteArray::number(target) + R"(,"unlocked":)" +
           (unlocked ? "true" : "false") + extra + "}";
}

// Wraps ready-made items in a reply. An empty list joins to nothing and gives `"items":[]`, which
// is a valid reply with no achievements. `userID` is the member the reply claims to be about,
// which a test may set apart from the one the page asked for.
QByteArray achievementsReplyJSON(qint64 userID, const QList<QByteArray>& items, bool success = true) {
    return R"({"success":)" + QByteArray(success ? "true" : "false") + R"(,"user_id":)" +
           QByteArray::number(userID) + R"(,"items":[)" + items.join(',') + "]}";
}

// An empty language removes the stored key instead of storing an empty string, so the code under
// test meets a preference that was not set at all.
void setAchievementsLanguage(const QString& language) {
    if (language.isEmpty())
        Preferences::shared().remove(QString::fromLatin1(kLanguageKey));
    else
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), language);
}

// Searches the whole widget tree, so it finds the tiles built so far, not one per item. The result
// follows child order, which is what lets a test compare it with the order of the reply.
QList<MacAchievementTile*> achievementTiles(const MacAchievementsView& view) {
    return view.findChildren<MacAchievementTile*>(QStringLiteral("achievementTile"));
}

// With SKYVANE_SHOT set to `name`, the test stops here for SKYVANE_SHOT_HOLD_MS so a screenshot
// of the real window can be taken under Xvfb.
void holdAchievementsForShot(const char* name) {
    // With the hold variable unset or not a number the wait is 0 ms and the test goes on.
    if (qEnvironmentVariable("SKYVANE_SHOT") == QLatin1String(name))
        QTest::qWait(qEnvironmentVariableIntValue("SKYVANE_SHOT_HOLD_MS"));
}

} // namespace

// The test object owns the one fake server; each test sets the replies it needs before it builds a
// page.
class TestAchievementsView : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    // Credentials go to memory before anyone signs in, so the tests do not depend on a credential
    // store of the desktop. The server is parented to the test object and is deleted with it.
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
    }

    // The API base is set before each test because the sample server test moves it. Clearing the
    // requests lets a test count from zero, and member 7 matches the `user_id` of the replies that
    // should be accepted.
    void init() {
        server->useAsApiBase();
        server->clearRequests();
        signInMember(7);
    }

    // Qt Test runs this after a failed test too, so the last language row, English, does not carry
    // over into the tests that compare Chinese text.
    void cleanup() { setAchievementsLanguage({}); }

    // The rows start from a body that decodes and spoil one member at a time, so a failing row
    // points at that member. Bodies with a wrong type or a gap in a required item member are
    // written out in full, because the helper can only produce well-typed ones.
    void decodesStrictly_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        const QByteArray good = achievementJSON("welcome", true, 1, 1);
        QTest::newRow("plain") << achievementsReplyJSON(7, {good}) << true;
        QTest::newRow("empty list") << achievementsReplyJSON(7, {}) << true;
        // Null counts as absent for the two optional members, so a locked item may carry both as
        // null.
        QTest::newRow("optional members null")
            << achievementsReplyJSON(
                   7, {achievementJSON("a", false, 1, 2, R"(,"unlocked_at":null,"rarity_percent":null)")})
            << true;
        QTest::newRow("optional members set")
            << achievementsReplyJSON(
                   7, {achievementJSON("a", true, 1, 2, R"(,"unlocked_at":"x","rarity_percent":3)")})
            << true;
        // Being optional does not loosen the type: a quoted number makes the whole reply fail, not
        // just this member.
        QTest::newRow("rarity as text")
            << achievementsReplyJSON(7, {achievementJSON("a", true, 1, 2, R"(,"rarity_percent":"3")")})
            << false;
        QTest::newRow("unlocked_at as number")
            << achievementsReplyJSON(7, {achievementJSON("a", true, 1, 2, R"(,"unlocked_at":5)")}) << false;
        // 1.5 must not be cut down to 1. One bad item is enough to reject the reply.
        QTest::newRow("current fractional")
            << QByteArray(R"({"success":true,"user_id":7,"items":[{"id":"a","title":"t","requirement":"r",)"
                          R"("current":1.5,"target":2,"unlocked":false}]})")
            << false;
        QTest::newRow("target as text")
            << QByteArray(R"({"success":true,"user_id":7,"items":[{"id":"a","title":"t","requirement":"r",)"
                          R"("current":1,"target":"2","unlocked":false}]})")
            << false;
        // A number is not taken for a boolean, even 1.
        QTest::newRow("unlocked as 1")
            << QByteArray(R"({"success":true,"user_id":7,"items":[{"id":"a","title":"t","requirement":"r",)"
                          R"("current":1,"target":2,"unlocked":1}]})")
            << false;
        QTest::newRow("requirement missing")
            << QByteArray(R"({"success":true,"user_id":7,"items":[{"id":"a","title":"t",)"
                          R"("current":1,"target":2,"unlocked":false}]})")
            << false;
        // The outer members are required as well; without `user_id` the page could not tell whose
        // list it got.
        QTest::newRow("user_id missing") << QByteArray(R"({"success":true,"items":[]})") << false;
        QTest::newRow("user_id as text")
            << QByteArray(R"({"success":true,"user_id":"7","items":[]})") << false;
        QTest::newRow("items missing") << QByteArray(R"({"success":true,"user_id":7})") << false;
        QTest::newRow("success missing") << QByteArray(R"({"user_id":7,"items":[]})") << false;
    }
    void decodesStrictly() {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        // Only success or failure of the decoding is compared; the values are checked by the tests
        // that load a page.
        QCOMPARE(json::decode<MacAchievementsResponse>(body).has_value(), decodes);
    }

    // The bar never passes its total, the total is at least 1, and the count shows what was sent.
    void progressOfLockedTiles_data() {
        QTest::addColumn<qint64>("current");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("count");
        QTest::newRow("partway") << qint64(3) << qint64(10) << 10 << 3 << "3/10";
        // A target of 0 is raised to a maximum of 1, because a QProgressBar whose minimum and
        // maximum are both 0 shows a busy indicator instead of an empty bar. The text still says
        // 0/0.
        QTest::newRow("zero of zero") << qint64(0) << qint64(0) << 1 << 0 << "0/0";
        // The target -2 becomes a maximum of 1 and the current 4 is cut to that 1, so the bar is
        // full while the text keeps 4/-2.
        QTest::newRow("negative target") << qint64(4) << qint64(-2) << 1 << 1 << "4/-2";
        QTest::newRow("exceeded") << qint64(12) << qint64(10) << 10 << 10 << "12/10";
    }
    void progressOfLockedTiles() {
        QFETCH(qint64, current);
        QFETCH(qint64, target);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(QString, count);
        // `unlocked` is left at its default, which has to mean locked for the progress and the
        // lock to appear.
        MacAchievement achievement;
        achievement.id = QStringLiteral("approved_10");
        achievement.title = QStringLiteral("小有成就");
        achievement.current = current;
        achievement.target = target;
        MacAchievementTile tile(achievement);
        auto* bar = tile.findChild<QProgressBar*>(QStringLiteral("achievementProgress"));
        QVERIFY(bar);
        QCOMPARE(bar->maximum(), maximum);
        QCOMPARE(bar->value(), value);
        QCOMPARE(tile.findChild<QLabel*>(QStringLiteral("achievementCount"))->text(), count);
        QVERIFY(tile.findChild<QWidget*>(QStringLiteral("achievementLock")));
        // The locked state is put into the accessible name as words after the title, since the
        // lock itself is only a picture.
        QCOMPARE(tile.accessibleName(), QStringLiteral("小有成就 未解锁"));

        // The sheet is built from the same achievement and must agree with the tile on bar and
        // count, but it has no lock of its own.
        MacAchievementSheet sheet(achievement);
        QCOMPARE(sheet.findChild<QProgressBar*>(QStringLiteral("achievementProgress"))->value(), value);
        QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("achievementCount"))->text(), count);
        QVERIFY(!sheet.findChild<QWidget*>(QStringLiteral("achievementLock")));
    }

    void unlockedShowsNeitherLockNorProgress() {
        MacAchievement achievement;
        achievement.id = QStringLiteral("unheard_of");
        achievement.title = QStringLiteral("欢迎");
        achievement.unlocked = true;
        // Progress of 1 out of 5 on an unlocked item shows that the flag alone hides the bar;
        // complete counts would leave that open.
        achievement.current = 1;
        achievement.target = 5;
        MacAchievementTile tile(achievement);
        QCOMPARE(tile.accessibleName(), QStringLiteral("欢迎"));
        QVERIFY(!tile.findChild<QWidget*>(QStringLiteral("achievementLock")));
        QVERIFY(!tile.findChild<QProgressBar*>());
        auto* badge = tile.findChild<SVAchievementIcon*>();
        QVERIFY(badge);
        QVERIFY(!badge->glyph()); // a key without a glyph still gets its tile, with the ring alone
        // The badge is 64 wide at scale 1 and rounded up to a whole pixel at other scales, so the
        // expected width is worked out from the scale in force on this desktop.
        QCOMPARE(badge->width(), qCeil(64 * achievementBadgeScale()));
        MacAchievementSheet sheet(achievement);
        QVERIFY(!sheet.findChild<QProgressBar*>());
        // Rarity and date were not set, and the sheet then has no label for them at all, not an
        // empty one.
        QVERIFY(!sheet.findChild<QLabel*>(QStringLiteral("achievementRarity")));
        QVERIFY(!sheet.findChild<QLabel*>(QStringLiteral("achievementUnlockedAt")));
        // The badge is left out of what screen readers read.
        QAccessibleInterface* hidden = QAccessible::queryAccessibleInterface(badge);
        // The interface must exist for the state below to mean anything; being marked invisible is
        // how the badge is kept from screen readers.
        QVERIFY(hidden);
        QVERIFY(hidden->state().invisible);
    }

    void rarityInEveryLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<double>("rarity");
        QTest::addColumn<QString>("line");
        QTest::newRow("simplified") << "zh-Hans" << 12.5 << "12.50% 的用户已获得";
        // An empty language removes the preference, and the text falls back to simplified Chinese.
        // A rarity of 0 is still a value and gets its line, unlike the missing rarity in the test
        // before.
        QTest::newRow("unset") << "" << 0.0 << "0.00% 的用户已获得";
        // Two decimals are always written: 3.14159 becomes 3.14, and 12.5 becomes 12.50 in the
        // other rows.
        QTest::newRow("traditional") << "zh-Hant" << 3.14159 << "3.14% 的使用者已獲得";
        QTest::newRow("english") << "en" << 12.5 << "Earned by 12.50% of users";
    }
    void rarityInEveryLanguage() {
        QFETCH(QString, language);
        QFETCH(double, rarity);
        QFETCH(QString, line);
        // The language is set before the sheet is built, so its labels are made in that language.
        setAchievementsLanguage(language);
        MacAchievement achievement;
        achievement.id = QStringLiteral("hot_10");
        achievement.title = QStringLiteral("人气之星");
        achievement.unlocked = true;
        achievement.rarityPercent = rarity;
        achievement.unlockedAt = QStringLiteral("2026-03-01 9:30");
        MacAchievementSheet sheet(achievement);
        QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("achievementRarity"))->text(), line);
        // The date is shown exactly as the server sent it; the hour 9 gets no leading zero.
        QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("achievementUnlockedAt"))->text(),
                 QStringLiteral("2026-03-01 9:30"));
    }

    void loadsInServerOrder() {
        // The order is chosen so that sorting would show: by id approved_5 would come first, and
        // with unlocked items in front welcome would.
        server->setReply(
            "GET", kAchievementsPath,
            ScriptedReply::json(achievementsReplyJSON(7, {achievementJSON("six_months", false, 2, 6),
                                                          achievementJSON("welcome", true, 1, 1),
                                                          achievementJSON("approved_5", true, 5, 5)})));
        MacAchievementsView view(7);
        QCOMPARE(view.windowTitle(), QStringLiteral("成就"));
        view.resize(900, 600);
        view.show();
        QTRY_COMPARE(view.items().size(), 3);
        // One request must be enough for the page, and its query names the member given to the
        // constructor.
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(server->requests().at(0).rawQuery, QByteArray("user_id=7"));
        // The items are in place before their tiles, so the tiles get a wait of their own.
        QTRY_COMPARE(achievementTiles(view).size(), 3);
        QStringList ids;
        for (MacAchievementTile* tile : achievementTiles(view))
            ids << tile->achievement().id;
        QCOMPARE(ids, (QStringList{"six_months", "welcome", "approved_5"}));
        QVERIFY(view.errorView()->isHidden());

        // A click opens the sheet on a copy; closing it by Escape clears the selection.
        achievementTiles(view).at(0)->click();
        QVERIFY(view.selected());
        QCOMPARE(view.selected()->id, QStringLiteral("six_months"));
        QVERIFY(view.sheet());
        QTRY_VERIFY(view.sheet()->isVisible());
        QTest::keyClick(view.sheet(), Qt::Key_Escape);
        // The selection is cleared after the key press has been handled, possibly in a later turn
        // of the event loop, hence the polling.
        QTRY_VERIFY(!view.selected());
        // The second round closes the sheet by its button, since Escape and the button are
        // separate ways out and both must clear the selection.
        achievementTiles(view).at(1)->click();
        QVERIFY(view.sheet());
        view.sheet()->findChild<QPushButton*>(QStringLiteral("achievementSheetClose"))->click();
        QTRY_VERIFY(!view.selected());
    }

    // The badge follows the application font against the desktop's default, up to the 86 cap.
    // Badges are drawn as their tiles come into view, not all at once.
    void tilesAreBuiltAsTheyComeIntoView() {
        // Eighty items, a0 to a79, are far more than fit into a window 900 by 600, so a page that
        // built all of them at once would be caught.
        QList<QByteArray> items;
        for (int i = 0; i < 80; ++i)
            items.append(achievementJSON("a" + QByteArray::number(i), i % 2 == 0, 1, 2));
        server->setReply("GET", kAchievementsPath, ScriptedReply::json(achievementsReplyJSON(7, items)));
        MacAchievementsView view(7);
        view.resize(900, 600);
        view.show();
        QTRY_COMPARE(view.items().size(), 80);
        QTRY_VERIFY(!achievementTiles(view).isEmpty());
        // The short wait gives further tiles a chance to appear, so the limit of 40 is not met
        // merely by looking too early.
        QTest::qWait(20);
        QVERIFY(achievementTiles(view).size() < 40);
        QScrollBar* bar =
            view.findChild<QScrollArea*>(QStringLiteral("achievementsScroll"))->verticalScrollBar();
        // The whole lambda runs again at each poll and scrolls to the current maximum, so an end
        // that moves while tiles are added is followed. It passes once the bar rests at the
        // maximum and the tile of the last item, a79, exists.
        QTRY_VERIFY([&] {
            bar->setValue(bar->maximum());
            const QList<MacAchievementTile*> tiles = achievementTiles(view);
            return bar->value() == bar->maximum() &&
                   std::any_of(tiles.begin(), tiles.end(), [](const MacAchievementTile* tile) {
                       return tile->achievement().id == u"a79";
                   });
        }());
    }

    void badgesFollowTheApplicationFont() {
        server->setReply(
            "GET", kAchievementsPath,
            ScriptedReply::json(achievementsReplyJSON(7, {achievementJSON("welcome", true, 1, 1)})));
        MacAchievementsView view(7);
        view.show();
        QTRY_COMPARE(achievementTiles(view).size(), 1);
        // The font belongs to the whole application, so the original is kept and put back for the
        // tests that follow.
        const QFont original = QApplication::font();
        // Sizes are set relative to the system font, not the application font, because that is the
        // base of the badge scale. A font sized in pixels reports -1 points, which the next check
        // rules out.
        const qreal standard = QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF();
        QVERIFY(standard > 0);
        // Tiles are built again after a font change, a moment later: no badge in between.
        const auto badgeWidth = [&view] {
            // While the tiles are being rebuilt there may be no badge; -1 then keeps the poll
            // going where reading the width would use a null pointer.
            const auto* icon = view.findChild<SVAchievementIcon*>();
            return icon ? icon->width() : -1;
        };
        QFont larger = original;
        larger.setPointSizeF(standard * 1.25);
        QApplication::setFont(larger);
        // 64 times 1.25 is 80, still below the cap. The doubled font would give 128 and is held at
        // 86.
        QTRY_COMPARE(badgeWidth(), 80);
        larger.setPointSizeF(standard * 2);
        QApplication::setFont(larger);
        QTRY_COMPARE(badgeWidth(), 86);
        QApplication::setFont(original);
        // The original font need not equal the desktop default, so the last width is computed, not
        // written as 64.
        QTRY_COMPARE(badgeWidth(), qCeil(64 * achievementBadgeScale()));
    }

    void failuresShowThePlaceholderAndRetryClearsIt_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString refused = QStringLiteral("成就加载失败，请重试");
        QTest::newRow("refused") << achievementsReplyJSON(7, {}, false) << 200 << refused;
        // The reply is well formed and successful, but it is about member 8 while the page asked
        // for 7, so it is treated like a refusal and its item must not show.
        QTest::newRow("another member")
            << achievementsReplyJSON(8, {achievementJSON("welcome", true, 1, 1)}) << 200 << refused;
        // An empty message means that the row does not fix the wording; the test then only asks
        // for some text.
        QTest::newRow("undecodable") << QByteArray(R"({"success":true,"user_id":7})") << 200 << QString();
        QTest::newRow("server error") << QByteArray("{}") << 500 << QString();
    }
    void failuresShowThePlaceholderAndRetryClearsIt() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        server->setReply("GET", kAchievementsPath, ScriptedReply::json(body, status));
        MacAchievementsView view(7);
        view.resize(900, 600);
        view.show();
        // The load runs after the page is built, so the error has to be waited for; the items are
        // read only once it is there.
        QTRY_VERIFY(view.error().has_value());
        QVERIFY(view.items().isEmpty());
        if (!message.isEmpty())
            QCOMPARE(*view.error(), message);
        QVERIFY(!view.error()->isEmpty());
        QTRY_VERIFY(view.errorView()->isVisible());
        // The placeholder must show the page's own error text, so the two cannot drift apart.
        QCOMPARE(view.errorView()->message(), *view.error());
        QVERIFY(achievementTiles(view).isEmpty());

        // The retry empties the page at once, then shows what the next reply carries.
        server->setReply(
            "GET", kAchievementsPath,
            ScriptedReply::json(achievementsReplyJSON(7, {achievementJSON("welcome", true, 1, 1)})));
        // Created after the first load has failed, so the count of 1 below stands for the retry
        // alone.
        QSignalSpy finished(&view, &MacAchievementsView::loadFinished);
        auto* retry = view.findChild<QPushButton*>(QStringLiteral("errorRetryButton"));
        QVERIFY(retry);
        retry->click();
        QTRY_VERIFY(!view.error());
        // The error goes away when the retry begins, which does not yet mean that the reply is in;
        // the items are therefore read only after this signal.
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(view.items().size(), 1);
        QVERIFY(view.errorView()->isHidden());
        QTRY_COMPARE(achievementTiles(view).size(), 1);
    }

    // With the server gone the page says so once, inline, and raises no dialog; a retry once it is
    // back shows the tiles and takes the line away. A failing retry leaves one line, not two.
    void serverDownShowsOneInlineError() {
        // The reply stays set, so both the first load and the first retry lose their connection.
        server->setReply("GET", kAchievementsPath, ScriptedReply::dropped());
        MacAchievementsView view(7);
        view.resize(900, 600);
        view.show();
        QTRY_VERIFY(view.error().has_value());
        // Connected once the first error is in: the failing retry brings the count to 1 and the
        // good one to 2.
        QSignalSpy finished(&view, &MacAchievementsView::loadFinished);
        view.errorView()->retryButton()->click();
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(view.error().has_value());
        // The error view is reused by the failing retry, so exactly one is visible afterwards.
        QCOMPARE(visibleErrorViews(view).size(), 1);
        QVERIFY(visibleMessageBoxes().isEmpty());

        server->setReply(
            "GET", kAchievementsPath,
            ScriptedReply::json(achievementsReplyJSON(7, {achievementJSON("welcome", true, 1, 1)})));
        view.errorView()->retryButton()->click();
        QTRY_COMPARE(finished.size(), 2);
        QTRY_COMPARE(achievementTiles(view).size(), 1);
        QCOMPARE(visibleErrorViews(view).size(), 0);
    }

    // Against the sample server: another member's list is that member's, and the keys the client
    // has no picture for still get their tiles.
    void sampleServerListsAnyMember() {
        sample::SampleServer sampleServer;
        sampleServer.http().useAsApiBase();
        // Signs out member 7 from the setup, so the login below starts with nobody signed in.
        MacSession::shared().expire();
        QVERIFY(!awaitVoid(
            MacSession::shared().login(QStringLiteral("sample_user"), QStringLiteral("Sv-user-2026"))));
        const qint64 me = MacSession::shared().user()->id;
        MacAchievementsView mine(me);
        // The window is large enough for all 17 tiles without scrolling. Tiles are built as they
        // come into view, so a smaller one could leave the tile count below 17.
        mine.resize(1100, 760);
        mine.show();
        QTRY_COMPARE(mine.items().size(), 17);
        QTRY_COMPARE(achievementTiles(mine).size(), 17);
        QVERIFY(std::any_of(mine.items().cbegin(), mine.items().cend(),
                            [](const auto& a) { return a.unlocked; }));
        QVERIFY(std::any_of(mine.items().cbegin(), mine.items().cend(),
                            [](const auto& a) { return !a.unlocked; }));
        holdAchievementsForShot("grid");
        // Picks a locked item that also carries a rarity, so the sheet has both the progress and
        // the rarity line to show.
        const auto locked = std::find_if(mine.items().cbegin(), mine.items().cend(),
                                         [](const auto& a) { return !a.unlocked && a.rarityPercent; });
        QVERIFY(locked != mine.items().cend());
        mine.select(*locked);
        holdAchievementsForShot("locked");
        // Each sheet is closed before the next item is selected.
        mine.sheet()->reject();
        mine.select(mine.items().at(1));
        holdAchievementsForShot("unlocked");
        mine.sheet()->reject();

        // The list is copied before the member changes, because the page replaces its items.
        const QList<MacAchievement> myItems = mine.items();
        // Any id but the signed-in one will do: member 1 looks at 2, and everybody else looks at
        // 1.
        const qint64 other = me == 1 ? 2 : 1;
        mine.setUserID(other);
        // Both members have 17 items, so the count alone would already hold for the old list; the
        // comparison shows that the new one has arrived.
        QTRY_VERIFY(mine.items().size() == 17 && mine.items() != myItems);
        QVERIFY(!mine.error());
        mine.setUserID(999999);
        QTRY_VERIFY(mine.error().has_value());
        QCOMPARE(*mine.error(), QStringLiteral("成就加载失败，请重试"));
        holdAchievementsForShot("error");
        // The sample server is a local and ends with this test, so the API base goes back to the
        // fake server first.
        server->useAsApiBase();
    }
};

// A class with Q_OBJECT inside a .cpp file needs its moc output included after the class, as the
// next line does.
SKYVANE_TEST_MAIN(TestAchievementsView)
#include "tst_achievementsview.moc"
