/*
 * Opens public profile pages against a scripted server and follows them from the loading
 * placeholder to the profile or an error view. Replies are put together as JSON text, and a page
 * is checked through its accessors once result() or errorView() is set. From a loaded page the
 * tests go on to the conversation buttons, the chat sheet they open, and a photo grid that builds
 * tiles for the visible part. The session decides whether the conversation buttons appear, so
 * init() signs member 5 in and conversationButtons() changes that row by row. One server object
 * serves the whole run, which is why init() also clears its handler and its recorded requests.
 */
#include "support/TestMain.h"

#include "AccountTestSupport.h"
#include "account/LazyPhotoGrid.h"
#include "account/MacPublicProfile.h"
#include "community/MacChatView.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "support/FakeServer.h"
#include "ui/MacActionState.h"
#include "ui/MacPhotoTile.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const QString kProfilePath = QStringLiteral("api/mobile/user_profile.php");
const QString kDirectMessagePath = QStringLiteral("api/mobile/dm.php");

// Builds a successful profile reply. The extra text is spliced into the user object behind the
// fixed fields, so it has to be empty or begin with a comma, as in ,"city":"深圳". Photos are
// numbered from 1: with photos = 3 the ids are 1 to 3 and the titles P1 to P3.
QByteArray profileReply(qint64 id, const QByteArray& userExtra = {}, int photos = 0) {
    QByteArray list = "[";
    for (int n = 1; n <= photos; ++n) {
        if (n > 1)
            list += ',';
        list += R"({"id":)" + QByteArray::number(n) + R"(,"title":"P)" + QByteArray::number(n) + R"("})";
    }
    list += "]";
    return R"({"success":true,"user":{"id":)" + QByteArray::number(id) +
           R"(,"username":"Lin","created_at":"2024-03-05 10:20:00")" + userExtra +
           R"(},"stats":{"approved_count":12,"pass_rate":80},"photos":)" + list + "}";
}

QByteArray conversationReply(qint64 peer) {
    return R"({"success":true,"conversation":{"id":9,"peer":{"id":)" + QByteArray::number(peer) +
           R"(,"username":"Lin"},"initiated_as":"private"}})";
}

// Returns without waiting for the reply, so a caller can still see the placeholder. A test that
// needs the profile waits for result() itself.
std::unique_ptr<MacPublicProfile> shownProfile(qint64 userID) {
    auto page = std::make_unique<MacPublicProfile>(userID);
    page->resize(1000, 760);
    page->show();
    return page;
}

} // namespace

