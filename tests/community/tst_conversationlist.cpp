/*
 * Checks the conversation list model on its own, without a view: filtering, selection and loading.
 * The first two work on a fixed in-memory list, while loading talks to a scripted HTTP server
 * shared by the whole class. The model keeps the full list and derives the visible rows from the
 * query, so tests compare both sides. Before each test the recorded requests are cleared and
 * member 1 signs in, because a change of member empties the model.
 */
#include "support/TestMain.h"

#include "CommunityTestSupport.h"
#include "community/MacConversationListModel.h"
#include "model/JsonRead.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "net/Preferences.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "ui/MacActionState.h"

using namespace skyvane;
using namespace skyvane::test;

namespace {

const QString kListDMPath = QStringLiteral("api/mobile/dm.php");

// Each entry covers one kind of match: accents in a name, Chinese text, an accent in a preview,
// and markup that has to be treated as plain characters.
QList<DMConversation> listSample() {
    const auto make = [](qint64 id, const char* name, const char* preview) {
        DMConversation conversation;
        conversation.id = id;
        conversation.peer.username = QString::fromUtf8(name);
        conversation.lastMessagePreview = QString::fromUtf8(preview);
        return conversation;
    };
    return {make(1, "Zoë Chen", "see you at ZSSS"), make(2, "李明", "东航的新涂装"),
            make(3, "Ana", "Café stop"), make(4, "<b>bold</b>", "plain")};
}

// Keeps the order of the list, so comparing ids also checks the sequence.
QList<qint64> listIDs(const QList<DMConversation>& conversations) {
    QList<qint64> ids;
    for (const DMConversation& conversation : conversations)
        ids.append(conversation.id);
    return ids;
}

} // namespace

class TestConversationList : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    void init() {
        // loads() counts requests from zero, so those of earlier tests have to go first.
        server->clearRequests();
        signInMember(1);
    }

    void filter_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("empty lists all") << "" << QList<qint64>{1, 2, 3, 4};
        QTest::newRow("case") << "zoë" << QList<qint64>{1};
        QTest::newRow("accents") << "zoe" << QList<qint64>{1};
        QTest::newRow("preview accents") << "cafe" << QList<qint64>{3};
        QTest::newRow("preview case") << "zsss" << QList<qint64>{1};
        QTest::newRow("CJK name") << "李" << QList<qint64>{2};
        QTest::newRow("CJK preview") << "东航" << QList<qint64>{2};
        // The leading space is part of the query. The name begins with the letter and no preview
        // contains a space followed by "ana", so nothing matches.
        QTest::newRow("untrimmed query kept") << " ana" << QList<qint64>{};
        QTest::newRow("inner space") << "see you" << QList<qint64>{1};
        QTest::newRow("markup is text") << "<b>" << QList<qint64>{4};
        QTest::newRow("no match") << "qqq" << QList<qint64>{};
    }
    void filter() {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, ids);
        MacConversationListModel model;
        model.setConversations(listSample());
        model.setQuery(query);
        QCOMPARE(listIDs(model.filteredConversations()), ids);
        // The row count seen by a view has to agree with the filtered list.
        QCOMPARE(model.rowCount(), ids.size());
    }

    // A search that hides the selected conversation keeps it open: the lookup uses the whole list.
    void selectionSurvivesSearch() {
        MacConversationListModel model;
        model.setConversations(listSample());
        model.setSelectedID(3);
        model.setQuery(QStringLiteral("qqq"));
        // The selected row refers to the filtered rows, so it is -1 while the search hides the
        // conversation, although the selected id still leads to it.
        QCOMPARE(model.selectedRow(), -1);
        QVERIFY(model.selectedConversation());
        QCOMPARE(model.selectedConversation()->id, 3);
        // A reload without it empties the right pane.
        model.setConversations(listSample().mid(0, 2));
        // The first two samples have ids 1 and 2, so id 3 is gone from the full list and the
        // lookup finds nothing.
        QVERIFY(!model.selectedConversation());
    }

    // A load replaces the list whole, in server order; a failure keeps it and says why; a reply
    // for a previous member is dropped; a change of member empties the list at once.
    void loads() {
        MacConversationListModel model;
        // The ids come as 9 and then 4, so a model that sorted them in ascending order would fail
        // here.
        server->enqueueReply("GET", kListDMPath,
                             ScriptedReply::json(R"({"success":true,"conversations":[)" +
                                                 dmConversationJSON(9) + "," + dmConversationJSON(4) + "]}"));
        (void)awaitVoid(model.loadConversations());
        QCOMPARE(listIDs(model.conversations()), (QList<qint64>{9, 4}));

        server->enqueueReply("GET", kListDMPath, ScriptedReply::json(R"({"success":false})"));
        (void)awaitVoid(model.loadConversations());
        // The refusal carries no text of its own, so the fallback is shown and the two loaded
        // conversations stay.
        QCOMPARE(model.action()->message(), std::optional<QString>(QStringLiteral("加载失败")));
        QCOMPARE(model.conversations().size(), 2);
        // Cleared so that the last check of this test can tell whether the dropped reply set a
        // message.
        model.action()->setMessage(std::nullopt);

        model.setSelectedID(9);
        ScriptedReply slow =
            ScriptedReply::json(R"({"success":true,"conversations":[)" + dmConversationJSON(1) + "]}");
        slow.delayMs = 300;
        server->enqueueReply("GET", kListDMPath, slow);
        auto loading = model.loadConversations();
        // Two loads came before, so a third recorded request means that this one has reached the
        // server. Switching members earlier could cancel the load before it was sent and would
        // test something else.
        QTRY_COMPARE(server->requestsTo(kListDMPath).size(), 3);
        signInMember(2);
        QVERIFY(model.conversations().isEmpty());
        QVERIFY(!model.selectedID());
        // Longer than the 300 ms delay, so the late reply for the former member has time to
        // arrive. It must neither fill the list nor leave an error.
        QTest::qWait(500);
        QVERIFY(model.conversations().isEmpty());
        QVERIFY(!model.action()->message());
    }
};

SKYVANE_TEST_MAIN(TestConversationList)
#include "tst_conversationlist.moc"
