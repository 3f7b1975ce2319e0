#include "support/TestMain.h"

#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "net/Preferences.h"
#include "net/PushRegistration.h"
#include "net/SignOutHooks.h"
#include "picture/BoundedImageDecode.h"
#include "picture/DecodeQueue.h"
#include "picture/DecoderProcess.h"
#include "picture/MacImageStore.h"
#include "picture/PictureDecoder.h"
#include "standin-decoder/HeldDecodes.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "support/PictureFixtures.h"
#include "support/ResidentMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>

#include <algorithm>
#include <signal.h>
#include <unistd.h>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const QByteArray kMember = R"({"id":7,"username":"kai","role":"user","city":"上海"})";
const QByteArray kMemberAccepted =
    R"({"id":7,"username":"kai","role":"user","app_terms_revision":"20261023"})";

QByteArray me(const QByteArray& user) {
    return R"({"success":true,"user":)" + user + "}";
}

// Records when the session asks it to unregister, and what the server had seen by then.
class FakePush : public PushRegistration {
public:
    QStringList* events = nullptr;
    QCoro::Task<void> unregister() override {
        events->append(QStringLiteral("push-unregister"));
        co_return;
    }
    void resetLocally() override { events->append(QStringLiteral("push-reset")); }
};

} // namespace

class TestSession : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    std::shared_ptr<MemoryCredentialBackend> backend = std::make_shared<MemoryCredentialBackend>();
    MacSession& session() { return MacSession::shared(); }
    std::optional<QByteArray> storedToken() const {
        return backend->storedData(QStringLiteral("auth_token"));
    }