class TestPublicProfile : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    void init() {
        MacSession::shared().expire();
        // The chat test installs a handler that captures nothing but answers the direct message
        // path; left in place, it would go on answering in later tests.
        server->setHandler({});
        server->clearRequests();
        signInLocally(member(5));
    }

    void loadsTheMemberShown() {
        server->setReply("GET", kProfilePath, ScriptedReply::json(profileReply(42, R"(,"city":"深圳")", 3)));
        auto page = shownProfile(42);
        // No event loop has run since show() returned, so the reply cannot have been handled yet
        // and the placeholder has to be there.
        QVERIFY(page->loadingIndicator());
        QTRY_VERIFY(page->result());
        QCOMPARE(server->requestsTo(kProfilePath).constFirst().rawQuery, QByteArray("user_id=42"));
        QVERIFY(page->header());
        // The raw values are 12, 80 and "2024-03-05 10:20:00": the rate gains one decimal and a
        // percent sign, and the date loses its time and is written with dots.
        QCOMPARE(page->metrics()->values(),
                 (QStringList{QStringLiteral("12"), QStringLiteral("80.0%"), QStringLiteral("2024.03.05")}));
        QCOMPARE(page->cityLabel()->text(), QStringLiteral("深圳"));
        // The reply has no "bio" field, and the page then creates no label for it.
        QVERIFY(!page->bioLabel());
        QCOMPARE(page->photoGrid()->entries().size(), 3);
        QVERIFY(!page->errorView());
    }

    void refusalsAndFailures_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused with a message")
            << ScriptedReply::json(R"({"success":false,"message":"用户不存在"})")
            << QStringLiteral("用户不存在");
        QTest::newRow("refused without one")
            << ScriptedReply::json(R"({"success":false})") << QStringLiteral("加载失败");
        QTest::newRow("no user") << ScriptedReply::json(R"({"success":true})") << QStringLiteral("加载失败");
        // The page asked for member 42, so a well-formed profile of member 43 is an error and must
        // not be shown.
        QTest::newRow("another member")
            << ScriptedReply::json(profileReply(43)) << QStringLiteral("加载失败");
        // The message in the body wins even when the HTTP status is 503.
        QTest::newRow("server error") << ScriptedReply::json(R"({"success":false,"message":"维护中"})", 503)
                                      << QStringLiteral("维护中");
        // The id is a string where a number is expected, so the reply cannot be read as a profile.
        // That gives a text of its own, different from the fallback for a plain refusal.
        QTest::newRow("not the record") << ScriptedReply::json(R"({"success":true,"user":{"id":"42"}})")
                                        << QStringLiteral("服务器返回异常页面，请稍后重试");
    }

    void refusalsAndFailures() {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, shown);
        server->enqueueReply("GET", kProfilePath, reply);
        auto page = shownProfile(42);
        QTRY_VERIFY(page->errorView());
        QCOMPARE(page->errorView()->message(), shown);
        QVERIFY(!page->result());
        // "重试" keeps the placeholder until the reply arrives, then shows the profile.
        server->enqueueReply("GET", kProfilePath, delayedJsonReply(profileReply(42), 150));
        page->errorView()->retryButton()->click();
        // 50 ms lies well inside the 150 ms delay, so the error view has to be still there. Taking
        // it down at the click would fail the next check.
        QTest::qWait(50);
        QVERIFY(page->errorView());
        QTRY_VERIFY(page->result());
        QVERIFY(page->header());
        QVERIFY(!page->errorView());
    }

    // An empty viewer means signed out. The last two rows hide the button row but still expect the
    // private button to be enabled, because it is disabled just by an explicit
    // "can_open_private":false; a missing flag counts as allowed.
    void conversationButtons_data() {
        QTest::addColumn<std::optional<qint64>>("viewer");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("privateEnabled");
        QTest::newRow("another member, no flag") << std::optional<qint64>(5) << QByteArray() << true << true;
        QTest::newRow("private allowed")
            << std::optional<qint64>(5) << QByteArray(R"(,"can_open_private":true)") << true << true;
        QTest::newRow("private refused")
            << std::optional<qint64>(5) << QByteArray(R"(,"can_open_private":false)") << true << false;
        QTest::newRow("own page") << std::optional<qint64>(42) << QByteArray() << false << true;
        QTest::newRow("signed out") << std::optional<qint64>() << QByteArray() << false << true;
    }

    void conversationButtons() {
        QFETCH(std::optional<qint64>, viewer);
        QFETCH(QByteArray, extra);
        QFETCH(bool, shown);
        QFETCH(bool, privateEnabled);
        // Undoes the sign-in made by init(), so that the signed-out row really starts without a
        // member.
        MacSession::shared().expire();
        if (viewer)
            signInLocally(member(*viewer));
        server->setReply("GET", kProfilePath, ScriptedReply::json(profileReply(42, extra)));
        auto page = shownProfile(42);
        QTRY_VERIFY(page->result());
        QCOMPARE(page->buttonRow()->isVisible(), shown);
        QVERIFY(page->friendButton()->isEnabled());
        QCOMPARE(page->privateButton()->isEnabled(), privateEnabled);
        // The rest of the page does not depend on who looks.
        QVERIFY(page->header()->isVisible());
    }

    void privateChatOpensTheSheet() {
        server->setReply("GET", kProfilePath, ScriptedReply::json(profileReply(42)));
        server->setHandler([](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            // An empty result hands the request back to the replies set with setReply(), which is
            // how the profile itself is still served.
            if (request.path != kDirectMessagePath)
                return std::nullopt;
            // The chat view sends further requests on the same path after the one that opens the
            // conversation; those get an empty page of messages.
            if (request.rawQuery.contains("action=open"))
                return ScriptedReply::json(conversationReply(42));
            return ScriptedReply::json(
                R"({"success":true,"conversation":{"id":9,"peer":{"id":42,"username":"Lin"}},"messages":[],"has_more":false})");
        });
        auto page = shownProfile(42);
        QTRY_VERIFY(page->result());
        page->privateButton()->click();
        QTRY_VERIFY(page->chatSheet());
        QCOMPARE(server->requestsTo(kDirectMessagePath).constFirst().rawQuery,
                 QByteArray("action=open&peer_id=42&mode=private"));
        QVERIFY(page->chatView());
        QCOMPARE(page->chat()->id, 9);
        QCOMPARE(page->chatSheet()->size(), QSize(760, 660));
        page->chatSheet()->closeButton()->click();
        QTRY_VERIFY(!page->chatSheet());
        // Closing the sheet has to clear the conversation too, not just hide the window.
        QVERIFY(!page->chat());

        // "添加好友" asks in the friend mode.
        server->clearRequests();
        page->friendButton()->click();
        QTRY_VERIFY(page->chatSheet());
        // The closed chat's last poll may still arrive after the clear: look at the open request.
        const QList<RecordedRequest> sent = server->requestsTo(kDirectMessagePath);
        const auto open = std::find_if(sent.cbegin(), sent.cend(), [](const RecordedRequest& request) {
            return request.rawQuery.startsWith("action=open");
        });
        QVERIFY(open != sent.cend());
        QVERIFY(open->rawQuery.endsWith("mode=friend"));
        // The second way to close: from the page itself instead of through the sheet's button.
        page->closeChat();
        QTRY_VERIFY(!page->chatSheet());
    }

    void refusedConversationShowsTheAlert() {
        server->setReply("GET", kProfilePath, ScriptedReply::json(profileReply(42)));
        // The 100 ms delay leaves a span in which the disabled button row can be seen. Once the
        // refusal arrives, the row is usable again and no sheet has opened.
        server->setReply("GET", kDirectMessagePath,
                         delayedJsonReply(R"({"success":false,"message":"对方不接受私信"})", 100));
        auto page = shownProfile(42);
        QTRY_VERIFY(page->result());
        page->privateButton()->click();
        QTRY_VERIFY(!page->buttonRow()->isEnabled());
        QTRY_COMPARE(page->action()->message().value_or(QString()), QStringLiteral("对方不接受私信"));
        QVERIFY(page->buttonRow()->isEnabled());
        QVERIFY(!page->chatSheet());
    }

    // A QLabel left at its default text format guesses whether a string is rich text and would
    // render this markup. The labels have to be set to plain text, which shows the tags as typed.
    void hostileTextsStayPlain() {
        server->setReply(
            "GET", kProfilePath,
            ScriptedReply::json(profileReply(
                42, R"(,"username":"<b>x</b>","bio":"<img src=x>hi","city":"<a href='q'>c</a>")")));
        auto page = shownProfile(42);
        QTRY_VERIFY(page->result());
        QCOMPARE(page->bioLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(page->bioLabel()->text(), QStringLiteral("<img src=x>hi"));
        QVERIFY(page->bioLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(page->cityLabel()->textFormat(), Qt::PlainText);
        auto* name = page->findChild<QLabel*>(QStringLiteral("profileName"));
        QCOMPARE(name->textFormat(), Qt::PlainText);
    }

    void emptyTextsAreLeftOutButSpacesShow() {
        server->setReply("GET", kProfilePath,
                         ScriptedReply::json(profileReply(42, R"(,"bio":"","city":"  ")")));
        // An empty "bio" gives no label, but a "city" of two spaces does: the check is for an
        // empty string, without trimming.
        auto page = shownProfile(42);
        QTRY_VERIFY(page->result());
        QVERIFY(!page->bioLabel());
        QVERIFY(page->cityLabel());
        QCOMPARE(page->photoGrid()->entries().size(), 0);
    }

    // The map of placed tiles is keyed by position from 0, while the photo ids start at 1, so
    // position 599 holds id 600. The limit of 40 widgets is checked before and after the jump to
    // the end; a grid that kept its old tiles or built those in between would break it.
    void gridBuildsOnlyTheTilesInView() {
        server->setReply("GET", kProfilePath, ScriptedReply::json(profileReply(42, {}, 600)));
        auto page = shownProfile(42);
        QTRY_VERIFY(page->result());
        LazyPhotoGrid* grid = page->photoGrid();
        QTRY_VERIFY(!grid->placedTiles().isEmpty());
        QVERIFY(grid->tileWidgetCount() < 40);
        QCOMPARE(grid->placedTiles().first()->id(), 1);
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        // The scroll range must cover the 600 photos although few tiles exist, or the later ones
        // could not be reached.
        QTRY_VERIFY(bar->maximum() > 10000);
        bar->setValue(bar->maximum());
        QTRY_VERIFY(grid->placedTiles().contains(599));
        QCOMPARE(grid->placedTiles().value(599)->id(), 600);
        QCOMPARE(grid->placedTiles().value(599)->title(), QStringLiteral("P600"));
        QVERIFY(!grid->placedTiles().contains(0));
        QVERIFY(grid->tileWidgetCount() < 40);
    }

    void newMemberKeepsTheEarlierPageUntilAccepted() {
        server->setReply("GET", kProfilePath, ScriptedReply::json(profileReply(42)));
        auto page = shownProfile(42);
        QTRY_VERIFY(page->result());
        server->setReply("GET", kProfilePath, delayedJsonReply(profileReply(43), 150));
        page->setUserID(43);
        QTest::qWait(50);
        // The new reply is 150 ms away, so after 50 ms the page still has to hold member 42's
        // profile rather than go blank.
        QCOMPARE(page->result()->user->id, 42);
        QTRY_COMPARE(page->result()->user->id, 43);
    }
};

SKYVANE_TEST_MAIN(TestPublicProfile)
#include "tst_publicprofile.moc"
