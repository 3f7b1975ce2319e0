/*
 * Drives the airport page against a fake server and checks what it builds from each reply: title,
 * codes, badge, introductions and photo tiles, or an error view with a retry. Each test makes its
 * own page, waits for response() or error() to be filled, then looks up child widgets by object
 * name or type. The server is shared by the whole class, so init() wipes its requests and handler
 * and puts back the standard reply before each test. The last two tests use delayed replies to
 * check that an outdated one changes nothing.
 */
#include "support/FontAdvances.h"
#include "support/TestMain.h"

#include "support/FakeServer.h"

#include "browse/MacAirportDetail.h"
#include "net/APIClient.h"
#include "net/MemoryCredentialBackend.h"
#include "ui/MacErrorView.h"
#include "ui/MacPhotoTile.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace skyvane;
using namespace skyvane::test;

namespace {

const QString kPagePath = QStringLiteral("api/airport_page.php");

// The name is padded to check trimming, the facility photo 90 must not turn into a tile, and the
// empty intro_city must leave no label.
const QByteArray kPudongPage =
    R"({"success":true,"airport":{"id":42,"airport_name":" 上海浦东国际机场 ","iata_code":"PVG","icao_code":"ZSPD",)"
    R"("is_class_4f":true,"intro_airport":"<i>四条跑道</i>","intro_city":"","latitude":31.1,"longitude":121.8},)"
    R"("facility_photos":[{"id":90,"title":"航站楼"}],)"
    R"("photos":[{"id":7,"title":"晨光","thumbnail_url":"t7.jpg"},{"id":8,"title":"夜航"}],"total":2})";

// Visibility is judged relative to the content widget, so a label hidden on purpose is skipped
// whether or not the window itself is on screen.
QStringList labelNames(const MacAirportDetail& page) {
    QStringList names;
    for (const QLabel* label : page.content()->findChildren<QLabel*>()) {
        if (label->isVisibleTo(page.content()))
            names.append(label->objectName());
    }
    return names;
}

// A missing label gives "none", so a comparison fails with readable text rather than on a null
// pointer.
QString labelText(const MacAirportDetail& page, const char* name) {
    const QLabel* label = page.content()->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("none");
}

// Goes by the bar's existence, so it turns false only when the bar has left the content tree, not
// when it is merely hidden.
bool spinning(const MacAirportDetail& page) {
    return page.content()->findChild<QProgressBar*>(QStringLiteral("airportDetailProgress")) != nullptr;
}

} // namespace

