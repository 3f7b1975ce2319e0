/*
 * Exercises the chat model of one direct-message conversation without a window: loading and
 * merging pages, polling, sending, recalling and voice playback. A fake server supplies the pages
 * and records the requests, a manual clock replaces waiting for the poll interval, and fakes stand
 * in for microphone and speaker. Most tests start a call, wait for it to end, and then compare the
 * rows with the requests the server saw. The request count matters as much as the rows, because
 * several rules are about what must not be sent.
 */
#include "support/TestMain.h"

#include "CommunityTestSupport.h"
#include "community/MacChatModel.h"
#include "community/MacVoiceRecorder.h"
#include "net/APIClient.h"
#include "net/Clock.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "ui/MacActionState.h"

#include <QAbstractItemModelTester>
#include <QUrlQuery>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Loads and sends share this path; a load names its action in the query, a send in its JSON body.
const QString kChatDMPath = QStringLiteral("api/mobile/dm.php");

// The id 5 comes back in the expected query, in the expected send body and in the conversations of
// the scripted replies, so a change here has to be made there too.
DMConversation chatInitial() {
    DMConversation conversation;
    conversation.id = 5;
    conversation.peer.id = 105;
    conversation.peer.username = QStringLiteral("Lin");
    return conversation;
}

// Ids are read in row order, so one comparison covers order, gaps and repeated rows.
QList<qint64> chatIDs(const MacChatModel& model) {
    QList<qint64> ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.messageAt(row).id);
    return ids;
}

} // namespace

// The server lives for the whole run, while the clock and usually the model are new for each test.
class TestChatModel : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    // Held here as well as by Clock, so that a test can move the time the model sees.
    std::shared_ptr<ManualClock> clock;

    // Counts only page loads. Sends go to the same path without this query and are left out, so a
    // reload after a send can be told from the send itself.
    QList<RecordedRequest> messageRequests() const {
        QList<RecordedRequest> out;
        for (const RecordedRequest& request : server->requestsTo(kChatDMPath)) {
            if (request.rawQuery.startsWith("action=messages"))
                out.append(request);
        }
        return out;
    }

    // Every model gets its own fake capture and player, so no recording or playback state passes
    // between tests.
    std::unique_ptr<MacChatModel> makeModel() {
        return std::make_unique<MacChatModel>(
            chatInitial(), std::make_unique<FakeVoiceCapture>(std::make_shared<FakeCaptureState>()),
            new FakeVoicePlayer());
    }

