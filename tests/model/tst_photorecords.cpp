#include "support/TestMain.h"

#include "support/Show.h"

#include "ModelTestSupport.h"

#include "model/JsonRead.h"
#include "model/PhotoDetail.h"
#include "model/PhotoItem.h"

#include <QFile>

using namespace skyvane;
using skyvane::test::decodeText;
using skyvane::test::opt;
using skyvane::test::show;
using Json = nlohmann::json;

namespace {

QString detailField(const PhotoDetail& d, const QString& name) {
    if (name == u"id") return QString::number(d.id);
    if (name == u"title") return d.title;
    if (name == u"photoTypesDisplay") return show(d.photoTypesDisplay);
    if (name == u"viewsCount") return show(d.viewsCount);
    if (name == u"likesCount") return show(d.likesCount);
    if (name == u"isLiked") return show(d.isLiked);
    if (name == u"isHot") return show(d.isHot);
    if (name == u"hotReason") return show(d.hotReason);
    if (name == u"exif") return show(d.exif);
    if (name == u"ai") return d.ai ? QStringLiteral("present") : QStringLiteral("none");
    if (name == u"aiReasons") return d.ai ? show(d.ai->reasons) : QStringLiteral("no ai");
    if (name == u"aiConfidence") return d.ai ? show(d.ai->confidence) : QStringLiteral("no ai");
    if (name == u"aiStatus") return d.ai ? show(d.ai->status) : QStringLiteral("no ai");
    if (name == u"reviewers") return d.reviewers ? QString::number(d.reviewers->size()) : QStringLiteral("none");
    if (name == u"status") return show(d.status);
    qFatal("unknown field");
}

} // namespace

class TestPhotoRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The tile is strict: a field of the wrong kind fails the tile, absent optionals are none.
    void photoItemDecoding_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // "fail" or id|title|likes|isLiked|file
        QTest::newRow("minimal") << R"({"id":1,"title":"t"})" << "1|t|none|none|none";
        QTest::newRow("full") << R"({"id":2.0,"title":"t","likes_count":4,"is_liked":false,"file_path":"a.jpg","x":[]})"
                              << "2|t|4|false|a.jpg";
        QTest::newRow("null optionals") << R"({"id":1,"title":"t","likes_count":null,"file_path":null})" << "1|t|none|none|none";
        QTest::newRow("no title") << R"({"id":1})" << "fail";
        QTest::newRow("id as text") << R"({"id":"1","title":"t"})" << "fail";
        QTest::newRow("count as text") << R"({"id":1,"title":"t","likes_count":"4"})" << "fail";
        QTest::newRow("flag as number") << R"({"id":1,"title":"t","is_liked":1})" << "fail";
        QTest::newRow("count with fraction") << R"({"id":1,"title":"t","likes_count":4.5})" << "fail";
        QTest::newRow("not an object") << R"([1])" << "fail";
    }
    void photoItemDecoding() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const auto item = decodeText<PhotoItem>(json);
        const QString got = item ? QStringList{QString::number(item->id), item->title, show(item->likesCount),
                                               show(item->isLiked), show(item->filePath)}
                                       .join(u'|')
                                 : QStringLiteral("fail");
        QCOMPARE(got, expected);
    }

    // Written back under the same keys with absent fields left out; reading it gives the same tile.
    void photoItemRoundTrip() {
        PhotoItem item;
        item.id = 9;
        item.title = QStringLiteral("标题");
        item.thumbnailURL = QStringLiteral("t.jpg");
        item.isLiked = true;
        item.likesCount = 0;
        const Json written = item;
        QCOMPARE(QString::fromStdString(written.dump()),
                 QStringLiteral(R"({"id":9,"is_liked":true,"likes_count":0,"thumbnail_url":"t.jpg","title":"标题"})"));
        QCOMPARE(json::read<PhotoItem>(written), item);
        const nlohmann::ordered_json ordered = item;
        QCOMPARE(QString::fromStdString(ordered.dump()),
                 QStringLiteral(R"({"id":9,"title":"标题","thumbnail_url":"t.jpg","likes_count":0,"is_liked":true})"));
    }

    // The page and home lists are strict: one bad element fails the whole reply.
    void listReplies_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // "fail" or sizes
        QTest::newRow("gallery both keys") << "gallery" << R"({"success":true,"photos":[{"id":1,"title":"a"}],"data":[],"total":1})" << "1|0";
        QTest::newRow("gallery neither") << "gallery" << R"({"success":false})" << "none|none";
        QTest::newRow("gallery photo without title") << "gallery" << R"({"success":true,"photos":[{"id":1,"title":"a"},{"id":2}]})" << "fail";
        QTest::newRow("gallery no success") << "gallery" << R"({"photos":[]})" << "fail";
        QTest::newRow("featured") << "featured" << R"({"success":true,"data":[{"id":1,"featured_id":3,"hero_url":"h.jpg"}]})" << "1";
        QTest::newRow("featured without data") << "featured" << R"({"success":true})" << "fail";
        QTest::newRow("featured data null") << "featured" << R"({"success":true,"data":null})" << "fail";
        QTest::newRow("featured bad element") << "featured" << R"({"success":true,"data":[{"id":1,"photo_id":"2"}]})" << "fail";
        QTest::newRow("hot") << "hot" << R"({"success":true,"data":[{"id":1,"hot_reason":"r"},{"id":2}]})" << "2";
        QTest::newRow("hot without data") << "hot" << R"({"success":true,"message":"m"})" << "fail";
        QTest::newRow("hot bad element") << "hot" << R"({"success":true,"data":[{"id":1,"title":5}]})" << "fail";
    }
    void listReplies() {
        QFETCH(QString, kind);
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QString got = QStringLiteral("fail");
        const auto size = [](const auto& list) { return list ? QString::number(list->size()) : QStringLiteral("none"); };
        if (kind == u"gallery") {
            if (auto r = decodeText<GalleryResponse>(json))
                got = size(r->photos) + u'|' + size(r->data);
        } else if (kind == u"featured") {
            if (auto r = decodeText<FeaturedResponse>(json))
                got = QString::number(r->data.size());
        } else if (auto r = decodeText<HotPhotosResponse>(json)) {
            got = QString::number(r->data.size());
        }
        QCOMPARE(got, expected);
    }

    void tileImages_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("first");  // tile: thumbnail; featured/hot: medium
        QTest::addColumn<QString>("second"); // tile: medium; featured/hot: thumbnail
        QTest::addColumn<QString>("third");  // tile: file; featured/hot: hero
        QTest::addColumn<QString>("fourth"); // featured/hot: file
        QTest::addColumn<QString>("expected");
        const QString base = QStringLiteral("https://www.skyvane.example/");
        QTest::newRow("tile thumbnail") << "tile" << "t.jpg" << "m.jpg" << "f.jpg" << "~" << base + "t.jpg";
        QTest::newRow("tile empty thumbnail") << "tile" << "" << "m.jpg" << "f.jpg" << "~" << base + "m.jpg";
        QTest::newRow("tile only file") << "tile" << "~" << "~" << "f.jpg" << "~" << base + "f.jpg";
        QTest::newRow("tile nothing") << "tile" << "" << "~" << "" << "~" << "none";
        QTest::newRow("tile blank counts") << "tile" << " " << "m.jpg" << "~" << "~" << base;
        QTest::newRow("tile absolute http upgraded") << "tile" << "http://img.skyvane.example/t.jpg" << "~" << "~" << "~"
                                                    << "https://img.skyvane.example/t.jpg";
        QTest::newRow("featured medium") << "featured" << "m.jpg" << "t.jpg" << "h.jpg" << "f.jpg" << base + "m.jpg";
        QTest::newRow("featured hero") << "featured" << "" << "~" << "h.jpg" << "f.jpg" << base + "h.jpg";
        QTest::newRow("featured file") << "featured" << "~" << "" << "" << "f.jpg" << base + "f.jpg";
        QTest::newRow("featured nothing") << "featured" << "~" << "~" << "~" << "" << "none";
        QTest::newRow("hot thumbnail") << "hot" << "" << "t.jpg" << "h.jpg" << "f.jpg" << base + "t.jpg";
        QTest::newRow("hot nothing") << "hot" << "~" << "~" << "~" << "~" << "none";
    }
    void tileImages() {
        QFETCH(QString, kind);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, third);
        QFETCH(QString, fourth);
        QFETCH(QString, expected);
        std::optional<QUrl> url;
        if (kind == u"tile") {
            PhotoItem item;
            item.thumbnailURL = opt(first);
            item.mediumURL = opt(second);
            item.filePath = opt(third);
            url = item.imageURL();
        } else if (kind == u"featured") {
            FeaturedItem item;
            item.mediumURL = opt(first);
            item.thumbnailURL = opt(second);
            item.heroURL = opt(third);
            item.filePath = opt(fourth);
            url = item.imageURL();
        } else {
            HotPhotoItem item;
            item.mediumURL = opt(first);
            item.thumbnailURL = opt(second);
            item.heroURL = opt(third);
            item.filePath = opt(fourth);
            url = item.imageURL();
        }
        QCOMPARE(show(url), expected);
    }

    void variantURL_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("expected");
        QTest::newRow("same text") << "uploads/a.jpg" << "uploads/a.jpg" << "none";
        QTest::newRow("same path other query") << "uploads/a.jpg?v=1" << "uploads/a.jpg?size=thumb" << "none";
        QTest::newRow("absolute on API host") << "uploads/a.jpg" << "https://www.skyvane.example/uploads/a.jpg" << "none";
        QTest::newRow("other file") << "uploads/a.jpg" << "uploads/thumb_a.jpg" << "https://www.skyvane.example/uploads/thumb_a.jpg";
        QTest::newRow("same path other host") << "uploads/a.jpg" << "https://cdn.test/uploads/a.jpg" << "none";
        QTest::newRow("no file") << "~" << "uploads/a.jpg?x=1" << "https://www.skyvane.example/uploads/a.jpg?x=1";
        QTest::newRow("empty file") << "" << "uploads/a.jpg" << "https://www.skyvane.example/uploads/a.jpg";
        QTest::newRow("empty candidate") << "uploads/a.jpg" << "" << "none";
        QTest::newRow("absent candidate") << "uploads/a.jpg" << "~" << "none";
    }
    void variantURL() {
        QFETCH(QString, file);
        QFETCH(QString, candidate);
        QFETCH(QString, expected);
        PhotoItem item;
        item.filePath = opt(file);
        QCOMPARE(show(item.variantURL(opt(candidate))), expected);
    }

    // Field by field through the lenient readers; "fail" where the detail cannot be read.
    void photoDetailDecoding_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("views as text") << R"({"views_count":"15"})" << "viewsCount" << "15";
        QTest::newRow("views not a number") << R"({"views_count":"abc"})" << "" << "fail";
        QTest::newRow("views truncated") << R"({"views_count":7.9})" << "viewsCount" << "7";
        QTest::newRow("views flag") << R"({"views_count":true})" << "" << "fail";
        QTest::newRow("views null") << R"({"views_count":null})" << "viewsCount" << "none";
        QTest::newRow("no id") << R"({})" << "id" << "0";
        QTest::newRow("id as text") << R"({"id":"+42"})" << "id" << "42";
        QTest::newRow("id empty text") << R"({"id":""})" << "" << "fail";
        QTest::newRow("no title") << R"({})" << "title" << "";
        QTest::newRow("title number") << R"({"title":42})" << "title" << "42";
        QTest::newRow("title object") << R"({"title":{}})" << "title" << "";
        QTest::newRow("types joined") << R"({"photo_types_display":["普通涂装","风格图"]})" << "photoTypesDisplay" << "普通涂装；风格图";
        QTest::newRow("types mixed array") << R"({"photo_types_display":["a",1]})" << "photoTypesDisplay" << "none";
        QTest::newRow("status flag") << R"({"status":true})" << "status" << "1";
        QTest::newRow("liked absent") << R"({})" << "isLiked" << "none";
        QTest::newRow("liked null") << R"({"is_liked":null})" << "isLiked" << "none";
        QTest::newRow("liked yes") << R"({"is_liked":"Yes"})" << "isLiked" << "true";
        QTest::newRow("liked 0") << R"({"is_liked":0})" << "isLiked" << "false";
        QTest::newRow("liked maybe") << R"({"is_liked":"maybe"})" << "" << "fail";
        QTest::newRow("hot as text") << R"({"is_hot":"1"})" << "isHot" << "1";
        QTest::newRow("exif numbers") << R"({"exif":{"iso":100,"f":2.8}})" << "exif" << "{f=2.8,iso=100.0}";
        QTest::newRow("exif mixed") << R"({"exif":{"iso":100,"model":"X"}})" << "exif" << "{iso=100,model=X}";
        QTest::newRow("exif only null") << R"({"exif":{"a":null}})" << "exif" << "none";
        QTest::newRow("exif empty") << R"({"exif":{}})" << "exif" << "{}";
        QTest::newRow("exif array") << R"({"exif":[1]})" << "exif" << "none";
        QTest::newRow("ai object") << R"({"ai":{}})" << "ai" << "present";
        QTest::newRow("ai text") << R"({"ai":"pending"})" << "ai" << "none";
        QTest::newRow("ai null") << R"({"ai":null})" << "ai" << "none";
        QTest::newRow("reviewers") << R"({"reviewers":[{"label":"初审","username":"r"}]})" << "reviewers" << "1";
        QTest::newRow("reviewers empty") << R"({"reviewers":[]})" << "reviewers" << "0";
        QTest::newRow("reviewer without label") << R"({"reviewers":[{"username":"r"}]})" << "" << "fail";
        QTest::newRow("reviewers not a list") << R"({"reviewers":"r"})" << "" << "fail";
        QTest::newRow("not an object") << R"("x")" << "" << "fail";
    }
    void photoDetailDecoding() {
        QFETCH(QString, json);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const auto detail = decodeText<PhotoDetail>(json);
        QCOMPARE(detail ? detailField(*detail, field) : QStringLiteral("fail"), expected);
    }

    // The AI suggestion reads every member leniently; its reasons take several shapes.
    void aiSuggestion_data() {
        QTest::addColumn<QString>("ai");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("reasons list") << R"({"reasons":["过曝","脏点"]})" << "aiReasons" << "[过曝|脏点]";
        QTest::newRow("reasons one text") << R"({"reasons":"颜色不佳"})" << "aiReasons" << "[颜色不佳]";
        QTest::newRow("reasons integers") << R"({"reasons":[3,4]})" << "aiReasons" << "[3|4]";
        QTest::newRow("reasons empty text") << R"({"reasons":""})" << "aiReasons" << "none";
        QTest::newRow("reasons empty list") << R"({"reasons":[]})" << "aiReasons" << "[]";
        QTest::newRow("reasons number") << R"({"reasons":5})" << "aiReasons" << "[5]";
        QTest::newRow("reasons mixed") << R"({"reasons":[1,"a"]})" << "aiReasons" << "none";
        QTest::newRow("reasons object") << R"({"reasons":{}})" << "aiReasons" << "none";
        QTest::newRow("confidence text") << R"({"confidence":"0.75"})" << "aiConfidence" << "0.75";
        QTest::newRow("confidence number") << R"({"confidence":1})" << "aiConfidence" << "1";
        QTest::newRow("confidence flag") << R"({"confidence":true})" << "aiConfidence" << "none";
        QTest::newRow("status number") << R"({"status":2.5})" << "aiStatus" << "2.5";
        QTest::newRow("status list") << R"({"status":{"x":1}})" << "aiStatus" << "none";
    }
    void aiSuggestion() {
        QFETCH(QString, ai);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const auto detail = decodeText<PhotoDetail>(QStringLiteral(R"({"ai":%1})").arg(ai));
        QVERIFY(detail);
        QCOMPARE(detailField(*detail, field), expected);
    }

    void aiSuggestionEquality() {
        const auto a = decodeText<AiTestSuggestion>(QStringLiteral(R"({"action":"reject","reasons":["a"],"notes":"n"})"));
        auto b = a;
        QVERIFY(a && b);
        QCOMPARE(*a, *b);
        b->notes = QStringLiteral("other");
        QVERIFY(!(*a == *b));
        QVERIFY(!decodeText<AiTestSuggestion>(QStringLiteral("[]")));
    }

    // The reply never fails once it is an object; a failing photo only empties `photo`.
    void photoDetailResponse_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // success|photo|message
        QTest::newRow("true") << R"({"success":true,"photo":{"id":1}})" << "true|1|none";
        QTest::newRow("TRUE text") << R"({"success":"TRUE"})" << "true|none|none";
        QTest::newRow("0 text") << R"({"success":"0"})" << "false|none|none";
        QTest::newRow("no success") << R"({"message":"m"})" << "false|none|m";
        QTest::newRow("integer 2") << R"({"success":2})" << "true|none|none";
        QTest::newRow("integral real") << R"({"success":1.0})" << "true|none|none";
        QTest::newRow("maybe") << R"({"success":"maybe"})" << "false|none|none";
        QTest::newRow("object") << R"({"success":{}})" << "false|none|none";
        QTest::newRow("unreadable photo") << R"({"success":true,"photo":{"views_count":"abc"},"message":"ok"})" << "true|none|ok";
        QTest::newRow("photo not an object") << R"({"success":true,"photo":3})" << "true|none|none";
        QTest::newRow("message number") << R"({"success":true,"message":404})" << "true|none|404";
    }
    void photoDetailResponse() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const auto reply = decodeText<PhotoDetailResponse>(json);
        QVERIFY(reply);
        QCOMPARE(QStringList({show(std::optional<bool>(reply->success)),
                              reply->photo ? QString::number(reply->photo->id) : QStringLiteral("none"),
                              show(reply->message)})
                     .join(u'|'),
                 expected);
        QVERIFY(!decodeText<PhotoDetailResponse>(QStringLiteral("[]")));
    }

    void photoLikeResponse_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // "fail" or success|liked|likes
        QTest::newRow("liked null") << R"({"success":true,"liked":null})" << "true|none|none";
        QTest::newRow("liked yes") << R"({"success":1,"liked":"yes","likes_count":"12"})" << "true|true|12";
        QTest::newRow("no success") << R"({"liked":true})" << "fail";
        QTest::newRow("success maybe") << R"({"success":"maybe"})" << "fail";
        QTest::newRow("message number") << R"({"success":true,"message":1})" << "fail";
        QTest::newRow("liked maybe") << R"({"success":true,"liked":"maybe"})" << "fail";
        QTest::newRow("likes abc") << R"({"success":true,"likes_count":"abc"})" << "fail";
    }
    void photoLikeResponse() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const auto reply = decodeText<PhotoLikeResponse>(json);
        const QString got = reply ? QStringList({show(std::optional<bool>(reply->success)), show(reply->liked),
                                                 show(reply->likesCount)})
                                        .join(u'|')
                                  : QStringLiteral("fail");
        QCOMPARE(got, expected);
    }

    void previewImageURL_data() {
        QTest::addColumn<QString>("large");
        QTest::addColumn<QString>("medium");
        QTest::addColumn<QString>("thumbnail");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        const QString base = QStringLiteral("https://www.skyvane.example/");
        QTest::newRow("large is file with query") << "u/a.jpg?s=l" << "u/m_a.jpg" << "~" << "u/a.jpg" << base + "u/m_a.jpg";
        QTest::newRow("large is last segment") << "a.jpg" << "~" << "u/t_a.jpg" << "u/a.jpg" << base + "u/t_a.jpg";
        QTest::newRow("absolute large of the file") << "https://www.skyvane.example/u/a.jpg" << "" << "u/t.jpg" << "u/a.jpg" << base + "u/t.jpg";
        QTest::newRow("all the file") << "u/a.jpg?l" << "u/a.jpg?m" << "u/a.jpg" << "u/a.jpg" << base + "u/a.jpg";
        QTest::newRow("no file") << "~" << "" << "u/a.jpg?s=t" << "" << base + "u/a.jpg?s=t";
        QTest::newRow("large differs, query kept") << "u/l.jpg?v=2" << "u/m.jpg" << "~" << "u/a.jpg" << base + "u/l.jpg?v=2";
        QTest::newRow("query-only text") << "?u/a.jpg?x" << "u/m.jpg" << "~" << "u/a.jpg" << base + "u/m.jpg";
        QTest::newRow("nothing") << "~" << "~" << "~" << "~" << "none";
        QTest::newRow("only file") << "" << "" << "" << "u/a.jpg" << base + "u/a.jpg";
    }
    void previewImageURL() {
        QFETCH(QString, large);
        QFETCH(QString, medium);
        QFETCH(QString, thumbnail);
        QFETCH(QString, file);
        QFETCH(QString, expected);
        PhotoDetail d;
        d.largeURL = opt(large);
        d.mediumURL = opt(medium);
        d.thumbnailURL = opt(thumbnail);
        d.filePath = opt(file);
        QCOMPARE(show(d.previewImageURL()), expected);
    }

    void fullImageURL_data() {
        QTest::addColumn<QString>("download");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("large");
        QTest::addColumn<QString>("expected");
        const QString base = QStringLiteral("https://www.skyvane.example/");
        QTest::newRow("download, even the same file") << "u/a.jpg?dl=1" << "u/a.jpg" << "u/l.jpg" << base + "u/a.jpg?dl=1";
        QTest::newRow("empty download") << "" << "u/a.jpg" << "u/l.jpg" << base + "u/a.jpg";
        QTest::newRow("preview") << "~" << "" << "u/l.jpg" << base + "u/l.jpg";
        QTest::newRow("nothing") << "~" << "~" << "~" << "none";
    }
    void fullImageURL() {
        QFETCH(QString, download);
        QFETCH(QString, file);
        QFETCH(QString, large);
        QFETCH(QString, expected);
        PhotoDetail d;
        d.downloadURL = opt(download);
        d.filePath = opt(file);
        d.largeURL = opt(large);
        QCOMPARE(show(d.fullImageURL()), expected);
    }

    void reviewerAttributions_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty list wins") << R"({"reviewers":[],"reviewer_username":"r"})" << "";
        QTest::newRow("username only") << R"({"reviewer_username":"r"})" << "审核员:r";
        QTest::newRow("empty username") << R"({"reviewer_username":""})" << "";
        QTest::newRow("neither") << R"({})" << "";
        QTest::newRow("server credits") << R"({"reviewers":[{"label":"初审","username":"a"},{"label":"复审","username":"b"}],"reviewer_username":"r"})"
                                        << "初审:a,复审:b";
    }
    void reviewerAttributions() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        const auto d = decodeText<PhotoDetail>(json);
        QVERIFY(d);
        QStringList parts;
        for (const auto& credit : d->reviewerAttributions())
            parts << credit.label + u':' + credit.username;
        QCOMPARE(parts.join(u','), expected);
    }

    void shareURL() {
        PhotoDetail d;
        d.id = 123;
        QCOMPARE(d.shareURL().toString(), QStringLiteral("https://www.skyvane.example/photo_detail.php?id=123"));
    }

    // A realistic reply: mixed forms throughout, every reader at work.
    void realisticDetailReply() {
        QFile file(QStringLiteral(SKYVANE_TEST_DATA_DIR "/photo_detail.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto reply = json::decode<PhotoDetailResponse>(file.readAll());
        QVERIFY(reply);
        QVERIFY(reply->success);
        QVERIFY(!reply->message);
        QVERIFY(reply->photo);
        const PhotoDetail& d = *reply->photo;
        QCOMPARE(d.id, qint64(1024));
        QCOMPARE(d.photoTypesDisplay, std::optional<QString>(QStringLiteral("普通涂装；风格图")));
        QCOMPARE(d.viewsCount, std::optional<qint64>(15));
        QCOMPARE(d.likesCount, std::optional<qint64>(3));
        QCOMPARE(d.sharesCount, std::nullopt);
        QCOMPARE(d.isLiked, std::optional<bool>(false));
        QCOMPARE(d.isHot, std::optional<qint64>(1));
        QCOMPARE(d.hotReason, std::optional<QString>(QStringLiteral("图库中没有的飞机；飞机涂装有改动")));
        QCOMPARE(show(d.exif), QStringLiteral("{f_number=2.8,iso=100}"));
        QVERIFY(d.ai);
        QCOMPARE(show(d.ai->reasons), QStringLiteral("[颜色不佳]"));
        QCOMPARE(d.ai->confidence, std::optional<double>(0.82));
        QCOMPARE(d.ai->model, std::optional<QString>(QStringLiteral("3")));
        QCOMPARE(d.ai->notes, std::nullopt);
        QCOMPARE(d.reviewerAttributions().size(), 2);
        QCOMPARE(show(d.previewImageURL()),
                 QStringLiteral("https://www.skyvane.example/uploads/photos/2026/10/thumb_b1234.jpg"));
        QCOMPARE(show(d.fullImageURL()), QStringLiteral("https://www.skyvane.example/uploads/photos/2026/10/b1234.jpg"));
    }
};

SKYVANE_TEST_MAIN(TestPhotoRecords)
#include "tst_photorecords.moc"
