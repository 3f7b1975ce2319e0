/*
 * Runs the related-photos block against a fake server and checks the query it sends, the replies
 * it accepts, the sections it fills and what happens when the member changes during a request.
 * Most tests script the replies first, then show a block through shownBlock() and poll until the
 * request or the result turns up. sections() instead calls the sorting function directly, with
 * neither server nor widget. Server and session last for the whole run, so init() signs out,
 * clears the recorded requests and puts back the default related reply.
 */
#include "support/TestMain.h"

#include "app/AppTestSession.h"
#include "photo/MacRelatedPhotos.h"
#include "support/FakeServer.h"
#include "support/WindowHookRecorder.h"
#include "ui/MacPhotoTile.h"

#include <nlohmann/json.hpp>

#include "PhotoTestSupport.h"

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The defaults go with the rest of the tests: relatedReply(7) names this photo as its source, and
// items match it by registration B-32AB or uploader 5. Pass std::nullopt for a photo that lacks
// one of them.
PhotoDetail relatedTestPhoto(std::optional<QString> registration = QStringLiteral("B-32AB"),
                             std::optional<qint64> userID = 5) {
    PhotoDetail photo;
    photo.id = 7;
    photo.title = QStringLiteral("A350");
    photo.registrationNumber = std::move(registration);
    photo.userID = userID;
    return photo;
}

// An omitted registration is absent, while QString() is present but empty. The sections() rows use
// both, as items 12 and 13 show.
PhotoItem relatedTestItem(qint64 id, std::optional<QString> registration = {},
                          std::optional<qint64> userID = {}) {
    PhotoItem item;
    item.id = id;
    item.title = QStringLiteral("photo %1").arg(id);
    item.registrationNumber = std::move(registration);
    item.userID = userID;
    return item;
}

// Keeps the order of the items, so comparing the ids checks the order as well as the selection.
QList<qint64> relatedIDs(const QList<PhotoItem>& items) {
    QList<qint64> ids;
    for (const PhotoItem& item : items)
        ids.append(item.id);
    return ids;
}

// The recommended text is pasted in as it is, so it has to be a complete JSON array. The aircraft
// and photographer lists are left out of the reply.
QByteArray relatedReply(qint64 source, const QByteArray& recommended = R"([{"id":20,"title":"a"}])") {
    return R"({"success":true,"source_photo_id":)" + QByteArray::number(source) + R"(,"recommended":)" +
           recommended + "}";
}

} // namespace

class TestRelatedPhotos : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // The photo is set before the block is shown. The caller owns the block and has to keep it
    // until its last check, since the block is destroyed with the pointer.
    std::unique_ptr<MacRelatedPhotos> shownBlock(PhotoDetail photo = relatedTestPhoto()) {
        auto block = std::make_unique<MacRelatedPhotos>();
        block->resize(900, 600);
        block->setPhoto(std::move(photo));
        block->show();
        return block;
    }

    // Counts from the last clearRequests(), so within a test the first entry is that test's own
    // first request.
    QList<RecordedRequest> relatedRequests() const {
        return server->requestsTo(QStringLiteral("api/photo_related.php"));
    }