private Q_SLOTS:
    // No test here moves the API base, so setting it once is enough.
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    // The requests start from zero, member 1 is signed in, and a fresh manual clock is installed
    // before the test builds its model.
    void init() {
        server->clearRequests();
        signInMember(1);
        clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
    }

    // Takes the manual clock out of use, so that it does not outlive the test it was made for.
    void cleanup() { Clock::setShared(nullptr); }

    // The first load sets hasMore; newer pages into a non-empty list never change it, older pages
    // always do; repeats keep one row per id with the newest copy.
    void mergeAndHasMore() {
        auto model = makeModel();
        // The argument false asks for the newest page and true for an older one. The list is empty
        // here, so this page also decides `hasMore`.
        server->enqueueReply("GET", kChatDMPath, ScriptedReply::json(dmPageJSON({10, 11, 12}, true)));
        (void)awaitVoid(model->loadMessages(false));
        QCOMPARE(chatIDs(*model), (QList<qint64>{10, 11, 12}));
        QVERIFY(model->hasMore());

        // A poll: repeats, one new message, a copy now recalled, and two copies of one id.
        const QByteArray poll = R"({"success":true,"conversation":)" + dmConversationJSON(5) +
                                R"(,"messages":[)" + dmMessageJSON(12, true, true) + "," +
                                dmMessageJSON(13, false, false, "first") + "," +
                                dmMessageJSON(13, false, false, "second") + R"(],"hasMore":false})";
        server->enqueueReply("GET", kChatDMPath, ScriptedReply::json(poll));
        (void)awaitVoid(model->loadMessages(false));
        // Message 13 came twice in the poll and gets one row.
        QCOMPARE(chatIDs(*model), (QList<qint64>{10, 11, 12, 13}));
        QVERIFY(model->hasMore()); // unchanged by a newest page
        // Row 2 is id 12, whose repeated copy replaced the held one and brought the recall with
        // it; row 3 is id 13, where the later of the two copies won.
        QVERIFY(model->messageAt(2).isRecalled);
        QCOMPARE(model->messageAt(3).body, QStringLiteral("second"));

        server->enqueueReply("GET", kChatDMPath, ScriptedReply::json(dmPageJSON({7, 8, 9}, false)));
        (void)awaitVoid(model->loadMessages(true));
        // `before_id` is the lowest id held, 10, so the older page ends just before the first row.
        QCOMPARE(messageRequests().constLast().rawQuery,
                 QByteArray("action=messages&conversation_id=5&limit=40&before_id=10"));
        QCOMPARE(chatIDs(*model), (QList<qint64>{7, 8, 9, 10, 11, 12, 13}));
        // This time the false of the page is taken over, because it was an older page.
        QVERIFY(!model->hasMore());

        // A page that fills a gap lands in id order.
        server->enqueueReply("GET", kChatDMPath, ScriptedReply::json(dmPageJSON({3, 20, 8}, false)));
        (void)awaitVoid(model->loadMessages(false));
        // From the page 3, 20, 8 the repeat 8 adds no row, 3 goes to the front and 20 to the end,
        // so the 7 rows become 9.
        QCOMPARE(chatIDs(*model), (QList<qint64>{3, 7, 8, 9, 10, 11, 12, 13, 20}));
        QCOMPARE(model->rowCount(), 9);
    }

    // What a merge tells the views: changed copies as one dataChanged span, ids newer or older
    // than every row as one insertion at that end, ids between rows as a reset, and nothing for
    // a page that changes nothing. "id:text" pairs; the held rows read "held".
    void mergeSignals_data() {
        QTest::addColumn<QList<qint64>>("held");
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("emitted");
        const QList<qint64> held{10, 11, 12, 13};
        // Copies equal to the held ones must emit nothing, or each poll would make the views
        // repaint.
        QTest::newRow("identical repeats") << held << QStringList{"12:held", "11:held"}
                                           << QStringList{"10:held", "11:held", "12:held", "13:held"} << "";
        // Rows 1 and 3 change and are reported as one span, which also covers the untouched row 2.
        // Of the two copies of 13 the later text, c, wins.
        QTest::newRow("changed copies") << held << QStringList{"13:b", "11:a", "13:c"}
                                        << QStringList{"10:held", "11:a", "12:held", "13:c"} << "changed 1-3";
        // The page is sorted and freed of repeats before it is inserted: 14 and 15 become rows 4
        // and 5, with the later text for 15.
        QTest::newRow("newer, unsorted, repeated")
            << held << QStringList{"15:x", "14:y", "15:z", "12:held"}
            << QStringList{"10:held", "11:held", "12:held", "13:held", "14:y", "15:z"} << "inserted 4-5";
        // The change is reported before the insertion, so it uses the old row 2 of id 12; after
        // two rows are put in front, the same message is at row 4.
        QTest::newRow("older with a change")
            << held << QStringList{"8:a", "12:b", "9:c"}
            << QStringList{"8:a", "9:c", "10:held", "11:held", "12:b", "13:held"}
            << "changed 2-2 inserted 0-1";
        // Id 15 falls between 10 and 20, which is enough for a reset; 5 and 25 alone would each
        // fit at an end.
        QTest::newRow("into a gap") << QList<qint64>{10, 20} << QStringList{"15:a", "25:b", "5:c"}
                                    << QStringList{"5:c", "10:held", "15:a", "20:held", "25:b"} << "reset";
        // An empty list has no rows to fall between, so filling it is an insertion and not a
        // reset.
        QTest::newRow("into nothing") << QList<qint64>{} << QStringList{"3:a", "1:b", "3:c"}
                                      << QStringList{"1:b", "3:c"} << "inserted 0-1";
    }

    void mergeSignals() {
        QFETCH(QList<qint64>, held);
        QFETCH(QStringList, page);
        QFETCH(QStringList, rows);
        QFETCH(QString, emitted);
        // Messages differ only in id and text, so a repeat with the same text is equal to the held
        // copy in every field.
        const auto message = [](qint64 id, const QString& text) {
            DMMessage m;
            m.id = id;
            m.conversationID = 5;
            m.msgType = QStringLiteral("text");
            m.body = text;
            return m;
        };
        auto model = makeModel();
        QList<DMMessage> first;
        for (const qint64 id : held)
            first.append(message(id, QStringLiteral("held")));
        // The held rows go in before the tester and the signal handlers are attached, so `seen`
        // records the second merge alone.
        model->merge(first);
        // Checks the model's signals and indexes against the rules of QAbstractItemModel while the
        // merge runs, and reports a breach as a test failure.
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList seen;
        connect(model.get(), &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex& a, const QModelIndex& b) {
                    // The rows are noted at the moment of the signal, and the three handlers share
                    // one list, so the order of the signals is checked as well.
                    seen.append(QStringLiteral("changed %1-%2").arg(a.row()).arg(b.row()));
                });
        connect(model.get(), &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex&, int a, int b) {
            seen.append(QStringLiteral("inserted %1-%2").arg(a).arg(b));
        });
        connect(model.get(), &QAbstractItemModel::modelReset, this,
                [&] { seen.append(QStringLiteral("reset")); });
        QList<DMMessage> merged;
        // An entry is cut at its first colon: "15:x" gives id 15 and text x. The entries are
        // passed on in the order written, since the order decides which repeat wins.
        for (const QString& entry : page)
            merged.append(message(entry.section(u':', 0, 0).toLongLong(), entry.section(u':', 1)));
        model->merge(merged);
        QStringList after;
        for (int row = 0; row < model->rowCount(); ++row)
            after.append(
                QStringLiteral("%1:%2").arg(model->messageAt(row).id).arg(model->messageAt(row).body));
        QCOMPARE(after, rows);
        QCOMPARE(seen.join(u' '), emitted);
    }

    // One load at a time: "加载更多" during a poll sends nothing.
    void loadingGuard() {
        auto model = makeModel();
        // Leaves one row and `hasMore` true, the state in which an older page can be asked for;
        // what stops the request below is then the running load.
        server->enqueueReply("GET", kChatDMPath, ScriptedReply::json(dmPageJSON({10}, true)));
        (void)awaitVoid(model->loadMessages(false));
        ScriptedReply slow = ScriptedReply::json(dmPageJSON({11}, true));
        // The delay keeps the poll under way long enough for the second call to meet it.
        slow.delayMs = 300;
        server->enqueueReply("GET", kChatDMPath, slow);
        // Kept in a variable and not awaited, so the test can go on while the load runs.
        auto polling = model->loadMessages(false);
        QTRY_VERIFY(model->loading());
        (void)awaitVoid(model->loadMessages(true)); // dropped, not queued
        QTRY_VERIFY(!model->loading());
        // The first load and the poll make two; a request for the older page would have been the
        // third.
        QCOMPARE(messageRequests().size(), 2);
    }

    // A reply for a member who is no longer signed in is dropped without a message; nothing is
    // asked while nobody is signed in.
    void memberGuard() {
        auto model = makeModel();
        ScriptedReply slow = ScriptedReply::json(dmPageJSON({10}, true));
        slow.delayMs = 300;
        server->enqueueReply("GET", kChatDMPath, slow);
        auto loading = model->loadMessages(false);
        // The member is changed only after the request has reached the server, so that it was sent
        // for member 1 and its reply arrives under member 2.
        QTRY_COMPARE(messageRequests().size(), 1);
        signInMember(2);
        // 500 ms outlasts the 300 ms delay of the reply, so the checks below look at the time
        // after it came.
        QTest::qWait(500);
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(!model->action()->message());
        // The dropped reply must still end the load, or the guard against a second load would
        // block every later one.
        QVERIFY(!model->loading());

        MacSession::shared().expire();
        (void)awaitVoid(model->loadMessages(false));
        (void)awaitVoid(model->loadMessages(true));
        // The count is still 1: both calls made while signed out returned without a request.
        QCOMPARE(messageRequests().size(), 1);
    }

    // The poll loads at once, then every 8 s only while the application is active, and sends
    // nothing while signed out.
    void poll() {
        server->setReply("GET", kChatDMPath, ScriptedReply::json(dmPageJSON({10}, false)));
        auto model = makeModel();
        bool active = false;
        // The model asks this function when it is about to poll, and the reference lets the test
        // switch the answer by setting `active`.
        model->startPolling([&active] { return active; });
        // The first load comes even though the application counts as inactive; only the repeats
        // depend on it.
        QTRY_COMPARE(messageRequests().size(), 1);
        QTRY_VERIFY(!model->loading());
        clock->advance(kChatPollIntervalMs);
        // Moving the clock costs no real time, so this wait gives an unwanted request the time to
        // show up.
        QTest::qWait(100);
        QCOMPARE(messageRequests().size(), 1);
        active = true;
        clock->advance(kChatPollIntervalMs);
        QTRY_COMPARE(messageRequests().size(), 2);
        QTRY_VERIFY(!model->loading());

        MacSession::shared().expire();
        // Lets the model notice the sign-out before the clock moves on.
        QTest::qWait(50);
        clock->advance(kChatPollIntervalMs);
        QTest::qWait(100);
        QCOMPARE(messageRequests().size(), 2);

        // Signing in restarts the poll with an immediate load.
        signInMember(1);
        // The clock was not moved here, so the third request comes from signing in and not from
        // the interval.
        QTRY_COMPARE(messageRequests().size(), 3);
        // Leaving the chat ends the poll; another full interval adds no request although the
        // application is still active and a member signed in.
        model->leave();
        QTRY_VERIFY(!model->loading());
        clock->advance(kChatPollIntervalMs);
        QTest::qWait(100);
        QCOMPARE(messageRequests().size(), 3);
    }

    // A send clears the text; a refused one keeps it, shows the error and still reloads.
    void sendText() {
        auto model = makeModel();
        server->setReply("GET", kChatDMPath, ScriptedReply::json(dmPageJSON({10}, false)));
        // Text of blanks and line breaks alone cannot be sent.
        model->setText(QStringLiteral(" \n "));
        QVERIFY(!model->canSendText());
        model->setText(QStringLiteral("  hi  "));
        QVERIFY(model->canSendText());
        server->enqueueReply("POST", kChatDMPath,
                             ScriptedReply::json(R"({"success":false,"message":"对方已拒收"})"));
        (void)awaitVoid(model->sendText());
        QCOMPARE(model->action()->message(), std::optional<QString>(QStringLiteral("对方已拒收")));
        // After a refusal the text stays as typed, blanks included, so the member can try again.
        QCOMPARE(model->text(), QStringLiteral("  hi  "));
        QCOMPARE(messageRequests().size(), 1);
        // Cleared so that the last check shows whether the second send sets a message of its own.
        model->action()->setMessage(std::nullopt);

        server->enqueueReply(
            "POST", kChatDMPath,
            ScriptedReply::json(R"({"success":true,"conversation":)" +
                                dmConversationJSON(5, "Lin", R"(,"status_message":"已发送")") +
                                R"(,"message":)" + dmMessageJSON(10, true) + "}"));
        (void)awaitVoid(model->sendText());
        // The requests to the path are the refused send at 0, its reload at 1 and the second send
        // at 2. The body goes out with its outer blanks, although they do not count when deciding
        // whether there is text to send.
        QCOMPARE(server->requestsTo(kChatDMPath).at(2).body,
                 QByteArray(
                     R"({"action":"send_text","conversation_id":5,"body":"  hi  ","source_app":"skyvane"})"));
        QCOMPARE(model->text(), QString());
        QCOMPARE(messageRequests().size(), 2);
        // The reply carried a status text in its conversation, which must not appear as an action
        // message.
        QVERIFY(!model->action()->message());
    }

    // A recall is followed by one reload. The model holds no rows at this point, so the call does
    // not depend on the message being loaded.
    void recallReloads() {
        auto model = makeModel();
        server->setReply("GET", kChatDMPath, ScriptedReply::json(dmPageJSON({10}, false)));
        server->setReply(
            "POST", kChatDMPath,
            ScriptedReply::json(R"({"success":true,"message":)" + dmMessageJSON(10, true, true) + "}"));
        (void)awaitVoid(model->recall(10));
        QCOMPARE(messageRequests().size(), 1);
        QVERIFY(MacChatModel::canRecall(*json_mine()));
    }

    // Voice playback downloads without the sign-in token and plays from memory; no output device
    // or a failed download says so.
    void playback() {
        // Built without the helper, because the test needs the player in hand to see what the
        // model gives it.
        auto* player = new FakeVoicePlayer();
        MacChatModel model(chatInitial(),
                           std::make_unique<FakeVoiceCapture>(std::make_shared<FakeCaptureState>()), player);
        server->setReply("GET", QStringLiteral("uploads/voice/1.m4a"),
                         ScriptedReply::bytes("RIFFvoice", "audio/mp4"));
        const QUrl url = apiURL(QStringLiteral("uploads/voice/1.m4a"));
        // With a token set, the missing Authorization header below shows that the download leaves
        // it out, not that there was none to send.
        APIClient::shared().setToken(QStringLiteral("secret-token"));
        (void)awaitVoid(model.playVoice(url));
        // The player gets the downloaded bytes unchanged, as one block.
        QCOMPARE(player->played, (QList<QByteArray>{"RIFFvoice"}));
        const QList<RecordedRequest> downloads = server->requestsTo(QStringLiteral("uploads/voice/1.m4a"));
        QCOMPARE(downloads.size(), 1);
        QVERIFY(!downloads[0].hasHeader("Authorization"));
        QVERIFY(!downloads[0].hasHeader("Cookie"));

        server->setReply("GET", QStringLiteral("uploads/voice/1.m4a"),
                         ScriptedReply::bytes("x", "audio/mp4", 404));
        (void)awaitVoid(model.playVoice(url));
        QCOMPARE(model.action()->message(), std::optional<QString>(QStringLiteral("无法播放语音")));

        // More than 10 MiB is refused, not buffered.
        server->setReply("GET", QStringLiteral("uploads/voice/1.m4a"),
                         ScriptedReply::bytes(QByteArray(10 * 1024 * 1024 + 1, 'a'), "audio/mp4"));
        // The expected text is the same as after the 404, so the old message is cleared; otherwise
        // it would satisfy the check by itself.
        model.action()->setMessage(std::nullopt);
        (void)awaitVoid(model.playVoice(url));
        QCOMPARE(model.action()->message(), std::optional<QString>(QStringLiteral("无法播放语音")));
        // Still one playback: neither the 404 body nor the file one byte over the limit reached
        // the player.
        QCOMPARE(player->played.size(), 1);

        player->output = false;
        (void)awaitVoid(model.playVoice(url));
        QCOMPARE(model.action()->message(), std::optional<QString>(QStringLiteral("没有可用的音频输出设备")));
        // The downloads are the good one, the 404 and the oversized one. With no output device the
        // model gives up before asking the server, so there is no fourth.
        QCOMPARE(server->requestsTo(QStringLiteral("uploads/voice/1.m4a")).size(), 3);

        // Compared with the count before leaving, since playing may have stopped the player
        // already.
        const int stopsBefore = player->stops;
        model.leave();
        QVERIFY(player->stops > stopsBefore);
    }

private:
    // A message of one's own with the other fields at their defaults, the plain case in which a
    // recall is allowed. It stands outside the private slots, so Qt Test does not run it as a
    // test.
    static std::optional<DMMessage> json_mine() {
        DMMessage message;
        message.isMine = true;
        return message;
    }
};

// The moc output for the class above has to come after it, hence the include on the next line.
SKYVANE_TEST_MAIN(TestChatModel)
#include "tst_chatmodel.moc"
