/*
 * Decodes small JSON documents into the direct-message records and checks which are accepted, what
 * an absent or null key turns into, and which are refused. A table drives the accept-or-refuse
 * cases; separate tests look at the decoded values, at the choice between several image addresses,
 * and at writing a message back to JSON. The tests share only the constant fragments and the
 * builder in the unnamed namespace, so none depends on another or on their order. No server is set
 * up; apiURL() serves to build the expected addresses.
 */
#include "support/TestMain.h"

#include "community/DMRecords.h"
#include "model/JsonRead.h"
#include "net/APIClient.h"

using namespace skyvane;

namespace {

// Pasted unquoted as the value of "peer" in the table below, so it has to remain one complete JSON
// object.
const QByteArray kBriefPeer = R"({"id":9,"username":"Lin"})";
// Holds only id, peer and initiated_as; the table shows that leaving out either of the last two
// makes the record undecodable.
const QByteArray kMinimalConversation =
    R"({"id":5,"peer":{"id":9,"username":"Lin"},"initiated_as":"friend"})";

// extra is pasted straight after the created_at value, so it must be empty or begin with a comma:
// `,"photo":null` gives `..."created_at":"t","photo":null}`. A key that is already in the base
// text cannot be changed this way, as it would then appear twice.
QByteArray messageWith(const QByteArray& extra) {
    return R"({"id":1,"conversation_id":5,"sender_id":9,"is_mine":false,"msg_type":"text","body":"b",)"
           R"("is_recalled":false,"created_at":"t")" +
           extra + "}";
}

} // namespace

class TestDMRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void conversationDefaults() {
        const auto conversation = json::decode<DMConversation>(kMinimalConversation);
        QVERIFY(conversation);
        // The defaults do not all point the same way: with the keys absent, unlocked and the three
        // send permissions are true, while the flags checked next are false. Value-initialising
        // the whole record would break this.
        QVERIFY(conversation->unlocked);
        QVERIFY(conversation->canSendText && conversation->canSendPhoto && conversation->canSendVoice);
        QVERIFY(!conversation->isFriend && !conversation->pushMuted && !conversation->canBlock);
        QVERIFY(!conversation->privateIntroPending && !conversation->blockedByPeer &&
                !conversation->peerDeletedMe);
        QCOMPARE(conversation->lastMessagePreview, QString());
        QCOMPARE(conversation->unreadCount, 0);
        QVERIFY(!conversation->statusMessage && !conversation->lastMessageAt &&
                !conversation->lastMessageSenderID);

