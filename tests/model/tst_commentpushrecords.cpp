/*
 * Checks the decoding of photo comments with nested replies and of push notification switches, and
 * that both can be written back to JSON without loss. The table tests boil a decoded reply down to
 * one word or count, with "fail" for a reply that does not read. The round-trip tests go further:
 * they decode, write, and compare the outcome with the record or the text they began with. One
 * text holding the full set of switches serves both kinds of test.
 */
#include "support/TestMain.h"

#include "model/Comment.h"
#include "model/JsonRead.h"
#include "model/PushPreferences.h"

#include <QFile>

using namespace skyvane;

namespace {

// The order of the keys and the lack of spaces matter: the write test compares its output with
// this text byte for byte, and two table rows cut or replace exact pieces of it. A piece that no
// longer matched would leave the text whole, and the row would then decode instead of failing.
const char* kAllSwitches =
    R"({"custom_enabled":true,"review_approved":true,"review_rejected":false,)"
    R"("appeal_approved":true,"appeal_rejected":false,"featured":true,"like":false,)"
    R"("comment":true,"comment_reply":false,"photo_deleted":true,"feedback_reply":false,)"
    R"("permission_change":true,"dm_private":false,"dm_friend":true})";

} // namespace

class TestCommentPushRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void comments_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // "fail", "no data" or the first comment's reply count
        QTest::newRow("empty replies") << R"({"success":true,"data":[{"id":1,"replies":[]}]})"
                                       << "0";
        // Missing and null replies both read as absent, which is distinct from the empty list in
        // the row above that counts 0.
        QTest::newRow("no replies") << R"({"success":true,"data":[{"id":1}]})"
                                    << "none";
        QTest::newRow("replies null") << R"({"success":true,"data":[{"id":1,"replies":null}]})"
                                      << "none";
        QTest::newRow("photo_id as text") << R"({"success":true,"data":[{"id":1,"photo_id":"42"}]})"
                                          << "fail";
        // The fault sits one level down, in a reply whose is_liked is a number, and still the
        // outer reply as a whole fails to read.
        QTest::newRow("bad nested reply")
            << R"({"success":true,"data":[{"id":1,"replies":[{"id":2,"is_liked":0}]}]})"
            << "fail";
        QTest::newRow("comment without id") << R"({"success":true,"data":[{"content":"x"}]})"
                                            << "fail";
        QTest::newRow("no data") << R"({"success":false,"message":"m"})"
                                 << "no data";
    }
    void comments() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const auto reply = json::decode<CommentsListResponse>(json.toUtf8());
        QString got = QStringLiteral("fail");
        if (reply && !reply->data) {
            got = QStringLiteral("no data");
        } else if (reply) {
            // Taking the first comment needs a list that is not empty, so a row whose data is
            // expected to read must hold at least one comment.
            const auto& replies = reply->data->first().replies;
            got = replies ? QString::number(replies->size()) : QStringLiteral("none");
        }
        QCOMPARE(got, expected);
    }

    // Replies nest to any depth and survive a write and a read.
    void nestedRepliesRoundTrip() {
        QFile file(QStringLiteral(SKYVANE_TEST_DATA_DIR "/comments.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto reply = json::decode<CommentsListResponse>(file.readAll());
        QVERIFY(reply && reply->data);
        QCOMPARE(reply->data->size(), 2);
        const PhotoCommentItem& top = reply->data->first();
        QCOMPARE(top.parentID, std::nullopt);
        // Three steps down from the top comment. The steps are taken unchecked, so the fixture
        // must keep a first reply at each of these levels.
        const PhotoCommentItem& deepest = top.replies->at(0).replies->at(0).replies->at(0);
        QCOMPARE(deepest.id, qint64(4));
        QCOMPARE(deepest.content, std::optional<QString>(QStringLiteral("深")));
        // The deepest comment has an empty list of replies while the second top-level one has none
        // at all; decoding keeps the two apart.
        QVERIFY(deepest.replies && deepest.replies->isEmpty());
        QVERIFY(!reply->data->at(1).replies);

        // This JSON type sorts its keys, which does no harm here because the record is read back
        // by key and not by position.
        const nlohmann::json written = top;
        QCOMPARE(json::read<PhotoCommentItem>(written), top);
        // Absent fields are left out.
        const nlohmann::ordered_json second = reply->data->at(1);
        // The ordered JSON type keeps keys in the order they were written, so the text also pins
        // that id comes before content.
        QCOMPARE(QString::fromStdString(second.dump()), QStringLiteral(R"({"id":5,"content":"第二条"})"));
    }

    void pushPreferences_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // "fail", "none" or "present"
        QTest::newRow("all switches")
            << QStringLiteral(R"({"success":true,"preferences":%1})").arg(QLatin1String(kAllSwitches))
            << "present";
        QTest::newRow("no preferences") << R"({"success":true})"
                                        << "none";
        QTest::newRow("preferences null") << R"({"success":false,"preferences":null,"message":"m"})"
                                          << "none";
        // The comma before the key is cut along with it, so what remains is valid JSON and the
        // failure comes from the missing switch, not from broken syntax.
        QTest::newRow("lacks dm_friend")
            << QStringLiteral(R"({"success":true,"preferences":%1})")
                   .arg(QString::fromLatin1(kAllSwitches)
                            .replace(QStringLiteral(R"(,"dm_friend":true)"), QString()))
            << "fail";
        QTest::newRow("switch as number")
            << QStringLiteral(R"({"success":true,"preferences":%1})")
                   .arg(QString::fromLatin1(kAllSwitches)
                            .replace(QStringLiteral(R"("like":false)"), QStringLiteral(R"("like":0)")))
            << "fail";
        QTest::newRow("no success") << R"({"preferences":null})"
                                    << "fail";
    }
    void pushPreferences() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const auto reply = json::decode<PushPreferencesResponse>(json.toUtf8());
        // The outer choice must come first: preferences can be looked at only once the reply
        // itself has read.
        QCOMPARE(reply ? (reply->preferences ? QStringLiteral("present") : QStringLiteral("none"))
                       : QStringLiteral("fail"),
                 expected);
    }

    void pushPreferencesWriteAndCompare() {
        const auto prefs = json::decode<PushPreferences>(QByteArray(kAllSwitches));
        QVERIFY(prefs);
        QVERIFY(prefs->customEnabled && !prefs->like && prefs->dmFriend && !prefs->dmPrivate);
        // Ordered JSON is needed for the byte comparison below; the sorting type would put
        // appeal_approved ahead of custom_enabled.
        const nlohmann::ordered_json written = *prefs;
        QCOMPARE(QByteArray::fromStdString(written.dump()), QByteArray(kAllSwitches));
        PushPreferences other = *prefs;
        QCOMPARE(other, *prefs);
        // Changing a single switch, the last in the text, must be enough to make two records
        // unequal.
        other.dmFriend = false;
        QVERIFY(!(other == *prefs));
    }
};

SKYVANE_TEST_MAIN(TestCommentPushRecords)
#include "tst_commentpushrecords.moc"
