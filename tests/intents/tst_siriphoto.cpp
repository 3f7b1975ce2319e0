/*
 * Checks the parts that turn a photo record into something an intent may show: the rules for
 * public records and ids, the preview download and its re-encoding, and the card widget. Most
 * record cases call plain functions on JSON or PhotoDetail values, while the downloads run against
 * a local fake server. Fixtures built in memory give pictures of known size, so the expected
 * scaled sizes can be worked out by hand. Several cases also compare a counter of decodes on the
 * main thread before and after, to show that pictures are decoded elsewhere.
 */
#include "support/FontAdvances.h"
#include "support/TestMain.h"

#include "intents/SVSiriPhotoCard.h"
#include "intents/SVSiriPhotoEntity.h"
#include "intents/SVSiriPhotoPreview.h"
#include "model/PhotoDetail.h"
#include "picture/BoundedImageDecode.h"
#include "support/Await.h"
#include "support/FakeServer.h"
#include "support/PictureFixtures.h"
#include "ui/SVSiriPhotoContext.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QCloseEvent>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QThread>

#include <nlohmann/json.hpp>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// The transformation is written as orientation metadata only; the stored pixels keep the given
// size. The byte array is declared before the buffer, so it outlives the buffer that writes into
// it.
QByteArray siriTestJpeg(QSize size,
                        QImageIOHandler::Transformations transform = QImageIOHandler::TransformationNone) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setTransformation(transform);
    writer.write(image);
    return bytes;
}

QSize siriImageSize(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation metadata, so the size returned is that of the picture as a viewer
    // would show it.
    reader.setAutoTransform(true);
    return reader.read().size();
}

// A few hundred bytes that claim 100,000 × 100,000 pixels.
QByteArray siriHugePng() {
    QByteArray header;
    // Width, then height, each as four bytes with the highest first: 100000 is 0x000186A0 and
    // becomes 00 01 86 A0.
    for (const quint32 side : {100000u, 100000u})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(char((side >> shift) & 0xff));
    // The explicit length is needed because the literal contains zero bytes, where a plain C
    // string would end.
    header.append("\x08\x02\x00\x00\x00", 5);
    // qCompress puts a four-byte length before the zlib stream. PNG wants the bare stream, so
    // mid(4) cuts it off. Only 64 bytes of pixel data stand behind the enormous size in the
    // header.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", qCompress(QByteArray(64, '\0')).mid(4)) + pngChunk("IEND", {});
}

// A full record with neither thumbnail nor preview. The card cases add a preview or clear fields
// from here. The values are given in member order, so a reordered struct would mix them up.
SVSiriPhotoEntity siriCardEntity() {
    SVSiriPhotoSnapshot snapshot{42,
                                 QStringLiteral("浦东晨光"),
                                 QStringLiteral("B-1234"),
                                 QStringLiteral("A350-900"),
                                 QStringLiteral("云海国际"),
                                 QStringLiteral("ZSPD 上海浦东"),
                                 QStringLiteral("sample_user"),
                                 std::nullopt};
    return makePhotoEntity(snapshot, std::nullopt);
}

} // namespace

class TestSiriPhoto : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // Adds the slash itself, so the path is given without a leading one.
    QString onAPI(const QString& path) const { return server->baseUrl().toString() + u'/' + path; }

    // A refused or failed preview comes back as no value and not as an exception, so an error here
    // ends the test program.
    std::optional<SVSiriPreviewFile> previewOf(const std::optional<QString>& path) {
        auto outcome = await(downloadPreview(path));
        if (outcome.error)
            qFatal("downloadPreview threw");
        return *outcome.value;
    }