        // An explicit null counts as an absent key, so unlocked and can_send_text come out true
        // rather than false. A value of the wrong type is another matter and is refused, as the
        // table shows.
        const auto nulls = json::decode<DMConversation>(
            R"({"id":5,"peer":{"id":9,"username":"Lin"},"initiated_as":"friend","unlocked":null,"can_send_text":null,"unread_count":null})");
        QVERIFY(nulls);
        QVERIFY(nulls->unlocked && nulls->canSendText);
        QCOMPARE(nulls->unreadCount, 0);
    }

    // Each record family: what makes it undecodable.
    void strictness_data() {
        // strictness() fetches these columns by name and type, so a change here has to be repeated
        // there.
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("conversation without peer")
            << QByteArray(R"({"id":5,"initiated_as":"friend"})") << "conversation" << false;
        QTest::newRow("conversation without initiated_as")
            << QByteArray(R"({"id":5,"peer":)" + kBriefPeer + "}") << "conversation" << false;
        // is_friend may be left out, but once present it must be a real boolean; 1 is not
        // converted to true.
        QTest::newRow("friend flag as number")
            << QByteArray(R"({"id":5,"peer":)" + kBriefPeer + R"(,"initiated_as":"f","is_friend":1})")
            << "conversation" << false;
        QTest::newRow("unread as text")
            << QByteArray(R"({"id":5,"peer":)" + kBriefPeer + R"(,"initiated_as":"f","unread_count":"2"})")
            << "conversation" << false;
        QTest::newRow("peer id as text") << QByteArray(R"({"id":"9","username":"Lin"})") << "peer" << false;
        QTest::newRow("peer without name") << QByteArray(R"({"id":9})") << "peer" << false;
        // The control for the rows that add one key to the same base: since this decodes, a
        // refusal below comes from the added key.
        QTest::newRow("message minimal") << messageWith("") << "message" << true;
        QTest::newRow("message null photo") << messageWith(R"(,"photo":null)") << "message" << true;
        // An optional part that is present but incomplete fails the whole message, whereas the
        // null photo above merely leaves it without one.
        QTest::newRow("message bad photo") << messageWith(R"(,"photo":{"id":3})") << "message" << false;
        QTest::newRow("message duration text")
            << messageWith(R"(,"voice_duration":"3")") << "message" << false;
        // Written out in full because messageWith() already supplies is_recalled as false.
        QTest::newRow("message recalled as 0")
            << QByteArray(
                   R"({"id":1,"conversation_id":5,"sender_id":9,"is_mine":false,"msg_type":"text","body":"b","is_recalled":0,"created_at":"t"})")
            << "message" << false;
        QTest::newRow("message without body")
            << QByteArray(
                   R"({"id":1,"conversation_id":5,"sender_id":9,"is_mine":false,"msg_type":"text","is_recalled":false,"created_at":"t"})")
            << "message" << false;
        QTest::newRow("gallery photo")
            << QByteArray(R"({"id":1,"title":"t","username":"u"})") << "gallery" << true;
        QTest::newRow("gallery without user") << QByteArray(R"({"id":1,"title":"t"})") << "gallery" << false;
        // A list is all or nothing. The first element decodes on its own, yet the second, which
        // has no peer, refuses the whole reply instead of shortening it to one conversation.
        QTest::newRow("list one bad element")
            << QByteArray(R"({"success":true,"conversations":[)" + kMinimalConversation + R"(,{"id":6}]})")
            << "list" << false;
        QTest::newRow("list without success") << QByteArray(R"({"conversations":[]})") << "list" << false;
        QTest::newRow("send reply, message as text")
            << QByteArray(R"({"success":false,"message":"no"})") << "send" << true;
        // A message that is neither object nor text is tolerated here, unlike the badly typed
        // fields of the records above.
        QTest::newRow("send reply, odd message")
            << QByteArray(R"({"success":false,"message":5})") << "send" << true;
    }
    void strictness() {
        QFETCH(QByteArray, document);
        QFETCH(QString, kind);
        QFETCH(bool, decodes);
        // A kind that matches no branch leaves this false, so a new kind in the table needs its
        // own branch here.
        bool decoded = false;
        if (kind == u"conversation")
            decoded = json::decode<DMConversation>(document).has_value();
        else if (kind == u"peer")
            decoded = json::decode<DMUserBrief>(document).has_value();
        else if (kind == u"message")
            decoded = json::decode<DMMessage>(document).has_value();
        else if (kind == u"gallery")
            decoded = json::decode<DMGalleryPhoto>(document).has_value();
        else if (kind == u"list")
            decoded = json::decode<DMConversationsResponse>(document).has_value();
        else if (kind == u"send")
            decoded = json::decode<DMSendTextResponse>(document).has_value();
        QCOMPARE(decoded, decodes);
    }

    void messageOrText() {
        // The same "message" key may carry a record or a plain text. The decoder sorts it into
        // message or messageText, and at most one of the two is filled.
        const auto object =
            json::decode<DMRecallResponse>(R"({"success":true,"message":)" + messageWith("") + "}");
        QVERIFY(object && object->message && !object->messageText);
        const auto text = json::decode<DMRecallResponse>(R"({"success":false,"message":"late"})");
        QVERIFY(text && !text->message);
        QCOMPARE(text->messageText, QStringLiteral("late"));
        // The object lacks nearly all message keys, so neither field is filled, but the reply
        // itself still decodes and its success flag stays readable.
        const auto broken = json::decode<DMRecallResponse>(R"({"success":false,"message":{"id":1}})");
        QVERIFY(broken && !broken->message && !broken->messageText);
        // A whole JSON number is accepted for the double field, while the text "3" is refused in
        // the table above.
        const auto duration = json::decode<DMMessage>(messageWith(R"(,"voice_duration":3)"));
        QVERIFY(duration);
        QCOMPARE(duration->voiceDuration, std::optional<double>(3.0));
    }

    void imageAddresses() {
        // Fields are filled one at a time without clearing the earlier ones, which shows the order
        // of preference: avatarURL, then avatar, then the default picture. A missing value and an
        // empty string both count as not set.
        DMUserBrief peer{9, QStringLiteral("Lin"), std::nullopt, QString()};
        QCOMPARE(peer.avatarImageURL(), apiURL(QStringLiteral("images/default-avatar.png")));
        peer.avatar = QStringLiteral("uploads/a.png");
        QCOMPARE(peer.avatarImageURL(), apiURL(QStringLiteral("uploads/a.png")));
        peer.avatarURL = QStringLiteral("https://cdn.example/b.png");
        QCOMPARE(peer.avatarImageURL(), QUrl(QStringLiteral("https://cdn.example/b.png")));

        // With no address at all there is no URL, not a default picture as for a peer. When both
        // sizes are set, the medium one wins.
        DMPhotoAttachment photo{3, QStringLiteral("t"), QString(), std::nullopt};
        QVERIFY(!photo.imageURL());
        photo.thumbnailURL = QStringLiteral("t.jpg");
        photo.mediumURL = QStringLiteral("m.jpg");
        QCOMPARE(photo.imageURL(), std::optional<QUrl>(apiURL(QStringLiteral("m.jpg"))));

        // Both sizes are set again, but here t.jpg is chosen, the reverse of the attachment above.
        // The values are given by position, so reordering the record's fields would shift them.
        DMGalleryPhoto gallery{1,
                               QStringLiteral("t"),
                               QStringLiteral("u"),
                               QStringLiteral("t.jpg"),
                               QStringLiteral("m.jpg"),
                               std::nullopt};
        QCOMPARE(gallery.imageURL(), std::optional<QUrl>(apiURL(QStringLiteral("t.jpg"))));
    }

    void roundTripAndHash() {
        const auto message = json::decode<DMMessage>(messageWith(
            R"(,"photo":{"id":3,"title":"p","medium_url":"m.jpg"},"voice_duration":2.5,"source_app":"x")"));
        QVERIFY(message);
        // voice_url was not in the input, so its key must be left out on writing, not written as
        // null.
        nlohmann::ordered_json written;
        to_json(written, *message);
        QVERIFY(!written.contains("voice_url"));
        const std::string dumped = written.dump();
        const auto again = json::decode<DMMessage>(QByteArray::fromStdString(dumped));
        QVERIFY(again);
        QCOMPARE(*again, *message);
        // Equal messages must hash alike, or lookups in a QHash or QSet would miss them.
        QCOMPARE(qHash(*again), qHash(*message));
        // Only one flag differs, so equality has to take isRecalled into account. The hashes are
        // not compared, since unequal values may share one.
        DMMessage other = *message;
        other.isRecalled = true;
        QVERIFY(other != *message);
    }
};

SKYVANE_TEST_MAIN(TestDMRecords)
#include "tst_dmrecords.moc"
