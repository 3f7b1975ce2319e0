/*
 * Checks how photo and message replies are decoded, and the small decisions the decoded items make
 * about themselves. The decoding tests flatten a reply into one line of text joined by bars, with
 * "none" for an empty optional and "fail" for a refused reply, and compare that with the row. The
 * item tests fill in only the members a decision depends on. Titles also depend on the language in
 * the shared preferences, so that test sets the language before it asks and removes it afterwards.
 */
#include "support/TestMain.h"

#include "support/Show.h"

#include "ModelTestSupport.h"

#include "model/JsonRead.h"
#include "model/MessageItem.h"
#include "model/MyPhotos.h"
#include "net/Preferences.h"

#include <QFile>

using namespace skyvane;
using skyvane::test::decodeText;
using skyvane::test::opt;
using skyvane::test::show;

namespace {

// Needs nothing from an element but its id, so photo and message lists can share it. A missing
// list gives "none" and an empty one "[]", which keeps the two apart in the expected texts.
template <class List> QString ids(const std::optional<List>& list) {
    if (!list)
        return QStringLiteral("none");
    QStringList parts;
    for (const auto& item : *list)
        parts << QString::number(item.id);
    return u'[' + parts.join(u',') + u']';
}

} // namespace

class TestMyPhotos : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void itemDecoding_data() {
        QTest::addColumn<QString>("json");
        // An empty title leaves two bars side by side, as in "42||none|none|none".
        QTest::addColumn<QString>("expected"); // "fail" or id|title|status|queueAhead|reviewerID
        QTest::newRow("id as text") << R"({"id":"42"})"
                                    << "42||none|none|none";
        // An id that cannot be read becomes 0 and the item is kept. Null and 4.5 in the next rows
        // do the same, so 0 can mean that the id was unreadable.
        QTest::newRow("id not an integer text") << R"({"id":"4x"})"
                                                << "0||none|none|none";
        QTest::newRow("id null") << R"({"id":null})"
                                 << "0||none|none|none";
        QTest::newRow("id fraction") << R"({"id":4.5})"
                                     << "0||none|none|none";
        // Null is taken as an empty title, but a title of the wrong kind fails the item, as the
        // next row shows.
        QTest::newRow("title null") << R"({"id":1,"title":null})"
                                    << "1||none|none|none";
        QTest::newRow("title number") << R"({"id":1,"title":5})"
                                      << "fail";
        QTest::newRow("status number") << R"({"id":1,"status":5})"
                                       << "fail";
        // Counts accept digits in a text, so "7" gives 7, and a value that cannot be read, such as
        // true, gives none without failing the item.
        QTest::newRow("counts leniently") << R"({"id":1,"queue_ahead_count":"7","reviewed_by_user_id":true})"
                                          << "1||none|7|none";
        // A fraction is not cut to 7 here; the count is simply missing.
        QTest::newRow("count with fraction") << R"({"id":1,"queue_ahead_count":7.5})"
                                             << "1||none|none|none";
        QTest::newRow("full") << R"({"id":3,"title":"t","status":"rejected","reviewed_by_user_id":9})"
                              << "3|t|rejected|none|9";
    }
    void itemDecoding() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const auto item = decodeText<MyPhotoItem>(json);
        // The order must follow the column comment in itemDecoding_data(), since the expected
        // texts are compared as a whole.
        const QString got = item ? QStringList{QString::number(item->id), item->title, show(item->status),
                                               show(item->queueAheadCount), show(item->reviewedByUserID)}
                                       .join(u'|')
                                 : QStringLiteral("fail");
        QCOMPARE(got, expected);
    }

    // Each list is taken whole or dropped; "data" falls back to "photos"; the reply fails only on
    // its own strict members.
    void response_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // "fail" or success|photos|data|stats
        const QString good = QStringLiteral(R"({"id":1,"title":"a"})");
        // Fails on its status, which must be a text. Its id of 2 would appear in the result if a
        // list were filtered instead of dropped.
        const QString bad = QStringLiteral(R"({"id":2,"status":5})");
        // The failed photos list does not harm the data list, and there is no fallback in this
        // direction: photos stays none although data was read.
        QTest::newRow("bad photos, good data")
            << QStringLiteral(R"({"success":true,"photos":[%1],"data":[%2]})").arg(bad, good)
            << "true|none|[1]|none";
        // The good element in photos is lost along with the bad one, so data has nothing to fall
        // back to. The placeholder %1 is filled in both places.
        QTest::newRow("bad in both")
            << QStringLiteral(R"({"success":true,"photos":[%1,%2],"data":[%1]})").arg(bad, good)
            << "true|none|none|none";
        QTest::newRow("photos only") << QStringLiteral(R"({"success":true,"photos":[%1]})").arg(good)
                                     << "true|[1]|[1]|none";
        // A data member of the wrong kind is handled like a missing one and takes its value from
        // photos.
        QTest::newRow("data not a list")
            << QStringLiteral(R"({"success":true,"photos":[%1],"data":{}})").arg(good) << "true|[1]|[1]|none";
        // One element that is not an object drops the whole list, where LossyDecodableArray would
        // have kept the good one.
        QTest::newRow("element not an object")
            << QStringLiteral(R"({"success":true,"data":[%1,3]})").arg(good) << "true|none|none|none";
        // A missing or null success reads as false, but a number is refused: 1 is not taken as
        // true.
        QTest::newRow("success absent") << R"({})"
                                        << "false|none|none|none";
        QTest::newRow("success null") << R"({"success":null})"
                                      << "false|none|none|none";
        QTest::newRow("success number") << R"({"success":1})"
                                        << "fail";
        QTest::newRow("message number") << R"({"success":true,"message":1})"
                                        << "fail";
        // Stats of the wrong kind fail the whole reply, while a broken list is only dropped. Null
        // is accepted and means no stats.
        QTest::newRow("stats text") << R"({"success":true,"stats":"x"})"
                                    << "fail";
        QTest::newRow("stats null") << R"({"success":true,"stats":null})"
                                    << "true|none|none|none";
        // Inside stats the members are read leniently: "12" gives 12, "87.5" gives 87.5, and false
        // gives none. The expected text lists approved, pending and pass rate in that order.
        QTest::newRow("stats lenient")
            << R"({"success":true,"stats":{"pass_rate":"87.5","approved_count":"12","pending_count":false}})"
            << "true|none|none|12/none/87.5";
        QTest::newRow("not an object") << R"([])"
                                       << "fail";
    }
    void response() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const auto reply = decodeText<MyPhotosResponse>(json);
        // Stays "fail" unless decoding produced a reply, so the members below are read only when
        // there are some.
        QString got = QStringLiteral("fail");
        if (reply) {
            const QString stats = reply->stats ? show(reply->stats->approvedCount) + u'/' +
                                                     show(reply->stats->pendingCount) + u'/' +
                                                     show(reply->stats->passRate)
                                               : QStringLiteral("none");
            got = QStringList{reply->success ? QStringLiteral("true") : QStringLiteral("false"),
                              ids(reply->photos), ids(reply->data), stats}
                      .join(u'|');
        }
        QCOMPARE(got, expected);
    }

    void realisticReply() {
        // The directory macro must expand to a string literal, because it is joined to the file
        // name at compile time.
        QFile file(QStringLiteral(SKYVANE_TEST_DATA_DIR "/my_photos.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto reply = json::decode<MyPhotosResponse>(file.readAll());
        // QVERIFY returns from the test when it fails, so the dereferences below are not reached
        // with an empty reply.
        QVERIFY(reply);
        QCOMPARE(ids(reply->data), QStringLiteral("[501,502]"));
        QCOMPARE(reply->data, reply->photos);
        // Refers to an element inside reply, so it is usable only while reply exists.
        const MyPhotoItem& pending = reply->data->at(0);
        QCOMPARE(pending.queueAheadCount, std::optional<qint64>(12));
        // Zero is a value that was read, not a missing one; the next check shows the missing case.
        QCOMPARE(pending.reviewInProgress, std::optional<qint64>(0));
        QCOMPARE(pending.expectedWaitSeconds, std::nullopt);
        QVERIFY(!pending.canReupload());
        // Candidates are tried in the order given. The medium image is expected, so the thumbnail
        // must have been passed over.
        QCOMPARE(show(pending.distinctImageURL({pending.thumbnailURL, pending.mediumURL, pending.largeURL})),
                 QStringLiteral("https://www.skyvane.example/uploads/p/m_501.jpg"));
        const MyPhotoItem& rejected = reply->data->at(1);
        QVERIFY(rejected.canReupload());
        QVERIFY(rejected.canAppeal());
        QCOMPARE(rejected.reviewedByUserID, std::optional<qint64>(9));
        // Here the large image is expected, so both smaller candidates were passed over.
        QCOMPARE(
            show(rejected.distinctImageURL({rejected.thumbnailURL, rejected.mediumURL, rejected.largeURL})),
            QStringLiteral("https://www.skyvane.example/uploads/p/l_502.jpg"));
        QVERIFY(reply->stats);
        QCOMPARE(reply->stats->approvedCount, std::optional<qint64>(12));
        QCOMPARE(reply->stats->pendingCount, std::nullopt);
        QCOMPARE(reply->stats->passRate, std::optional<double>(87.5));
        QCOMPARE(reply->stats->appealPassRate, std::optional<double>(50));
        QCOMPARE(reply->avgReviewTime, std::optional<qint64>(5400));
    }

    void itemEquality() {
        MyPhotoItem a;
        a.id = 1;
        MyPhotoItem b = a;
        QVERIFY(a == b);
        // The ids still match, so this fails if equality looks at the id alone.
        b.allowSocialSharing = 1;
        QVERIFY(!(a == b));
    }

    void canReuploadAndAppeal_data() {
        // In these columns "~" becomes an absent value through opt(), while an empty text stays a
        // present but empty one.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("reupload");
        QTest::addColumn<QString>("appeal");
        QTest::addColumn<bool>("canReupload");
        QTest::addColumn<bool>("canAppeal");
        QTest::newRow("rejected, nothing yet") << "rejected"
                                               << "~"
                                               << "~" << true << true;
        // Empty states block nothing, just like absent ones.
        QTest::newRow("rejected, empty states") << "rejected"
                                                << ""
                                                << "" << true << true;
        // A re-upload that is pending, rejected or approved blocks another re-upload, but leaves
        // the appeal open.
        QTest::newRow("re-upload pending") << "rejected"
                                           << "pending"
                                           << "~" << false << true;
        QTest::newRow("re-upload rejected") << "rejected"
                                            << "rejected"
                                            << "~" << false << true;
        QTest::newRow("re-upload approved") << "rejected"
                                            << "approved"
                                            << "~" << false << true;
        // A state outside those three does not block. The comparison is exact, so "Pending" with a
        // capital in the next row does not block either.
        QTest::newRow("re-upload other state") << "rejected"
                                               << "withdrawn"
                                               << "~" << true << true;
        QTest::newRow("re-upload Pending") << "rejected"
                                           << "Pending"
                                           << "~" << true << true;
        // A pending appeal closes only the appeal; re-uploading stays possible.
        QTest::newRow("appeal pending") << "rejected"
                                        << "~"
                                        << "pending" << true << false;
        // The status must be exactly "rejected" for either action, so a capital letter, another
        // status or no status refuses both.
        QTest::newRow("Rejected") << "Rejected"
                                  << "~"
                                  << "~" << false << false;
        QTest::newRow("approved") << "approved"
                                  << "~"
                                  << "~" << false << false;
        QTest::newRow("no status") << "~"
                                   << "~"
                                   << "~" << false << false;
    }
    void canReuploadAndAppeal() {
        QFETCH(QString, status);
        QFETCH(QString, reupload);
        QFETCH(QString, appeal);
        QFETCH(bool, canReupload);
        QFETCH(bool, canAppeal);
        MyPhotoItem item;
        item.status = opt(status);
        item.reuploadStatus = opt(reupload);
        item.appealStatus = opt(appeal);
        QCOMPARE(item.canReupload(), canReupload);
        QCOMPARE(item.canAppeal(), canAppeal);
    }

    void distinctImageURL_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("expected");
        // Relative results are expected to be resolved against this address.
        const QString base = QStringLiteral("https://www.skyvane.example/");
        // The query is left out when a candidate is compared with the file, so "u/a.jpg?w=1"
        // counts as the file itself and the second candidate is taken.
        QTest::newRow("thumbnail is file plus query") << "u/a.jpg"
                                                      << "u/a.jpg?w=1"
                                                      << "u/m.jpg" << base + "u/m.jpg";
        // The absolute file address ends with "u/a.jpg", so the relative candidate is the same
        // image. The chosen one keeps its own query, "?x=1".
        QTest::newRow("relative ends absolute file") << "https://cdn.test/u/a.jpg"
                                                     << "u/a.jpg"
                                                     << "u/m.jpg?x=1" << base + "u/m.jpg?x=1";
        QTest::newRow("no file, first wins") << "~"
                                             << "u/a.jpg"
                                             << "u/m.jpg" << base + "u/a.jpg";
        // An empty file must count as no file, because every path ends with an empty text and each
        // candidate would otherwise match. The empty first candidate is skipped.
        QTest::newRow("empty file, first wins") << ""
                                                << ""
                                                << "u/m.jpg" << base + "u/m.jpg";
        QTest::newRow("all empty") << "u/a.jpg"
                                   << ""
                                   << "~"
                                   << "none";
        // "a.jpg" is dropped too, since "u/a.jpg" ends with it, and with no candidate left the
        // result is none.
        QTest::newRow("all the file") << "u/a.jpg"
                                      << "u/a.jpg"
                                      << "a.jpg"
                                      << "none";
        // A path that differs only in case counts as a different image.
        QTest::newRow("case matters") << "u/a.jpg"
                                      << "U/A.JPG"
                                      << "~" << base + "U/A.JPG";
    }
    void distinctImageURL() {
        QFETCH(QString, file);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, expected);
        MyPhotoItem item;
        item.filePath = opt(file);
        // The item supplies only the file to compare with; the candidates and their order come
        // from the caller.
        QCOMPARE(show(item.distinctImageURL({opt(first), opt(second)})), expected);
    }

    void messagesList_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // "fail" or ids / first relatedID / first isRead
        // The numbers arrive as texts and are still read: "3", "42" and "1" give 3, 42 and 1.
        QTest::newRow("lenient numbers")
            << R"({"success":true,"data":[{"id":"3","type":"like","related_id":"42","is_read":"1"}]})"
            << "[3]|42|1";
        // As with photos, an unreadable id becomes 0 and the message stays in the list, while a
        // fractional related_id gives none.
        QTest::newRow("unreadable id") << R"({"success":true,"data":[{"id":"x","related_id":4.5}]})"
                                       << "[0]|none|none";
        // A reply that reports no success and carries no data is still a valid reply.
        QTest::newRow("no data") << R"({"success":false})"
                                 << "none";
        // Stricter than the photo lists: one message with content of the wrong kind fails the
        // whole reply instead of dropping the list.
        QTest::newRow("content number fails all")
            << R"({"success":true,"data":[{"id":1},{"id":2,"content":5}]})"
            << "fail";
        // Success is required here, whereas MyPhotosResponse reads a missing one as false. The
        // text "true" in the next row is refused as well.
        QTest::newRow("no success") << R"({"data":[]})"
                                    << "fail";
        QTest::newRow("success text") << R"({"success":"true"})"
                                      << "fail";
    }
    void messagesList() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const auto reply = decodeText<MessagesListResponse>(json);
        QString got = QStringLiteral("fail");
        if (reply) {
            got = ids(reply->data);
            // first() must not be called on an empty list, so the details of the first message are
            // added only when there is one.
            if (reply->data && !reply->data->isEmpty())
                got += u'|' + show(reply->data->first().relatedID) + u'|' + show(reply->data->first().isRead);
        }
        QCOMPARE(got, expected);
    }

    void typeTitle_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected");
        QTest::newRow("approve") << "zh-Hans"
                                 << "approve"
                                 << "审核通过";
        QTest::newRow("reject") << "zh-Hans"
                                << "reject"
                                << "审核拒绝";
        QTest::newRow("comment") << "zh-Hans"
                                 << "comment"
                                 << "新评论";
        QTest::newRow("reply") << "zh-Hans"
                               << "reply"
                               << "评论回复";
        QTest::newRow("like") << "zh-Hans"
                              << "like"
                              << "收到点赞";
        QTest::newRow("feedback_reply") << "zh-Hans"
                                        << "feedback_reply"
                                        << "反馈回复";
        QTest::newRow("delete") << "zh-Hans"
                                << "delete"
                                << "照片删除";
        QTest::newRow("permission_change") << "zh-Hans"
                                           << "permission_change"
                                           << "权限变更";
        QTest::newRow("system") << "zh-Hans"
                                << "system"
                                << "系统消息";
        // An absent type gets the general title, while an empty type, two rows below, stays empty.
        QTest::newRow("absent") << "zh-Hans"
                                << "~"
                                << "通知";
        // The match is exact, so "Approve" is not known as "approve" and is returned unchanged.
        QTest::newRow("capitalised, as sent") << "zh-Hans"
                                              << "Approve"
                                              << "Approve";
        QTest::newRow("empty") << "zh-Hans"
                               << ""
                               << "";
        QTest::newRow("english approve") << "en"
                                         << "approve"
                                         << "Review approved";
        QTest::newRow("english absent") << "en"
                                        << "~"
                                        << "Notifications";
        QTest::newRow("traditional like") << "zh-Hant"
                                          << "like"
                                          << "收到按讚";
        // A type without a known title is shown as received, whatever the language.
        QTest::newRow("unknown untranslated") << "en"
                                              << "活动"
                                              << "活动";
    }
    void typeTitle() {
        QFETCH(QString, language);
        QFETCH(QString, type);
        QFETCH(QString, expected);
        // The language must be stored before typeTitle() is called, because the item itself holds
        // none.
        Preferences::shared().setValue(QLatin1String(kLanguageKey), language);
        MessageItem item;
        item.type = opt(type);
        QCOMPARE(item.typeTitle(), expected);
        // Once the title has matched, the key is removed so that the next row starts without a
        // stored language.
        Preferences::shared().remove(QLatin1String(kLanguageKey));
    }
};

SKYVANE_TEST_MAIN(TestMyPhotos)
#include "tst_myphotos.moc"
