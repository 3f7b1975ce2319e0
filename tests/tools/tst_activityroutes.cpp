/*
 * Drives the client's activity requests against a sample server running in this process and checks
 * what different members get back. Each test starts on a server of its own, signed out, and picks
 * its viewer with actAs. The token sits in the shared API client, so it applies to the requests
 * that follow until the next actAs. Changes made by joining, chatting, naming roles and disbanding
 * are confirmed by fetching the activity again.
 */
#include "support/TestMain.h"

#include "SampleRouteSupport.h"
#include "SampleServer.h"
#include "activities/ActivityEndpoints.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"

using namespace skyvane;
using namespace skyvane::sample;
using namespace skyvane::test;

// The sample server's activities: who sees what, joining at once or by request, roles, the chat
// with a stored picture, and disbanding.
class TestActivityRoutes : public QObject {
    Q_OBJECT

    SampleServer* server = nullptr;

    void actAs(qint64 memberID) { actAsSampleMember(*server, memberID); }

    // A request that yields no value gives a default-constructed response, so callers can read the
    // fields without first testing an empty optional.
    ActivityDetailResponse detailOf(qint64 id) {
        return await(fetchActivityDetail(id)).value.value_or(ActivityDetailResponse());
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    }

    // Qt Test runs this before each test function and each data row, so no row sees joins or
    // messages made by another. The server must exist before actAs, which dereferences it.
    void init() {
        server = new SampleServer(this);
        server->http().useAsApiBase();
        actAs(0);
    }
    // Runs after a failed row too, so the next init does not overwrite the pointer to a live
    // server.
    void cleanup() { delete server; }

    void detailFollowsTheViewer_data() {
        QTest::addColumn<qint64>("viewer");
        QTest::addColumn<bool>("joined");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("canDelete");
        QTest::newRow("signed out") << qint64(0) << false << QString() << false;
        QTest::newRow("participant") << qint64(5) << true << QStringLiteral("participant") << false;
        QTest::newRow("activity admin") << qint64(7) << true << QStringLiteral("admin") << false;
        QTest::newRow("owner") << qint64(4) << true << QStringLiteral("owner") << true;
        // Role and the right to delete are independent: this viewer has no role and may delete,
        // while the activity admin above has one and may not.
        QTest::newRow("site admin") << qint64(1) << false << QString() << true;
    }
    void detailFollowsTheViewer() {
        QFETCH(qint64, viewer);
        QFETCH(bool, joined);
        QFETCH(QString, role);
        QFETCH(bool, canDelete);
        actAs(viewer);
        const ActivityDetailResponse detail = detailOf(1);
        QVERIFY(detail.success);
        QVERIFY(detail.data && detail.data->coverURL());
        QCOMPARE(detail.joined.value_or(false), joined);
        QCOMPARE(detail.role.value_or(QString()), role);
        QCOMPARE(detail.canDelete.value_or(false), canDelete);
        QCOMPARE(detail.participantCount, std::optional<qint64>(4));
    }

    // A successful joinActivity does not mean membership: activity 2 admits member 5 at once,
    // activity 3 only records a request. The detail is therefore fetched after each call.
    void joiningAtOnceOrByRequest() {
        actAs(5);
        QVERIFY(await(joinActivity(2)).value->success);
        QVERIFY(detailOf(2).joined.value_or(false));
        QVERIFY(await(joinActivity(3)).value->success);
        const ActivityDetailResponse pending = detailOf(3);
        QVERIFY(!pending.joined.value_or(false));
        QVERIFY(pending.joinPending.value_or(false));
        // Asking again while the first request is pending is refused.
        QVERIFY(!await(joinActivity(3)).value->success);
    }

    // The steps build on each other: the four seeded messages take indices 0 to 3, so the two sent
    // below land at 4 and 5. Disbanding comes last because it removes the activity the other steps
    // use.
    void chatAndRoles() {
        actAs(2); // staff, not a member: reads only
        auto chat = await(fetchActivityChat(1)).value.value();
        QVERIFY(chat.success);
        QCOMPARE(chat.readOnly, std::optional<bool>(true));
        QCOMPARE(chat.data->size(), 4);
        QCOMPARE(chat.data->at(3).id, 0);
        QVERIFY(!chat.data->at(2).imagePath->isEmpty());
        QVERIFY(!await(sendActivityChatMessage(1, QStringLiteral("hi"), std::nullopt)).value->success);

        actAs(5);
        QVERIFY(await(sendActivityChatMessage(1, QStringLiteral("a+b"), std::nullopt)).value->success);
        // A picture may be sent with empty text. The escape \xD8 ends before the p, which is no
        // hex digit; a following letter from a to f would be read as part of it.
        QVERIFY(await(sendActivityChatMessage(1, QString(), QByteArray("\xFF\xD8picture"))).value->success);
        chat = await(fetchActivityChat(1)).value.value();
        QCOMPARE(chat.readOnly, std::optional<bool>(false));
        QCOMPARE(chat.data->at(4).content, std::optional<QString>(QStringLiteral("a+b")));
        const QString picture = chat.data->at(5).imagePath.value();
        QVERIFY(server->data().image(picture));
        QCOMPARE(server->data().image(picture)->bytes, QByteArray("\xFF\xD8picture"));

        // Only the owner names activity admins.
        QVERIFY(!await(updateActivityRole(1, 6, QStringLiteral("admin"))).value->success);
        actAs(4);
        QVERIFY(await(updateActivityRole(1, 6, QStringLiteral("admin"))).value->success);
        // Member 4 is the owner, and even the owner cannot give up that role this way.
        QVERIFY(!await(updateActivityRole(1, 4, QStringLiteral("participant"))).value->success);
        const auto members = await(fetchActivityParticipants(1)).value.value();
        QCOMPARE(members.data->size(), 4);
        QCOMPARE(members.data->at(3).role, std::optional<QString>(QStringLiteral("admin")));

        // Disbanding: the owner only, and the activity is gone.
        actAs(5);
        QVERIFY(!await(disbandActivity(1)).value->success);
        actAs(4);
        QVERIFY(await(disbandActivity(1)).value->success);
        QVERIFY(!detailOf(1).success);
    }
};

SKYVANE_TEST_MAIN(TestActivityRoutes)
#include "tst_activityroutes.moc"