class TestAirportDetail : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }
    void init() {
        server->clearRequests();
        server->setHandler({});
        server->setReply("GET", kPagePath, ScriptedReply::json(kPudongPage));
    }

    void showsTheAirport() {
        MacAirportDetail page(42);
        // Before show() either state is allowed: still loading, or already filled.
        QVERIFY(spinning(page) || page.response());
        page.show();
        QTRY_VERIFY(page.response());
        QCOMPARE(server->requestsTo(kPagePath).size(), 1);
        QCOMPARE(server->requestsTo(kPagePath).first().rawQuery, QByteArray("id=42&offset=0&limit=30"));
        QCOMPARE(labelText(page, "airportTitle"), QStringLiteral("上海浦东国际机场"));
        QVERIFY(page.content()->findChild<QLabel*>(QStringLiteral("airportTitle"))->font().bold());
        QCOMPARE(labelText(page, "airportCodeLine"), QStringLiteral("PVG / ZSPD"));
        QCOMPARE(labelText(page, "airportClassBadge"), QStringLiteral("4F"));
        const QFont badge = page.content()->findChild<QLabel*>(QStringLiteral("airportClassBadge"))->font();
        QVERIFY2(unequalAdvance(badge).isEmpty(), qPrintable(unequalAdvance(badge)));
        // Server text shown as sent, plain and selectable; the empty city introduction is left out.
        const QLabel* intro = page.content()->findChild<QLabel*>(QStringLiteral("airportIntro"));
        QCOMPARE(intro->text(), QStringLiteral("<i>四条跑道</i>"));
        QCOMPARE(intro->textFormat(), Qt::PlainText);
        QVERIFY(intro->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(!page.content()->findChild<QLabel*>(QStringLiteral("airportCityIntro")));
        // The photos (not the facility photos), in the reply's order.
        QList<qint64> tiles;
        for (const MacPhotoTile* tile : page.content()->findChildren<MacPhotoTile*>())
            tiles.append(tile->id());
        QCOMPARE(tiles, (QList<qint64>{7, 8}));
        const MacPhotoTile* first = page.content()->findChildren<MacPhotoTile*>().first();
        QCOMPARE(first->title(), QStringLiteral("晨光"));
        // The reply sends the bare name t7.jpg, so the tile must have turned it into a URL with a
        // full path.
        QVERIFY(first->url() && first->url()->path().endsWith(QStringLiteral("/t7.jpg")));
        QVERIFY(!spinning(page));
    }

    void noBadgeNoPhotos() {
        server->setReply("GET", kPagePath,
                         ScriptedReply::json(R"({"success":true,"airport":{"id":5,"icao_code":"ZZZZ",)"
                                             R"("is_class_4f":0,"intro_city":"城市"}})"));
        MacAirportDetail page(5);
        page.show();
        QTRY_VERIFY(page.response());
        // An exact list, so an extra visible label fails too: the flag 0 gives no
        // airportClassBadge, and the missing intro_airport no airportIntro.
        QCOMPARE(labelNames(page),
                 (QStringList{QStringLiteral("airportTitle"), QStringLiteral("airportCodeLine"),
                              QStringLiteral("airportCityIntro")}));
        QVERIFY(page.content()->findChildren<MacPhotoTile*>().isEmpty());
    }

    // Failures show the error view; its retry starts over from the spinner.
    void errorsAndRetry_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused without message") << QByteArray(R"({"success":false})") << "加载失败";
        QTest::newRow("refused with message")
            << QByteArray(R"({"success":false,"message":"机场不存在"})") << "机场不存在";
        QTest::newRow("no airport") << QByteArray(R"({"success":true,"photos":[]})") << "加载失败";
        // An empty message means the wording is not compared; the row only asks that some error is
        // set. The text "3" where a number belongs fails the decoding.
        QTest::newRow("undecodable") << QByteArray(R"({"success":true,"total":"3"})") << "";
    }
    void errorsAndRetry() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        // The queued reply serves the first request only; the retry gets the standard one from
        // init(), which is why it succeeds.
        server->enqueueReply("GET", kPagePath, ScriptedReply::json(reply));
        MacAirportDetail page(42);
        page.show();
        QTRY_VERIFY(page.error());
        if (!message.isEmpty())
            QCOMPARE(*page.error(), message);
        auto* errorView = page.content()->findChild<MacErrorView*>();
        QVERIFY(errorView);
        QCOMPARE(errorView->message(), *page.error());
        QVERIFY(!page.response());
        QPushButton* retry = errorView->retryButton();
        QCOMPARE(retry->text(), QStringLiteral("重试"));
        retry->click();
        // Checked without waiting: the click itself must swap the error for the spinner.
        QVERIFY(spinning(page));
        QVERIFY(!page.error());
        QTRY_VERIFY(page.response());
        QCOMPARE(server->requestsTo(kPagePath).size(), 2);
    }

    // A reply for an earlier id is dropped: the page shows only the airport it now stands for.
    void replyDroppedOnChangeOfID() {
        server->setHandler([](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            // The ampersand keeps ids such as 10 from matching.
            if (request.rawQuery.startsWith("id=1&")) {
                ScriptedReply slow =
                    ScriptedReply::json(R"({"success":true,"airport":{"id":1,"airport_name":"旧"}})");
                slow.delayMs = 300;
                return slow;
            }
            return ScriptedReply::json(R"({"success":false,"message":"新的失败"})");
        });
        MacAirportDetail page(1);
        page.show();
        // The first request must have reached the server before the id changes, or there would be
        // no late reply to drop.
        QTRY_COMPARE(server->requestsTo(kPagePath).size(), 1);
        page.setAirportID(2);
        QTRY_VERIFY(page.error());
        QCOMPARE(*page.error(), QStringLiteral("新的失败"));
        // Longer than the 300 ms delay, so the reply for id 1 has had its time to arrive.
        QTest::qWait(500);
        QVERIFY(!page.response());
        QCOMPARE(*page.error(), QStringLiteral("新的失败"));
        QCOMPARE(server->requestsTo(kPagePath).size(), 2);
    }

    // A page that goes away drops its reply; shown again, it loads afresh.
    void replyDroppedWhenHidden() {
        ScriptedReply slow = ScriptedReply::json(kPudongPage);
        slow.delayMs = 200;
        server->enqueueReply("GET", kPagePath, slow);
        MacAirportDetail page(42);
        page.show();
        QTRY_COMPARE(server->requestsTo(kPagePath).size(), 1);
        page.hide();
        // Outlasts the 200 ms delay, so a reply still accepted after hide() would show up in
        // response().
        QTest::qWait(400);
        QVERIFY(!page.response());
        page.show();
        QTRY_VERIFY(page.response());
        QCOMPARE(server->requestsTo(kPagePath).size(), 2);
    }
};

SKYVANE_TEST_MAIN(TestAirportDetail)
#include "tst_airportdetail.moc"