private Q_SLOTS:
    void initTestCase() {
        // The token a previous run left behind.
        backend->setStoredData(QStringLiteral("auth_token"), QByteArray("stored-1"));
        APIClient::setSharedCredentialBackend(backend);
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    void init() { server->clearRequests(); }
    void cleanup() { QVERIFY(waitForIdleDecodeQueue()); }

    // Signing out ends the session's pictures through the picture path's own hook, which a program
    // that links the picture path runs whether or not it calls into the hook's file; a program that
    // never made the image store (this one, before any other test) makes none for it. The hooks
    // alone, as a sign-out runs them: the session itself is left for the tests after this one.
    void signOutEndsThePicturesWithoutMakingAStore() {
        // The threads of this process: the store starts one of its own as it is made, which shows
        // here once its making returns. The decoders' keeper, which a sign-out may start, is made
        // first.
        const auto threads = [] {
            const QStringList tasks =
                QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            return QSet<QString>(tasks.begin(), tasks.end());
        };
        const int before = decoderSession();
        const QSet<QString> threadsBefore = threads();
        runSignOutHooks();
        const QSet<QString> started = threads() - threadsBefore;
        QCOMPARE(decoderSession(), before + 1);
        QCOMPARE(started.size(), 0);
    }

    void restoresFromStoredToken() {
        QVERIFY(session().restoring());
        server->enqueueReply("GET", QStringLiteral("api/mobile/me.php"), ScriptedReply::json(me(kMember)));
        QVERIFY(!awaitVoid(session().restore()));
        QVERIFY(!session().restoring());
        QCOMPARE(session().user()->username, QStringLiteral("kai"));
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(server->requests()[0].header("Authorization"), QByteArray("Bearer stored-1"));
        QVERIFY(session().needsTermsConsent());
    }

    void acceptsTerms() {
        // A reply naming another member is refused and changes nothing.
        server->enqueueReply(
            "POST", QStringLiteral("api/mobile/terms_consent.php"),
            ScriptedReply::json(
                R"({"success":true,"user":{"id":8,"username":"x","app_terms_revision":"20261023"}})"));
        QCOMPARE(describeError(awaitVoid(session().acceptTerms())),
                 QStringLiteral("条款确认未能保存，请稍后重试"));
        QVERIFY(session().needsTermsConsent());

        server->enqueueReply("POST", QStringLiteral("api/mobile/terms_consent.php"),
                             ScriptedReply::json(me(kMemberAccepted)));
        QVERIFY(!awaitVoid(session().acceptTerms()));
        QVERIFY(!session().needsTermsConsent());
        const auto& r = server->requests();
        QCOMPARE(r.last().body, QByteArray("agreed=1&expected_user_id=7&terms_revision=20261023"));
        QCOMPARE(r.last().header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    }

    void savesProfileThenReloads() {
        server->enqueueReply("POST", QStringLiteral("api/mobile/profile.php"),
                             ScriptedReply::json(R"({"success":true})"));
        server->enqueueReply(
            "GET", QStringLiteral("api/mobile/me.php"),
            ScriptedReply::json(me(
                R"({"id":7,"username":"kai","bio":"拍 A350","city":"成都","app_terms_revision":"20261023"})")));
        QVERIFY(!awaitVoid(session().saveProfile(QStringLiteral("拍 A350"), QStringLiteral("成都"))));
        const auto& r = server->requests();
        QCOMPARE(r.size(), 2);
        QCOMPARE(r[0].body, QStringLiteral("{\"bio\":\"拍 A350\",\"city\":\"成都\"}").toUtf8());
        QCOMPARE(r[0].header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(r[1].path, QStringLiteral("api/mobile/me.php"));
        QCOMPARE(session().user()->city, QStringLiteral("成都"));

        server->enqueueReply("POST", QStringLiteral("api/mobile/profile.php"),
                             ScriptedReply::json(R"({"success":false})"));
        const auto error = awaitVoid(session().saveProfile(QString(), QString()));
        QCOMPARE(describeError(error), QStringLiteral("保存失败"));
    }

    void recommendationPreference() {
        Preferences::shared().setValue(QStringLiteral("sv.mac.recent.7"), QStringList{QStringLiteral("1")});
        server->enqueueReply("GET", QStringLiteral("api/recommendation_behavior.php"),
                             ScriptedReply::json(R"({"success":true,"enabled":true})"));
        QCOMPARE(await(loadRecommendationPreference()).value, std::optional<bool>(true));
        QCOMPARE(Preferences::shared().value(QStringLiteral("sv.mac.recommendations.7")).toBool(), true);

        server->enqueueReply("POST", QStringLiteral("api/recommendation_behavior.php"),
                             ScriptedReply::json(R"({"success":true})"));
        QVERIFY(!awaitVoid(saveRecommendationPreference(false)));
        QCOMPARE(server->requests().last().body,
                 QByteArray("action=preference&enabled=0&expected_user_id=7"));
        QCOMPARE(Preferences::shared().value(QStringLiteral("sv.mac.recommendations.7")).toBool(), false);
        QVERIFY(!Preferences::shared().contains(QStringLiteral("sv.mac.recent.7")));

        // A failed load answers with what was stored.
        server->enqueueReply("GET", QStringLiteral("api/recommendation_behavior.php"),
                             ScriptedReply::json("oops", 500));
        QCOMPARE(await(loadRecommendationPreference()).value, std::optional<bool>(false));
        server->enqueueReply("POST", QStringLiteral("api/recommendation_behavior.php"),
                             ScriptedReply::json(R"({"success":false})"));
        QCOMPARE(describeError(awaitVoid(saveRecommendationPreference(true))),
                 QStringLiteral("设置保存失败"));
    }

    // Sign-out: push unregistration, then the logout request (token still stored), then the delete.
    void signOutOrder() {
        QStringList events;
        FakePush push;
        push.events = &events;
        session().setPushRegistration(&push);
        server->setHandler([&](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            if (request.path == u"api/mobile/logout.php")
                events.append(QStringLiteral("logout-request stored=") +
                              QString::fromUtf8(storedToken().value_or("none")));
            return std::nullopt;
        });
        server->enqueueReply("POST", QStringLiteral("api/mobile/logout.php"),
                             ScriptedReply::json(R"({"success":true})"));
        QVERIFY(!awaitVoid(session().logout()));
        server->setHandler({});
        session().setPushRegistration(nullptr);

        QCOMPARE(events, (QStringList{QStringLiteral("push-unregister"),
                                      QStringLiteral("logout-request stored=stored-1"),
                                      QStringLiteral("push-reset")}));
        QCOMPARE(server->requests().last().body, QByteArray("{}"));
        QCOMPARE(server->requests().last().header("Authorization"), QByteArray("Bearer stored-1"));
        QVERIFY(!session().user());
        QCOMPARE(APIClient::shared().token(), std::nullopt);
        QVERIFY(QTest::qWaitFor([&] { return !storedToken(); }, kHangMs));
    }

    // A member's picture does not outlive its decode in the buffer kept for the decoder's next one,
    // where whatever reads that buffer later would find it: it is wiped before the decode returns.
    void keptInputHoldsNothingOfThePicture() {
        const QByteArray picture = encodedImage(patternedImage(QSize(300, 200)), "png");
        QVERIFY(!decodeInDecoder(picture, "png", 0, {64LL << 20, 20'000}, false, PictureOrigin::Member)
                     .image.isNull());
        int buffers = 0;
        for (const QString& fd :
             QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files)) {
            char target[256] = {};
            const QByteArray path = QByteArrayLiteral("/proc/self/fd/") + fd.toLatin1();
            if (readlink(path.constData(), target, sizeof target - 1) < 0 ||
                !QByteArray(target).startsWith("/memfd:skyvane-picture"))
                continue;
            QFile kept(QString::fromLatin1(path));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            const QByteArray held = kept.readAll();
            QVERIFY(held.size() >= picture.size());
            QCOMPARE(held.count('\0'), held.size());
            ++buffers;
        }
        QVERIFY(buffers > 0);
    }

    // Signing out ends every decoder, and with it whatever of the member's pictures its memory
    // held: none gets another picture. The client keeps none of their buffers either.
    void signOutEndsEveryDecoder() {
        // Pixels that come back through the decoder's kept buffer.
        const QImage source = patternedImage(QSize(2000, 1500));
        const QByteArray picture = encodedImage(source, "png");
        const auto shows = [&](PictureOrigin origin) {
            return decodeInDecoder(picture, "png", 0, {256LL << 20, 20'000}, false, origin).image.size() ==
                   source.size();
        };
        for (PictureOrigin origin : {PictureOrigin::Server, PictureOrigin::Member})
            QVERIFY(shows(origin));
        const QList<qint64> decoders = decoderProcesses();
        QCOMPARE(decoders.size(), 2);
        // Given back once the decoders have idled.
        QTRY_COMPARE(memfdKiB(QList<qint64>{getpid()} + decoders, "skyvane-"), qint64(0));
        server->enqueueReply("POST", QStringLiteral("api/mobile/logout.php"),
                             ScriptedReply::json(R"({"success":true})"));
        QVERIFY(!awaitVoid(session().logout()));
        QVERIFY(shows(PictureOrigin::Server));
        for (qint64 pid : decoderProcesses())
            QVERIFY(!decoders.contains(pid));
        endIdleDecoders();
        QTRY_VERIFY(decoderProcesses().isEmpty());
        for (qint64 pid : decoders)
            QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
        const qint64 afterSignOutKiB = memfdKiB({getpid()}, "skyvane-");
        qInfo("the kept buffers of the client after sign-out: %lld KiB", afterSignOutKiB);
        QCOMPARE(afterSignOutKiB, 0);
    }

    // Signing out drops what the member's session still has queued: none of it starts afterwards, in
    // a decoder that the next member's pictures would get or in any other, and the image store lets
    // go of the member's downloads before anything else runs.
    void signOutDropsWhatWaitsToDecode() {
        setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
        endIdleDecoders();
        HeldDecodes held;
        QVERIFY(held.holdMemberTurn());
        QTRY_COMPARE(decoderProcesses(true).size(), 1);
        const qint64 holding = decoderProcesses(true).constFirst();
        // The member's own pictures, waiting for their turn.
        QList<QFuture<DecodedPicture>> queued;
        for (int i = 0; i < 3; ++i)
            queued.append(queuePickedPicture(encodedImage(patternedImage(QSize(60 + i, 40)), "png"), 0));
        QTRY_COMPARE(decodeQueueState().waiting, 3);
        // And a picture the server holds back, asked for with the member's token.
        ScriptedReply photo =
            ScriptedReply::bytes(encodedImage(patternedImage(QSize(50, 30)), "png"), "image/png");
        photo.held = true;
        server->setReply("GET", QStringLiteral("img/member.png"), photo);
        auto loading = MacImageStore::shared().image(
            server->baseUrl().resolved(QUrl(QStringLiteral("img/member.png"))), QStringLiteral("tok"), 256);
        QVERIFY(server->waitForRequests("GET", QStringLiteral("img/member.png"), 1));
        const int startedBefore = decodersStarted();
        const int sessionBefore = decoderSession();

        session().expire();
        const int waitingAfter = decodeQueueState().waiting;
        const int downloadsAfter = MacImageStore::shared().pendingCount();
        // The decode they waited behind ends, and the server answers.
        QCOMPARE(kill(pid_t(holding), SIGKILL), 0);
        server->releaseHeldReplies();
        QTRY_COMPARE(held.ended(), 1);
        QTRY_VERIFY(
            std::all_of(queued.begin(), queued.end(), [](const auto& one) { return one.isFinished(); }));
        const QImage stored = await(std::move(loading)).value.value_or(QImage());
        const auto shown = std::count_if(queued.begin(), queued.end(),
                                         [](const auto& one) { return !one.result().image.isNull(); });
        // One of theirs that a thread of the queue had already taken as the member signed out.
        const QByteArray taken = encodedImage(patternedImage(QSize(30, 20)), "png");
        const DecodeLimits limits = pickedPictureLimits();
        QVERIFY(decodeInDecoder(taken, "png", 0,
                                {limits.memoryBytes, limits.cpuMilliseconds, 0, nullptr, sessionBefore}, true,
                                PictureOrigin::Member)
                    .image.isNull());
        const int startedForThem = decodersStarted() - startedBefore;
        const QList<qint64> keptForThem = decoderProcesses();
        // The next member's picture, in a decoder that had none of the pictures of the member who left.
        const QImage next = patternedImage(QSize(40, 60));
        QCOMPARE(
            decodePickedPicture(encodedImage(next, "png"), 0).image.convertToFormat(QImage::Format_RGB32),
            next);
        const QList<qint64> nextDecoders = decoderProcesses();
        qInfo("after sign-out: %d of 3 queued decodes still waiting, %d downloads; %lld of the member's "
              "pictures decoded in %d decoders started after sign-out; the next member's picture went to "
              "%s",
              waitingAfter, downloadsAfter, static_cast<long long>(shown), startedForThem,
              keptForThem.isEmpty() || keptForThem != nextDecoders ? "a new decoder" : "one of them");
        QCOMPARE(waitingAfter, 0);
        QCOMPARE(downloadsAfter, 0);
        QCOMPARE(shown, 0);
        QVERIFY(stored.isNull());
        QCOMPARE(startedForThem, 0);
        QVERIFY(keptForThem.isEmpty());
        setDecoderProgram({});
        endIdleDecoders();
    }

    void signOutWhileSignedOutStillCallsServer() {
        server->enqueueReply("POST", QStringLiteral("api/mobile/logout.php"),
                             ScriptedReply::json("<html>", 502));
        QSignalSpy expired(&session(), &MacSession::expired);
        QVERIFY(!awaitVoid(session().logout()));
        QCOMPARE(server->requestsTo(QStringLiteral("api/mobile/logout.php")).size(), 1);
        QCOMPARE(expired.size(), 1);
    }

    void signsIn() {
        server->enqueueReply(
            "POST", QStringLiteral("api/mobile/login.php"),
            ScriptedReply::json(R"({"success":true,"token":"tok-2","user":)" + kMemberAccepted + "}"));
        auto first = session().login(QStringLiteral("  kai\n"), QStringLiteral(" pw "));
        auto second = session().login(QStringLiteral("other"), QStringLiteral("x")); // busy: ignored
        QVERIFY(!awaitVoid(std::move(second)));
        QVERIFY(session().busy());
        QVERIFY(!awaitVoid(std::move(first)));
        QVERIFY(!session().busy());
        QCOMPARE(server->requests().size(), 1);
        const QString id = installationIdentifier();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F-]{36}$")).match(id).hasMatch());
        QCOMPARE(server->requests()[0].body,
                 QStringLiteral(
                     "{\"login\":\"kai\",\"password\":\" pw \",\"device_name\":\"%1\",\"device_id\":\"%2\"}")
                     .arg(deviceName(), id)
                     .toUtf8());
        QCOMPARE(session().user()->id, 7);
        QCOMPARE(session().error(), std::nullopt);
        QVERIFY(QTest::qWaitFor([&] { return storedToken() == QByteArray("tok-2"); }, kHangMs));
        QCOMPARE(installationIdentifier(), id); // one identifier per installation
    }

    // Replies that are not a whole sign-in leave the session as it was.
    void incompleteSignInStoresNothing() {
        awaitVoid(session().logout());
        server->enqueueReply("POST", QStringLiteral("api/mobile/login.php"),
                             ScriptedReply::json(R"({"success":true,"user":)" + kMember + "}"));
        QVERIFY(!awaitVoid(session().login(QStringLiteral("kai"), QStringLiteral("pw"))));
        QCOMPARE(session().error(), std::optional<QString>(QStringLiteral("登录失败")));
        QVERIFY(!session().user());
        QCOMPARE(APIClient::shared().token(), std::nullopt);

        server->enqueueReply("POST", QStringLiteral("api/mobile/login.php"),
                             ScriptedReply::json(R"({"success":false,"message":"账号或密码错误"})"));
        QVERIFY(!awaitVoid(session().login(QStringLiteral("kai"), QStringLiteral("bad"))));
        QCOMPARE(session().error(), std::optional<QString>(QStringLiteral("账号或密码错误")));

        LoginResponse reply;
        reply.success = true;
        reply.token = QStringLiteral("t");
        reply.user = User{};
        reply.user->id = 7;
        try {
            session().applyLogin(reply, 7); // expected member while signed out
            QFAIL("signed in without the expected member");
        } catch (const APIError& error) {
            QCOMPARE(error.kind(), APIError::Kind::Unauthorized);
        }
        QVERIFY(!session().user());
        session().applyLogin(reply, std::nullopt);
        QCOMPARE(session().user()->id, 7);
    }

    void restoreWithoutTokenSendsNothing() {
        session().expire();
        QVERIFY(!awaitVoid(session().restore()));
        QCOMPARE(server->requests().size(), 0);
        QVERIFY(!session().restoring());
    }

    // Told once, as a notice for the window in front: the sign-in form is gone by then.
    void failedTokenWriteIsShown() {
        QSignalSpy notices(&session(), &MacSession::notice);
        backend->setFailWrites(true);
        server->enqueueReply(
            "POST", QStringLiteral("api/mobile/login.php"),
            ScriptedReply::json(R"({"success":true,"token":"tok-3","user":)" + kMemberAccepted + "}"));
        QVERIFY(!awaitVoid(session().login(QStringLiteral("kai"), QStringLiteral("pw"))));
        QVERIFY(session().user());
        QVERIFY(notices.wait(kHangMs));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(),
                 QStringLiteral("登录状态未能保存到系统钥匙串，下次启动需要重新登录"));
        QVERIFY(!session().error());
        backend->setFailWrites(false);
    }
};

SKYVANE_TEST_MAIN(TestSession)
#include "tst_session.moc"