private Q_SLOTS:
    void initTestCase() {
        prepareSession();
        // Parented to the test object, which deletes it. The pointer is null until this point, so
        // the helpers that use it only work from init() onwards.
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    void init() {
        // Drops the member left by the row before: the "signed out" row of queryOrder follows two
        // rows that sign in.
        signOut();
        server->clearRequests();
        // A default that a test may replace before it shows its block. The preference reply is not
        // reset here, so a test that signs in has to script its own.
        server->setReply("GET", QStringLiteral("api/photo_related.php"),
                         ScriptedReply::json(relatedReply(7)));
    }

    void queryOrder_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QByteArray>("preference");
        QTest::addColumn<QByteArray>("query");
        QTest::newRow("preference on") << true << QByteArray(R"({"success":true,"enabled":true})")
                                       << QByteArray("id=7&context_version=2&personalized=1");
        QTest::newRow("preference off") << true << QByteArray(R"({"success":true,"enabled":false})")
                                        << QByteArray("id=7&context_version=2&personalized=0");
        // The preference reply says enabled, yet personalized stays 0: without a member the
        // setting does not count.
        QTest::newRow("signed out") << false << QByteArray(R"({"success":true,"enabled":true})")
                                    << QByteArray("id=7&context_version=2&personalized=0");
    }
    void queryOrder() {
        QFETCH(bool, signedIn);
        QFETCH(QByteArray, preference);
        QFETCH(QByteArray, query);
        // Scripted before the sign-in, so the row's answer is ready whichever later step asks for
        // it.
        server->setReply("GET", QStringLiteral("api/recommendation_behavior.php"),
                         ScriptedReply::json(preference));
        if (signedIn)
            signIn(member(5, QStringLiteral("user")));
        auto block = shownBlock();
        QTRY_COMPARE(relatedRequests().size(), 1);
        // The raw bytes are compared, so the order of the parameters counts too. As this is the
        // first request, a block that asked with personalized=0 before it knew the preference
        // would fail the "preference on" row.
        QCOMPARE(relatedRequests().first().rawQuery, query);
        QTRY_VERIFY(block->result().has_value());
        QCOMPARE(block->sectionTitles(), QStringList{QStringLiteral("猜你喜欢")});
        QCOMPARE(block->tiles().size(), 1);
        QCOMPARE(block->tiles().first()->id(), 20);
    }

    void sections_data() {
        QTest::addColumn<PhotoDetail>("photo");
        QTest::addColumn<QList<PhotoItem>>("recommended");
        QTest::addColumn<QList<PhotoItem>>("aircraft");
        QTest::addColumn<QList<PhotoItem>>("photographer");
        QTest::addColumn<QList<qint64>>("keptRecommended");
        QTest::addColumn<QList<qint64>>("keptAircraft");
        QTest::addColumn<QList<qint64>>("keptPhotographer");
        const QString reg = QStringLiteral("B-32AB");
        // Item 7 matches the registration in one list and the uploader in another, and is still
        // dropped because it is the photo on show.
        QTest::newRow("the photo on show is dropped everywhere")
            << relatedTestPhoto() << QList<PhotoItem>{relatedTestItem(7), relatedTestItem(8)}
            << QList<PhotoItem>{relatedTestItem(7, reg), relatedTestItem(9, reg)}
            << QList<PhotoItem>{relatedTestItem(7, {}, 5), relatedTestItem(10, {}, 5)} << QList<qint64>{8}
            << QList<qint64>{9} << QList<qint64>{10};
        // Of the four, only 11 stays: b-32ab equals B-32AB without regard to case, 12 has no
        // registration, 13 an empty one and 14 a different one.
        QTest::newRow("registration ignores case; none or empty is dropped")
            << relatedTestPhoto() << QList<PhotoItem>{}
            << QList<PhotoItem>{relatedTestItem(11, QStringLiteral("b-32ab")), relatedTestItem(12),
                                relatedTestItem(13, QString()), relatedTestItem(14, QStringLiteral("B-32AC"))}
            << QList<PhotoItem>{} << QList<qint64>{} << QList<qint64>{11} << QList<qint64>{};
        // Item 12 checks that an empty registration does not pass as a match for an absent one.
        QTest::newRow("no registration on show: no aircraft section")
            << relatedTestPhoto(std::nullopt) << QList<PhotoItem>{}
            << QList<PhotoItem>{relatedTestItem(11, reg), relatedTestItem(12, QString())}
            << QList<PhotoItem>{} << QList<qint64>{} << QList<qint64>{} << QList<qint64>{};
        QTest::newRow("photographer by uploader; none is dropped")
            << relatedTestPhoto() << QList<PhotoItem>{} << QList<PhotoItem>{}
            << QList<PhotoItem>{relatedTestItem(15, {}, 5), relatedTestItem(16, {}, 6), relatedTestItem(17)}
            << QList<qint64>{} << QList<qint64>{} << QList<qint64>{15};
        // Two absent uploaders are not a match. Two empty std::optional values compare equal, so a
        // bare == between the ids would keep item 17.
        QTest::newRow("no uploader on show: no photographer section")
            << relatedTestPhoto(reg, std::nullopt) << QList<PhotoItem>{} << QList<PhotoItem>{}
            << QList<PhotoItem>{relatedTestItem(15, {}, 5), relatedTestItem(17)} << QList<qint64>{}
            << QList<qint64>{} << QList<qint64>{};
        // Sections are filtered independently, so 30 may appear in all three. Listing 30 before 21
        // would reveal any sorting by id.
        QTest::newRow("one photo in two sections, server order kept")
            << relatedTestPhoto() << QList<PhotoItem>{relatedTestItem(30, reg, 5), relatedTestItem(21)}
            << QList<PhotoItem>{relatedTestItem(30, reg, 5)} << QList<PhotoItem>{relatedTestItem(30, reg, 5)}
            << QList<qint64>{30, 21} << QList<qint64>{30} << QList<qint64>{30};
    }
    void sections() {
        QFETCH(PhotoDetail, photo);
        QFETCH(QList<PhotoItem>, recommended);
        QFETCH(QList<PhotoItem>, aircraft);
        QFETCH(QList<PhotoItem>, photographer);
        QFETCH(QList<qint64>, keptRecommended);
        QFETCH(QList<qint64>, keptAircraft);
        QFETCH(QList<qint64>, keptPhotographer);
        MacRelatedResponse reply;
        reply.success = true;
        // Names the photo on show as the source, so the reply belongs to it and only the per-item
        // rules decide the outcome.
        reply.sourcePhotoID = photo.id;
        reply.recommended = recommended;
        reply.aircraft = aircraft;
        reply.photographer = photographer;
        const MacRelatedPhotos::Sections sections = MacRelatedPhotos::sectionsFor(reply, photo);
        QCOMPARE(relatedIDs(sections.recommended), keptRecommended);
        QCOMPARE(relatedIDs(sections.aircraft), keptAircraft);
        QCOMPARE(relatedIDs(sections.photographer), keptPhotographer);
    }

    // The only recommended item is the photo on show, so that section ends up empty and its title
    // must be missing too. That leaves one aircraft tile and four photographer tiles, five in all,
    // with item 40 first. Its title has to come through with the tags as plain characters.
    void showsOnlyNonEmptySectionsInOrder() {
        server->setReply("GET", QStringLiteral("api/photo_related.php"),
                         ScriptedReply::json(
                             R"({"success":true,"source_photo_id":7,"recommended":[{"id":7,"title":"self"}],
                "aircraft":[{"id":40,"title":"<b>a</b>","registration_number":"b-32ab"}],
                "photographer":[{"id":41,"title":"p","user_id":5},{"id":42,"title":"q","user_id":5},
                                {"id":43,"title":"r","user_id":5},{"id":44,"title":"s","user_id":5}]})"));
        auto block = shownBlock();
        QTRY_VERIFY(block->result().has_value());
        QCOMPARE(block->sectionTitles(),
                 (QStringList{QStringLiteral("该飞机的更多照片"), QStringLiteral("该摄影师的更多图片")}));
        QCOMPARE(block->tiles().size(), 5);
        QCOMPARE(block->tiles().first()->title(), QStringLiteral("<b>a</b>"));
        // Has to exist before the click, so that it records the window the tile asks for.
        WindowHookRecorder windows;
        block->tiles().first()->click();
        QCOMPARE(windows.opened(), QStringList{QStringLiteral("photo:40")});
    }

    // Every failure is silent: no section, no text.
    void rejectedReplies_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::newRow("another photo") << ScriptedReply::json(relatedReply(8));
        QTest::newRow("refused") << ScriptedReply::json(R"({"success":false,"source_photo_id":7})");
        // Only a JSON true counts as success: neither the text "1" in this row nor the number 1 in
        // the next is accepted.
        QTest::newRow("success as text") << ScriptedReply::json(R"({"success":"1","source_photo_id":7})");
        QTest::newRow("success as number") << ScriptedReply::json(R"({"success":1,"source_photo_id":7})");
        QTest::newRow("no source id") << ScriptedReply::json(R"({"success":true,"recommended":[]})");
        // One item with an unreadable id rejects the whole reply, including the valid item 20.
        QTest::newRow("one bad item")
            << ScriptedReply::json(relatedReply(7, R"([{"id":20,"title":"a"},{"id":"x"}])"));
        QTest::newRow("server error") << ScriptedReply::json(R"({"success":false})", 500);
        QTest::newRow("not JSON") << ScriptedReply::bytes("<html>", "text/html");
    }
    void rejectedReplies() {
        QFETCH(ScriptedReply, reply);
        server->setReply("GET", QStringLiteral("api/photo_related.php"), reply);
        auto block = shownBlock();
        QTRY_COMPARE(relatedRequests().size(), 1);
        // Nothing happening cannot be polled for, so the test gives the reply a fixed time to
        // arrive and be handled once the request has been seen.
        QTest::qWait(100);
        QVERIFY(!block->result());
        QVERIFY(block->sectionTitles().isEmpty());
        // Stricter than the check on titles: the block may not hold any child widget, so an error
        // label would fail here.
        QVERIFY(block->findChildren<QWidget*>().isEmpty());
    }

    // Here aircraft is null and the other two lists are missing. Unlike the rejected replies, this
    // one still yields a result, just without sections.
    void aMissingOrNullListIsEmpty() {
        server->setReply("GET", QStringLiteral("api/photo_related.php"),
                         ScriptedReply::json(R"({"success":true,"source_photo_id":7,"aircraft":null})"));
        auto block = shownBlock();
        QTRY_VERIFY(block->result().has_value());
        QVERIFY(block->sectionTitles().isEmpty());
    }

    void aStaleReplyAfterAChangeOfMemberIsDropped() {
        server->setReply("GET", QStringLiteral("api/recommendation_behavior.php"),
                         ScriptedReply::json(R"({"success":true,"enabled":false})"));
        signIn(member(5, QStringLiteral("user")));
        ScriptedReply slow = ScriptedReply::json(relatedReply(7, R"([{"id":50,"title":"for five"}])"));
        slow.delayMs = 600;
        // The queued reply answers the first request and the standing one below answers the next.
        // The reply for member 5 therefore arrives after the one for member 6.
        server->enqueueReply("GET", QStringLiteral("api/photo_related.php"), slow);
        server->setReply("GET", QStringLiteral("api/photo_related.php"),
                         ScriptedReply::json(relatedReply(7, R"([{"id":60,"title":"for six"}])")));
        auto block = shownBlock();
        QTRY_COMPARE(relatedRequests().size(), 1);
        // The change of member alone has to trigger a second request, as the photo stays the same.
        signIn(member(6, QStringLiteral("user")));
        QTRY_COMPARE(relatedRequests().size(), 2);
        QTRY_VERIFY(block->result().has_value());
        // Longer than the 600 ms delay, so the late reply has had time to arrive before the
        // checks. If it were taken, id 50 would replace 60.
        QTest::qWait(800);
        QCOMPARE(relatedIDs(block->result()->recommended), QList<qint64>{60});
        QCOMPARE(block->tiles().size(), 1);
        QCOMPARE(block->tiles().first()->id(), 60);
    }
};

SKYVANE_TEST_MAIN(TestRelatedPhotos)
#include "tst_relatedphotos.moc"