private Q_SLOTS:
    void initTestCase() {
        // The fixed names and the error text checked below are expected in Simplified Chinese.
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
        server = new FakeServer(this);
        server->useAsApiBase();
    }

    // Some rows check that nothing was requested, which only holds if the requests of earlier rows
    // are gone.
    void init() { server->clearRequests(); }

    // ---- the records -------------------------------------------------------------------------

    void snapshotFromReply_data() {
        // Only the exact words approved and featured pass; case and padding count. An id may be
        // text or a whole real number, but zero, a fraction and true are refused. In refused rows
        // the id column is a filler that is never compared.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("available");
        QTest::addColumn<qint64>("id");
        QTest::newRow("approved") << QByteArray(R"({"photo":{"id":5,"status":"approved"}})") << true
                                  << qint64(5);
        QTest::newRow("featured, id as text")
            << QByteArray(R"({"photo":{"id":"6","status":"featured"}})") << true << qint64(6);
        QTest::newRow("whole real id")
            << QByteArray(R"({"photo":{"id":7.0,"status":"approved"}})") << true << qint64(7);
        QTest::newRow("capital A") << QByteArray(R"({"photo":{"id":5,"status":"Approved"}})") << false
                                   << qint64(0);
        QTest::newRow("pending") << QByteArray(R"({"photo":{"id":5,"status":"pending"}})") << false
                                 << qint64(0);
        QTest::newRow("padded status")
            << QByteArray(R"({"photo":{"id":5,"status":"approved "}})") << false << qint64(0);
        QTest::newRow("no status") << QByteArray(R"({"photo":{"id":5}})") << false << qint64(0);
        QTest::newRow("zero id") << QByteArray(R"({"photo":{"id":0,"status":"approved"}})") << false
                                 << qint64(0);
        QTest::newRow("fraction id") << QByteArray(R"({"photo":{"id":4.5,"status":"approved"}})") << false
                                     << qint64(0);
        QTest::newRow("flag id") << QByteArray(R"({"photo":{"id":true,"status":"approved"}})") << false
                                 << qint64(0);
        QTest::newRow("no photo") << QByteArray(R"({"success":true})") << false << qint64(0);
        QTest::newRow("photo a list") << QByteArray(R"({"photo":[]})") << false << qint64(0);
    }
    void snapshotFromReply() {
        QFETCH(QByteArray, body);
        QFETCH(bool, available);
        QFETCH(qint64, id);
        try {
            // The JSON reader throws for a record it refuses, so reaching the next line already
            // means the photo was accepted. An exception of another type is not caught and fails
            // the case.
            const SVSiriPhotoSnapshot snapshot = photoSnapshot(nlohmann::json::parse(body.toStdString()));
            QVERIFY(available);
            QCOMPARE(snapshot.id, id);
        } catch (const SVSiriPhotoError& error) {
            QVERIFY(!available);
            // Each refusal gives the same sentence, whether the status, the id or the whole photo
            // was at fault.
            QCOMPARE(error.description(), QStringLiteral("这张照片已下架或暂不可公开查看。"));
        }
    }

    // Optional fields are lenient where id and status are strict: a null airline and a numeric
    // airport become empty strings. The title keeps its spaces.
    void snapshotFieldsAndEntity() {
        const auto reply = nlohmann::json::parse(R"({"photo":{"id":9,"status":"approved","title":" 标题 ",
            "registration_number":"","aircraft_type":"A320","airline":null,"airport":3,"username":"u",
            "thumbnail_url":"uploads/t/9.jpg"}})");
        const SVSiriPhotoSnapshot snapshot = photoSnapshot(reply);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(snapshot, (SVSiriPhotoSnapshot{9, QStringLiteral(" 标题 "), QString(),
                                                QStringLiteral("A320"), QString(), QString(),
                                                QStringLiteral("u"), QStringLiteral("uploads/t/9.jpg")}));
        const SVSiriPhotoEntity entity = makePhotoEntity(snapshot, std::nullopt);
        QCOMPARE(entity.displayTitle(), QStringLiteral(" 标题 "));
        // Registration and type are joined with a space even when the registration is empty, which
        // leaves the leading space.
        QCOMPARE(entity.displaySubtitle(), QStringLiteral(" A320"));
        // Built from the API base and the id, not taken from the reply.
        QCOMPARE(entity.link, QUrl(onAPI(QStringLiteral("photo_detail.php?id=9"))));
        QCOMPARE(SVSiriPhotoEntity::typeDisplayName(), QStringLiteral("航空摄影作品"));
        QCOMPARE(SVSiriPhotoEntity::properties().size(), 8);
        QCOMPARE(QString::fromUtf8(SVSiriPhotoEntity::properties().at(6).title), QStringLiteral("照片链接"));
    }

    void eligibilityOfLoadedRecords_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("eligible");
        QTest::newRow("approved") << qint64(3) << "approved" << true;
        QTest::newRow("featured") << qint64(3) << "featured" << true;
        QTest::newRow("rejected") << qint64(3) << "rejected" << false;
        QTest::newRow("missing") << qint64(3) << QString() << false;
        QTest::newRow("id zero") << qint64(0) << "approved" << false;
    }
    // The same rule for a record the client has already loaded. This overload returns no value
    // where the JSON one throws.
    void eligibilityOfLoadedRecords() {
        QFETCH(qint64, id);
        QFETCH(QString, status);
        QFETCH(bool, eligible);
        PhotoDetail detail;
        detail.id = id;
        detail.title = QStringLiteral("t");
        detail.registrationNumber = QStringLiteral("B-1");
        detail.thumbnailURL = QStringLiteral("thumb.jpg");
        // A null string stands for a record whose status was never set, which is left unset here
        // instead of being filled with empty text.
        if (!status.isNull())
            detail.status = status;
        const auto snapshot = photoSnapshot(detail);
        QCOMPARE(snapshot.has_value(), eligible);
        if (snapshot) {
            QCOMPARE(snapshot->registration, QStringLiteral("B-1"));
            // The type was never set on the record and comes out as an empty string, not as an
            // error.
            QCOMPARE(snapshot->aircraftType, QString());
            QCOMPARE(snapshot->thumbnailPath, std::optional<QString>(QStringLiteral("thumb.jpg")));
        }
    }

    void searchAndBatchIDs() {
        // Repeats collapse, 3.0 becomes 3, and 4.5, 0, -1 and the entry without an id are skipped.
        // 12, 3 and 8 then fill the limit of three, so 9 is left out.
        const auto ids = searchPhotoIDs(nlohmann::json::parse(
            R"({"photos":[{"id":"12"},{"id":12},{"id":3.0},{"id":4.5},{"id":0},{"id":-1},{},{"id":8},{"id":9}]})"));
        QCOMPARE(ids, std::optional<QList<qint64>>(QList<qint64>{12, 3, 8}));
        // These replies have the wrong shape: photos is no list, holds an entry that is no object,
        // or is absent. They give no value at all, so a caller can tell an unreadable reply from a
        // search without matches.
        QVERIFY(!searchPhotoIDs(nlohmann::json::parse(R"({"photos":{}})")));
        QVERIFY(!searchPhotoIDs(nlohmann::json::parse(R"({"photos":[{"id":1},2]})")));
        QVERIFY(!searchPhotoIDs(nlohmann::json::parse(R"({})")));
        QCOMPARE(photoBatchIDs({5, 5, 0, -2, 7, 9, 11}), (QList<qint64>{5, 7, 9}));
        // Trimming comes before the cut. The other way round, the two spaces would use up part of
        // the limit and leave 98 characters.
        QCOMPARE(photoSearchText(QStringLiteral("  ") + QString(150, u'搜')), QString(100, u'搜'));
        QCOMPARE(photoSearchText(QStringLiteral(" \n ")), QString());
    }

    void photoOnScreenIsTheFrontWindows() {
        // Makes a loaded record with just the fields that decide eligibility and the name to
        // check.
        const auto shown = [](qint64 id, const char* status) {
            PhotoDetail detail;
            detail.id = id;
            detail.title = QStringLiteral("照片 %1").arg(id);
            detail.status = QString::fromLatin1(status);
            return detail;
        };
        QVERIFY(!photoEntityOnScreen());
        auto first = std::make_unique<QWidget>();
        auto second = std::make_unique<QWidget>();
        // Each view belongs to its window, and the context is told about the view while the events
        // below go to the window. The window's deletion takes the view with it.
        auto* firstView = new QWidget(first.get());
        auto* secondView = new QWidget(second.get());
        SVSiriPhotoContext::setPhoto(firstView, shown(5, "approved"));
        SVSiriPhotoContext::setPhoto(secondView, shown(6, "featured"));
        // Neither window has been activated yet, so the one whose photo was set last is in front.
        QCOMPARE(photoEntityOnScreen()->id, 6);
        // Sent by hand, so the order of the windows does not depend on a real window manager.
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(first.get(), &activate);
        QCOMPARE(photoEntityOnScreen()->id, 5);
        QCOMPARE(photoEntityOnScreen()->name, QStringLiteral("照片 5"));
        QVERIFY(!photoEntityOnScreen()->preview);
        // A photo that may not leave the client is never the one on screen.
        SVSiriPhotoContext::setPhoto(firstView, shown(5, "pending"));
        // The front window decides alone: its pending photo hides the answer, and photo 6 in the
        // window behind it is not offered instead.
        QVERIFY(!photoEntityOnScreen());
        SVSiriPhotoContext::setPhoto(firstView, shown(7, "approved"));
        QCOMPARE(photoEntityOnScreen()->id, 7);
        QCloseEvent close;
        // Closing takes the first window out although the object still exists, and the second one
        // moves up.
        QCoreApplication::sendEvent(first.get(), &close);
        QCOMPARE(photoEntityOnScreen()->id, 6);
        // Deleting a window without a close event has to remove its photo as well, or the context
        // would keep a dangling entry.
        second.reset();
        QVERIFY(!photoEntityOnScreen());
    }

    // ---- the preview -------------------------------------------------------------------------

    void previewEncoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        // The longer side is brought down to 640: 640 / 1600 is 0.4, and 1000 × 0.4 is 400.
        // Smaller pictures are not enlarged.
        QTest::newRow("large, scaled to 640") << siriTestJpeg(QSize(1600, 1000)) << QSize(640, 400);
        QTest::newRow("small, kept") << siriTestJpeg(QSize(300, 200)) << QSize(300, 200);
        // Shown upright, the 800 × 400 picture is 400 × 800. The scale is 640 / 800 = 0.8, which
        // gives 320 × 640.
        QTest::newRow("turned upright")
            << siriTestJpeg(QSize(800, 400), QImageIOHandler::TransformationRotate90) << QSize(320, 640);
        QTest::newRow("not an image") << QByteArray("hello") << QSize();
        // Decoded at four bytes a pixel this would take about 40 GB, so the claimed size has to be
        // judged before any pixels are allocated.
        QTest::newRow("huge dimensions in a small file") << siriHugePng() << QSize();
    }
    void previewEncoding() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        const std::optional<QByteArray> jpeg = makePreviewJPEG(bytes);
        // An invalid size, as a default QSize is, stands for rows where no preview may come out.
        QCOMPARE(jpeg.has_value(), size.isValid());
        if (jpeg) {
            // A JPEG opens with the bytes FF D8.
            QVERIFY(jpeg->startsWith("\xff\xd8"));
            QCOMPARE(siriImageSize(*jpeg), size);
        }
    }

    void previewHosts_data() {
        // Only https passes, and only for the API's own host or for the domain and what lies under
        // it. The host is compared and not the port: port 1 is accepted whatever port the fake
        // server uses.
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("API host") << "https://127.0.0.1:1/a.jpg" << true;
        QTest::newRow("domain") << "https://skyvane.example/a.jpg" << true;
        QTest::newRow("subdomain") << "https://img.cdn.skyvane.example/a.jpg" << true;
        // Ends in the same letters as the domain but without a dot before them, so a plain suffix
        // test would let it through.
        QTest::newRow("look-alike") << "https://evilskyvane.example/a.jpg" << false;
        QTest::newRow("suffix trick") << "https://skyvane.example.evil.test/a.jpg" << false;
        QTest::newRow("plain http") << "http://127.0.0.1:1/a.jpg" << false;
        QTest::newRow("other scheme") << "ftp://skyvane.example/a.jpg" << false;
        QTest::newRow("no host") << "https:///a.jpg" << false;
    }
    void previewHosts() {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QCOMPARE(previewAddressAllowed(QUrl(address)), allowed);
    }

    void previewDownloads_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("previewed");
        const QByteArray jpeg = siriTestJpeg(QSize(1200, 800));
        // Adds zero bytes after the end of the JPEG, which decoders ignore, so the size grows
        // while the picture stays the same. The requested size must not be smaller than the
        // picture itself.
        const auto padded = [&jpeg](qint64 size) { return jpeg + QByteArray(size - jpeg.size(), '\0'); };
        QTest::newRow("image") << ScriptedReply::bytes(jpeg, "image/jpeg") << true;
        // The limit is inclusive: 2,000,000 bytes pass and one more does not.
        QTest::newRow("declared 2,000,000") << ScriptedReply::bytes(padded(2'000'000), "image/jpeg") << true;
        QTest::newRow("declared 2,000,001") << ScriptedReply::bytes(padded(2'000'001), "image/jpeg") << false;
        ScriptedReply streamedAtLimit = ScriptedReply::bytes(padded(2'000'000), "image/jpeg");
        // Without a declared length the size is unknown up front, so the same limit has to be
        // enforced while the body is being read.
        streamedAtLimit.withoutLength = true;
        QTest::newRow("streamed 2,000,000") << streamedAtLimit << true;
        ScriptedReply streamedOver = ScriptedReply::bytes(padded(2'000'001), "image/jpeg");
        streamedOver.withoutLength = true;
        QTest::newRow("streamed 2,000,001") << streamedOver << false;
        QTest::newRow("wrong type") << ScriptedReply::bytes(jpeg, "text/plain") << false;
        QTest::newRow("type with parameters") << ScriptedReply::bytes(jpeg, "image/jpeg; q=1") << true;
        // 203 is a success status as well and still gives no preview.
        QTest::newRow("status 203") << ScriptedReply::bytes(jpeg, "image/jpeg", 203) << false;
        QTest::newRow("status 404") << ScriptedReply::bytes(jpeg, "image/jpeg", 404) << false;
        QTest::newRow("undecodable") << ScriptedReply::bytes("not a picture", "image/jpeg") << false;
        QTest::newRow("dropped") << ScriptedReply::dropped() << false;
    }
    void previewDownloads() {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, previewed);
        server->setReply("GET", QStringLiteral("thumbs/p.jpg"), reply);
        const auto preview = previewOf(QStringLiteral("thumbs/p.jpg"));
        QCOMPARE(preview.has_value(), previewed);
        // Qt sends a request again once when its connection drops before the reply.
        const QList<RecordedRequest> requests = server->requestsTo(QStringLiteral("thumbs/p.jpg"));
        // The path is on the API host in each row, so even the refused replies follow a real
        // request. Each attempt is checked for the headers that would identify the member or the
        // client.
        QVERIFY(!requests.isEmpty());
        for (const RecordedRequest& request : requests) {
            QVERIFY(!request.hasHeader("Authorization"));
            QVERIFY(!request.hasHeader("Cookie"));
            QVERIFY(!request.hasHeader("X-Skyvane-Client"));
        }
        if (preview) {
            // The name is fixed and does not come from the address, which ends in p.jpg.
            QCOMPARE(preview->fileName, QStringLiteral("preview.jpg"));
            QCOMPARE(preview->contentType, QStringLiteral("image/jpeg"));
            QVERIFY(std::max(siriImageSize(preview->data).width(), siriImageSize(preview->data).height()) <=
                    640);
        }
    }

    void previewDownloadsOffTheWindowsThread() {
        server->setReply("GET", QStringLiteral("thumbs/p.jpg"),
                         ScriptedReply::bytes(siriTestJpeg(QSize(1600, 1000)), "image/jpeg"));
        // The counter runs on through the whole program, so only the difference from this value
        // says anything.
        const int windowDecodes = boundedDecodesOnMainThread();
        PreviewDownload download = startPreviewDownload(QUrl(onAPI(QStringLiteral("thumbs/p.jpg"))));
        // The server answers only from this thread's event loop, so the preview cannot be ready yet:
        // the thread that makes it ready is the one that read the body and encoded the preview.
        QThread* endedOn = nullptr;
        // Launch::Sync runs the continuation on the thread that finishes the future, which is what
        // lets it record that thread.
        auto ended = download.jpeg.then(QtFuture::Launch::Sync, [&](const std::optional<QByteArray>& jpeg) {
            endedOn = QThread::currentThread();
            return jpeg;
        });
        // Waiting this way runs the event loop, which the server needs to answer. It also ensures
        // that the continuation has finished before its result and endedOn are read.
        QTRY_VERIFY(ended.isFinished());
        QVERIFY(endedOn != nullptr);
        QVERIFY(endedOn != thread());
        const std::optional<QByteArray> jpeg = ended.result();
        QVERIFY(jpeg);
        QCOMPARE(siriImageSize(*jpeg), QSize(640, 400));
        QCOMPARE(boundedDecodesOnMainThread(), windowDecodes);
    }

    // Addresses turned away before the network is touched. A null path becomes no argument at all,
    // and an empty one is passed on as an empty string.
    void previewAddressesRefusedBeforeAnyRequest_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("none") << QString();
        QTest::newRow("empty") << QStringLiteral("");
        // Points at the same fake server under another host name. A request would get through, so
        // only the host check can stop it.
        QTest::newRow("another host") << QStringLiteral("https://localhost:%1/thumbs/p.jpg");
        QTest::newRow("look-alike host") << QStringLiteral("https://evilskyvane.example/thumbs/p.jpg");
    }
    void previewAddressesRefusedBeforeAnyRequest() {
        QFETCH(QString, path);
        // A valid picture is ready, so an address that slipped past the check would show up as a
        // recorded request or a preview.
        server->setReply("GET", QStringLiteral("thumbs/p.jpg"),
                         ScriptedReply::bytes(siriTestJpeg(QSize(10, 10)), "image/jpeg"));
        const std::optional<QString> argument =
            path.isNull() ? std::nullopt
                          : std::optional<QString>(path.contains(u'%') ? path.arg(server->port()) : path);
        QVERIFY(!previewOf(argument));
        QVERIFY(server->requests().isEmpty());
    }

    void redirects_data() {
        // Each redirect target has to meet the same rules as the first address: the same host over
        // https is followed, another host or a step down to http is not.
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("previewed");
        QTest::newRow("same host") << QStringLiteral("https://127.0.0.1:%1/thumbs/final.jpg") << true;
        QTest::newRow("another host") << QStringLiteral("https://localhost:%1/thumbs/final.jpg") << false;
        QTest::newRow("down to http") << QStringLiteral("http://127.0.0.1:%1/thumbs/final.jpg") << false;
    }
    void redirects() {
        QFETCH(QString, target);
        QFETCH(bool, previewed);
        ScriptedReply redirect = ScriptedReply::bytes({}, "text/plain", 302);
        redirect.headers.append({"Location", target.arg(server->port()).toUtf8()});
        server->setReply("GET", QStringLiteral("thumbs/moved.jpg"), redirect);
        server->setReply("GET", QStringLiteral("thumbs/final.jpg"),
                         ScriptedReply::bytes(siriTestJpeg(QSize(50, 40)), "image/jpeg"));
        QCOMPARE(previewOf(QStringLiteral("thumbs/moved.jpg")).has_value(), previewed);
        // The request count shows that a refused target is never contacted, which a missing
        // preview alone would not prove.
        QCOMPARE(server->requestsTo(QStringLiteral("thumbs/final.jpg")).size(), previewed ? 1 : 0);
    }

    // ---- the card ----------------------------------------------------------------------------

    void cardShowsWhatIsThere_data() {
        // The four combinations of preview and optional fields, since each part of the card has to
        // be able to go without the others.
        QTest::addColumn<bool>("withPreview");
        QTest::addColumn<bool>("emptyFields");
        QTest::newRow("full") << true << false;
        QTest::newRow("no preview") << false << false;
        QTest::newRow("empty fields") << true << true;
        QTest::newRow("bare") << false << true;
    }
    void cardShowsWhatIsThere() {
        QFETCH(bool, withPreview);
        QFETCH(bool, emptyFields);
        SVSiriPhotoEntity entity = siriCardEntity();
        // The 800 × 500 picture is scaled by 0.8 and becomes a preview of 640 × 400, the ratio
        // used further down.
        if (withPreview)
            entity.preview = SVSiriPreviewFile{*makePreviewJPEG(siriTestJpeg(QSize(800, 500)))};
        if (emptyFields) {
            entity.registration.clear();
            entity.aircraftType.clear();
            entity.airport.clear();
            entity.photographer.clear();
        }
        const int windowDecodes = boundedDecodesOnMainThread();
        // A card closed before its preview is decoded is left alone by the decode.
        delete new SVSiriPhotoCard(entity);
        SVSiriPhotoCard card(entity);
        // The preview is decoded after the card is made, never on the window's thread.
        QVERIFY(!card.findChild<QWidget*>(QStringLiteral("siriCardPreview")));
        // Sized and shown as the intent's snippet shows it: before the preview is there.
        card.resize(380, card.sizeHint().height());
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(card.findChild<QLabel*>(QStringLiteral("siriCardBrand"))->text(), QStringLiteral("Skyvane"));
        QVERIFY(!card.findChild<QLabel*>(QStringLiteral("siriCardSymbol"))->pixmap().isNull());
        if (withPreview) {
            // The widget appears only once the decoding is done, so the test keeps looking while
            // events are processed.
            QTRY_VERIFY(card.findChild<QWidget*>(QStringLiteral("siriCardPreview")));
            QWidget* preview = card.findChild<QWidget*>(QStringLiteral("siriCardPreview"));
            // The card takes the preview's shape: as wide as the card inside its padding, as tall
            // as the picture's aspect ratio needs, the rows below it still whole.
            auto* column = static_cast<QBoxLayout*>(card.layout());
            QTRY_COMPARE(preview->width(), column->contentsRect().width());
            // Multiplies before dividing, since 400 / 640 would be 0 in whole numbers. A preview
            // 320 wide would come out 200 tall.
            QTRY_COMPARE(preview->height(), preview->width() * 400 / 640);
            QCOMPARE(card.width(), 380);
            QVERIFY(preview->isVisible());
            // The card was sized before the preview existed, so it has to grow by itself or the
            // rows below would be squeezed.
            QVERIFY(card.height() >= card.heightForWidth(card.width()));
            // Right below the header, as a card made with it would show it.
            QCOMPARE(column->indexOf(preview), 1);
        } else {
            QVERIFY(!card.findChild<QWidget*>(QStringLiteral("siriCardPreview")));
        }
        // Read after the preview has appeared, so a decode on the main thread could not be missed.
        QCOMPARE(boundedDecodesOnMainThread(), windowDecodes);
        auto* name = card.findChild<QLabel*>(QStringLiteral("siriCardName"));
        QCOMPARE(name->text(), QStringLiteral("浦东晨光"));
        // The title is text from the server, so markup in it must be shown as typed and not
        // rendered.
        QCOMPARE(name->textFormat(), Qt::PlainText);
        auto* registration = card.findChild<QLabel*>(QStringLiteral("siriCardRegistration"));
        // An empty field leaves out its widget entirely instead of leaving a blank row.
        QCOMPARE(registration != nullptr, !emptyFields);
        if (registration) {
            QCOMPARE(registration->text(), QStringLiteral("B-1234"));
            // Its letters and digits line up, whatever the desktop's fixed font calls itself.
            QVERIFY2(unequalAdvance(registration->font()).isEmpty(),
                     qPrintable(unequalAdvance(registration->font())));
        }
        // The three detail rows follow the same rule; each one stands for a field cleared above.
        for (const char* row : {"siriCardType", "siriCardAirport", "siriCardPhotographer"})
            QCOMPARE(card.findChild<QWidget*>(QString::fromLatin1(row)) != nullptr, !emptyFields);
        if (!emptyFields) {
            QCOMPARE(card.findChild<QLabel*>(QStringLiteral("siriCardTypeLabel"))->text(),
                     QStringLiteral("机型"));
            QCOMPARE(card.findChild<QLabel*>(QStringLiteral("siriCardAirportValue"))->text(),
                     QStringLiteral("ZSPD 上海浦东"));
        }
        // The airline and the link are not on the card.
        for (const QLabel* label : card.findChildren<QLabel*>())
            QVERIFY(label->text() != entity.airline &&
                    !label->text().contains(QStringLiteral("photo_detail")));
    }

    void cardNameTakesAtMostTwoLines() {
        SVSiriPhotoEntity entity = siriCardEntity();
        // Long enough to overflow two lines at a width of 320, with tags in the middle that would
        // be interpreted if the label took rich text.
        entity.name = QString(40, u'长') + QStringLiteral("<b>不是标记</b>") + QString(300, u'名');
        SVSiriPhotoCard card(entity);
        card.resize(320, 500);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto* name = card.findChild<QLabel*>(QStringLiteral("siriCardName"));
        // The text is shortened to the width the label really gets, which may be settled only
        // after the card is shown, hence the repeated check.
        QTRY_VERIFY(name->text().endsWith(QChar(0x2026)));
        QVERIFY(name->text().count(u'\n') <= 1);
        // Two lines measured in the label's own font give the height limit, so the check does not
        // depend on the fonts of the machine.
        QLabel twoLines(QStringLiteral("长\n长"));
        twoLines.setFont(name->font());
        QVERIFY(name->height() <= twoLines.sizeHint().height());
    }
};

SKYVANE_TEST_MAIN(TestSiriPhoto)
#include "tst_siriphoto.moc"
