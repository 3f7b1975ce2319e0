/*
 * Drives the sample server through the shared APIClient and checks sign-in, terms consent, the
 * profile, the home and gallery replies and the image files. init() gives each test function or
 * data row a new server, makes it the API base and clears the token. signInAs() then uses the
 * login route and stores the token, on which the later requests of the same test depend. Many
 * expected values are read from server->data(), so they follow the seed, while some photo ids and
 * counts are fixed here. Image files are fetched by a separate network manager, outside APIClient.
 */
#include "support/TestMain.h"

#include "SampleServer.h"
#include "model/APIResponse.h"
#include "model/DiscoveryRecords.h"
#include "model/PhotoItem.h"
#include "model/User.h"
#include "net/APIRequest.h"
#include "net/Errors.h"
#include "net/MacActionResponse.h"
#include "net/MemoryCredentialBackend.h"
#include "net/NetworkTrust.h"
#include "support/Await.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <nlohmann/json.hpp>

#include <limits>
#include <memory>

using namespace skyvane;
using namespace skyvane::test;
using skyvane::sample::SampleMember;
using skyvane::sample::SampleServer;

namespace {
// Held as a QString so that it can be compared with the members' revisions and sent as a form
// field.
const QString kRevision = QString::fromLatin1(sample::kCurrentTermsRevision);
}

// The sample server answers the client's own request routine with its seeded members and images.
class TestSampleServer : public QObject {
    Q_OBJECT

    SampleServer* server = nullptr;
    APIClient& client() { return APIClient::shared(); }

    // The first member with the role wins. The result is a reference, so it must not be kept
    // beyond the test, whose cleanup() deletes the server.
    const SampleMember& memberWithRole(const QString& role) {
        for (const SampleMember& member : server->data().members()) {
            if (member.role == role)
                return member;
        }
        // Ends the whole run, which is why no return has to follow.
        qFatal("no seeded member with role %s", qPrintable(role));
    }

    // Only a revision equal to kRevision rules a member out, so one who never accepted any terms
    // counts as well as one who accepted older ones.
    const SampleMember& memberNeedingConsent() {
        for (const SampleMember& member : server->data().members()) {
            if (member.termsRevision != kRevision)
                return member;
        }
        qFatal("every seeded member has accepted the terms");
    }

    // Hands back the outcome unjudged, so that refused sign-ins can be examined too. It does not
    // put the token into the client; signInAs() does that.
    Outcome<LoginResponse> signIn(const QString& login, const QString& password) {
        nlohmann::ordered_json body{{"login", login.toStdString()},
                                    {"password", password.toStdString()},
                                    {"device_name", "test machine"},
                                    {"device_id", "00000000-0000-0000-0000-000000000001"}};
        return await(
            client().postJSON<LoginResponse>(QStringLiteral("api/mobile/login.php"), std::move(body)));
    }

    // Sends whatever token the client holds at that moment, so the same call gives a member's
    // record or an Unauthorized error depending on what the test did before.
    Outcome<MeResponse> me() {
        return await(
            client().request<MeResponse>(QStringLiteral("api/mobile/me.php"), QStringLiteral("GET")));
    }

    // The fields are passed on as given, which lets a test send a consent the server has to
    // refuse.
    Outcome<MeResponse> consent(const FormFields& fields) {
        return await(
            client().postForm<MeResponse>(QStringLiteral("api/mobile/terms_consent.php"), {}, fields));
    }

    // Signs in through the API and keeps the token in the client, as the session does.
    User signInAs(const SampleMember& member) {
        const auto reply = signIn(member.username, member.password);
        // Stops the run, because the caller needs a user to go on with and QVERIFY, which returns
        // nothing, cannot be used in a function that returns a User.
        if (!reply.value || !reply.value->token || !reply.value->user)
            qFatal("sign-in of %s failed", qPrintable(member.username));
        client().setToken(reply.value->token);
        return *reply.value->user;
    }

    // Waits at most kHangMs for the file. A timeout or a network error gives an empty array and
    // leaves contentType as it was, so the bytes have to be checked as well as the type. The
    // pointer must not be null.
    QByteArray download(const QString& path, QByteArray* contentType) {
        QNetworkAccessManager network;
        QNetworkRequest request(apiURL(path));
        request.setSslConfiguration(NetworkTrust::configuration());
        // Declared after the manager and so destroyed before it. The manager is the parent of its
        // replies, and in the opposite order the reply would be deleted twice.
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, kHangMs))
            return {};
        if (reply->error() != QNetworkReply::NoError)
            return {};
        *contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        return reply->readAll();
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    }

    // Every test starts from the seed.
    void init() {
        server = new SampleServer(this);
        server->http().useAsApiBase();
        client().setToken(std::nullopt);
    }

    // Deleting the server also takes it out of the test object's children, so servers do not pile
    // up until the end of the run.
    void cleanup() {
        delete server;
        server = nullptr;
    }

    void everyRoleCanSignIn_data() {
        QTest::addColumn<QString>("role");
        // The role is both the row's name and its value, so a failure names the role.
        for (const char* role : {"admin", "reviewer", "senior_reviewer", "operations", "user"})
            QTest::newRow(role) << QString::fromLatin1(role);
    }
    void everyRoleCanSignIn() {
        QFETCH(QString, role);
        const SampleMember& member = memberWithRole(role);
        const auto reply = signIn(member.username, member.password);
        QVERIFY(reply.value);
        QVERIFY(reply.value->success);
        QVERIFY(reply.value->token && !reply.value->token->isEmpty());
        QVERIFY(reply.value->user);
        // The id shows that the login found this very member and not just another one with the
        // same role.
        QCOMPARE(reply.value->user->id, member.id);
        QCOMPARE(reply.value->user->role, role);
    }

    // "$member" and "$password" stand for a seeded member's user name and password.
    void wrongCredentialsAreRefused_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        // Becomes the real password with one letter too many: abc is sent as abcx.
        QTest::newRow("wrong password") << "$member"
                                        << "$passwordx";
        // The blank is sent too: abc goes out with a space in front, and the server must not trim
        // it into the right password.
        QTest::newRow("password with a blank") << "$member"
                                               << " $password";
        QTest::newRow("unknown account") << "nobody"
                                         << "$password";
        QTest::newRow("empty password") << "$member"
                                        << "";
    }
    void wrongCredentialsAreRefused() {
        QFETCH(QString, login);
        QFETCH(QString, password);
        const SampleMember& member = memberWithRole(QStringLiteral("user"));
        // Text without a placeholder stays as it is, so "nobody" and the empty password are sent
        // unchanged.
        login.replace(QStringLiteral("$member"), member.username);
        password.replace(QStringLiteral("$password"), member.password);
        const auto reply = signIn(login, password);
        // A refused login is still a readable reply, unlike a refused token, which ends in an
        // APIError without a value.
        QVERIFY(reply.value);
        QVERIFY(!reply.value->success);
        QVERIFY(!reply.value->token);
        // The message is the same for every row, so the reply does not tell an unknown account
        // from a wrong password.
        QCOMPARE(reply.value->message, std::optional<QString>(QStringLiteral("账号或密码错误")));
    }

    // The whole road of a member who still has to accept the current terms.
    void signInConsentAndSignOut() {
        const SampleMember& newcomer = memberNeedingConsent();
        const User signedIn = signInAs(newcomer);
        // Signing in works while the terms are still open; the revision in the user record is what
        // shows that consent is missing.
        QVERIFY(signedIn.appTermsRevision != kRevision);

        // The token must be good for this route before the terms are accepted, too.
        auto current = me();
        QVERIFY(current.value && current.value->success && current.value->user);
        QCOMPARE(current.value->user->id, newcomer.id);
        QVERIFY(current.value->user->appTermsRevision != kRevision);

        const auto accepted = consent({{QStringLiteral("agreed"), QStringLiteral("1")},
                                       {QStringLiteral("terms_revision"), kRevision},
                                       {QStringLiteral("expected_user_id"), QString::number(newcomer.id)}});
        QVERIFY(accepted.value && accepted.value->success && accepted.value->user);
        QCOMPARE(accepted.value->user->id, newcomer.id);
        QCOMPARE(accepted.value->user->appTermsRevision, std::optional<QString>(kRevision));

        // Asks again, since the reply to the consent could merely repeat the revision it was sent.
        // A second request shows that the server kept it.
        current = me();
        QVERIFY(current.value && current.value->user);
        QCOMPARE(current.value->user->appTermsRevision, std::optional<QString>(kRevision));

        const auto loggedOut = await(client().postJSON<MacActionResponse>(
            QStringLiteral("api/mobile/logout.php"), nlohmann::json::object()));
        QVERIFY(loggedOut.value && loggedOut.value->success);

        // The token is revoked: the client still holds it, and the server no longer takes it.
        QVERIFY(client().token());
        current = me();
        // No value at all this time: the revoked token has to surface as an error, which the
        // client reports with the kind Unauthorized.
        QVERIFY(!current.value);
        const auto error = current.errorAs<APIError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), APIError::Kind::Unauthorized);
    }

    // Each row spoils one field and leaves the other two right, so a refusal can be put down to
    // that field.
    void consentIsCheckedByTheServer_data() {
        QTest::addColumn<QString>("agreed");
        QTest::addColumn<QString>("revision");
        QTest::addColumn<bool>("otherMember");
        QTest::newRow("not agreed") << "0" << kRevision << false;
        QTest::newRow("older revision") << "1"
                                        << "20250101" << false;
        QTest::newRow("another member") << "1" << kRevision << true;
    }
    void consentIsCheckedByTheServer() {
        QFETCH(QString, agreed);
        QFETCH(QString, revision);
        QFETCH(bool, otherMember);
        const SampleMember& newcomer = memberNeedingConsent();
        // Copied before any request is made. newcomer is a reference, and comparing with it at the
        // end could mean comparing the server's data with itself.
        const std::optional<QString> before = newcomer.termsRevision;
        signInAs(newcomer);
        // In the last row the token belongs to the newcomer while the form names the admin, and
        // this mismatch has to be refused.
        const qint64 expected = otherMember ? memberWithRole(QStringLiteral("admin")).id : newcomer.id;
        const auto reply = consent({{QStringLiteral("agreed"), agreed},
                                    {QStringLiteral("terms_revision"), revision},
                                    {QStringLiteral("expected_user_id"), QString::number(expected)}});
        QVERIFY(reply.value);
        QVERIFY(!reply.value->success);
        QVERIFY(reply.value->message && !reply.value->message->isEmpty());
        // The refusal alone is not enough: the member's record must still show the revision it had
        // at the start.
        const auto current = me();
        QVERIFY(current.value && current.value->user);
        QCOMPARE(current.value->user->appTermsRevision, before);
    }

    // init() has cleared the token, so this request goes out without one. It must end in the same
    // kind of error as the revoked token in signInConsentAndSignOut().
    void signedOutRequestsAreUnauthorized() {
        const auto current = me();
        const auto error = current.errorAs<APIError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), APIError::Kind::Unauthorized);
    }

    void profileIsSaved() {
        signInAs(memberWithRole(QStringLiteral("user")));
        nlohmann::ordered_json body{{"bio", "只拍宽体机"}, {"city", "杭州"}};
        const auto saved = await(
            client().postJSON<APIResponse<User>>(QStringLiteral("api/mobile/profile.php"), std::move(body)));
        QVERIFY(saved.value && saved.value->success);
        // Reads the profile back with a new request, so the test rests on what the server stored
        // and not on what the profile route replied.
        const auto current = me();
        QVERIFY(current.value && current.value->user);
        QCOMPARE(current.value->user->bio, QStringLiteral("只拍宽体机"));
        QCOMPARE(current.value->user->city, QStringLiteral("杭州"));
    }

    // The image addresses of a photo record lead to real JPEG files, smaller for each lesser size.
    void photoImagesAreJpegFiles() {
        signInAs(memberWithRole(QStringLiteral("user")));
        const QueryItems query{{QStringLiteral("type"), QStringLiteral("all")}};
        const auto list = await(client().request<nlohmann::json>(QStringLiteral("api/my_photos.php"),
                                                                 QStringLiteral("GET"), query));
        QVERIFY(list.value);
        const nlohmann::json& photos = (*list.value)["data"];
        QVERIFY(photos.is_array() && !photos.empty());

        // Starts at the largest int so that the first picture passes. After that each one must be
        // strictly narrower than the one before: widths of 1200, 800, 400 and 200 pass, while two
        // equal ones in a row fail.
        int previousWidth = std::numeric_limits<int>::max();
        for (const char* key : {"file_path", "large_url", "medium_url", "thumbnail_url"}) {
            const QString path = QString::fromStdString(photos[0][key].get<std::string>());
            QByteArray contentType;
            const QByteArray bytes = download(path, &contentType);
            QVERIFY2(!bytes.isEmpty(), qPrintable(path));
            QCOMPARE(contentType, QByteArray("image/jpeg"));
            QBuffer buffer;
            buffer.setData(bytes);
            QImageReader reader(&buffer);
            // Found from the bytes themselves, not from the content type. It has to be asked
            // before read(), because the reader reports an empty format once the image has been
            // read.
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
            QVERIFY(image.width() < previousWidth);
            previousWidth = image.width();
        }

        QByteArray contentType;
        const QByteArray avatar =
            download(memberWithRole(QStringLiteral("admin")).avatarPath(), &contentType);
        QCOMPARE(contentType, QByteArray("image/jpeg"));
        QVERIFY(!QImage::fromData(avatar, "JPEG").isNull());
    }

    // The home page's and discovery's replies read with the client's own strict records.
    void homeAndDiscoveryReplies() {
        // Nobody signs in for this test, so these routes must answer without a token.
        const auto hot = await(client().request<HotPhotosResponse>(QStringLiteral("api/get_hot_photos.php"),
                                                                   QStringLiteral("GET")));
        QVERIFY(hot.value && hot.value->success && !hot.value->data.isEmpty());
        const auto featured = await(
            client().request<FeaturedResponse>(QStringLiteral("api/featured.php"), QStringLiteral("GET")));
        QVERIFY(featured.value && !featured.value->data.isEmpty());
        QVERIFY(featured.value->data.constFirst().photoID);
        const auto daily = await(client().request<MacDailyDiscovery>(
            QStringLiteral("api/daily_discovery.php"), QStringLiteral("GET")));
        QVERIFY(daily.value && daily.value->aircraft && daily.value->photographer);
        QVERIFY(!daily.value->aircraft->photos.isEmpty());
        const auto hotspots =
            await(client().request<MacHotspots>(QStringLiteral("api/hotspots.php"), QStringLiteral("GET")));
        // The client's record leaves the list optional, so its presence is checked before its
        // size.
        QVERIFY(hotspots.value && hotspots.value->data && hotspots.value->data->size() >= 2);
        for (const MacHotspot& hotspot : *hotspots.value->data) {
            QVERIFY(!hotspot.photos.isEmpty());
            QVERIFY(!hotspot.registrations.isEmpty());
        }
        // Personalised: the photos of the aircraft family viewed last come first.
        const QueryItems query{{QStringLiteral("recent_ids"), QStringLiteral("7")},
                               {QStringLiteral("personalized"), QStringLiteral("1")},
                               {QStringLiteral("request_id"), QStringLiteral("X")}};
        const auto recommended = await(client().request<MacRecommendations>(
            QStringLiteral("api/recommended_photos.php"), QStringLiteral("GET"), query));
        QVERIFY(recommended.value && recommended.value->data && !recommended.value->data->isEmpty());
        // Both photos are looked up by id in the server's data, where their types can be compared.
        // Only the first recommendation is checked, not how far the run of matching types goes.
        const sample::SamplePhoto* viewed = server->data().photo(7);
        const sample::SamplePhoto* first = server->data().photo(recommended.value->data->constFirst().id);
        QVERIFY(viewed && first);
        QCOMPARE(first->aircraftType, viewed->aircraftType);
    }

    // The gallery pages, searches and filters the approved photos; every photo has its own pictures.
    void galleryPagesSearchesAndFilters_data() {
        QTest::addColumn<QueryItems>("query");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<QString>("check"); // what every listed photo must show
        const auto item = [](const char* name, const char* value) {
            return QueryItem{QString::fromUtf8(name), QString::fromUtf8(value)};
        };
        QTest::newRow("first page") << QueryItems{item("limit", "30"), item("offset", "0")} << 30
                                    << QString();
        // Asks for 500 and expects exactly 100. This needs both the cap and a seed with at least
        // 100 photos to list.
        QTest::newRow("capped at 100")
            << QueryItems{item("limit", "500"), item("offset", "0")} << 100 << QString();
        // The types stand in a different order in the query and in the check, because a photo
        // passes with either of them.
        QTest::newRow("types") << QueryItems{item("limit", "30"), item("offset", "0"),
                                             item("types", "wreck,military")}
                               << 30 << QStringLiteral("type:military,wreck");
        // The query is in lower case and the record in capitals, so the search must ignore case.
        // With a limit of 30, a page of 1 also means that a single photo matches.
        QTest::newRow("search by registration")
            << QueryItems{item("limit", "30"), item("offset", "0"), item("search", "b-30aa")} << 1
            << QStringLiteral("registration:B-30AA");
        // Matches inside the name sample_reviewer and again regardless of case. The full page of
        // 30 needs that many photos by this member.
        QTest::newRow("search by photographer")
            << QueryItems{item("limit", "30"), item("offset", "0"), item("search", "REVIEWER")} << 30
            << QStringLiteral("username:sample_reviewer");
    }
    void galleryPagesSearchesAndFilters() {
        QFETCH(QueryItems, query);
        QFETCH(int, pageSize);
        QFETCH(QString, check);
        const auto reply = await(client().request<nlohmann::json>(QStringLiteral("api/gallery.php"),
                                                                  QStringLiteral("GET"), query));
        QVERIFY(reply.value);
        const nlohmann::json& photos = (*reply.value)["photos"];
        QCOMPARE(int(photos.size()), pageSize);
        const qint64 total = (*reply.value)["total"].get<qint64>();
        // The total counts the matches beyond this page too, so it may exceed the page size but
        // never fall short of it.
        QVERIFY(total >= pageSize);
        QSet<QString> thumbnails;
        for (const auto& photo : photos) {
            thumbnails.insert(QString::fromStdString(photo["thumbnail_url"].get<std::string>()));
            // Splits at the first colon: "type:military,wreck" gives the key "type" and the
            // expected text "military,wreck". An empty check gives an empty key, which fits no
            // branch, so those rows test only the counts and the thumbnails.
            const QString key = check.section(u':', 0, 0);
            const QString expected = check.section(u':', 1);
            if (key == u"type")
                QVERIFY(expected.split(u',').contains(
                    QString::fromStdString(photo["photo_type"].get<std::string>())));
            else if (key == u"registration")
                QCOMPARE(QString::fromStdString(photo["registration_number"].get<std::string>()), expected);
            else if (key == u"username")
                QCOMPARE(QString::fromStdString(photo["username"].get<std::string>()), expected);
        }
        // The set drops repeated addresses, so reaching the page size means that no two photos on
        // the page share a thumbnail.
        QCOMPARE(thumbnails.size(), pageSize);
    }

    void galleryCoversEveryTypeAndServesEachPicture() {
        // Adds up the totals of the single types, to be compared below with the total of the
        // gallery without a filter. One photo per request is enough, since only the total is read.
        int sum = 0;
        for (const char* type :
             {"military", "airport", "normal", "style", "special", "commemorative", "wreck"}) {
            const QueryItems query{{QStringLiteral("limit"), QStringLiteral("1")},
                                   {QStringLiteral("offset"), QStringLiteral("0")},
                                   {QStringLiteral("types"), QString::fromLatin1(type)}};
            const auto reply = await(client().request<nlohmann::json>(QStringLiteral("api/gallery.php"),
                                                                      QStringLiteral("GET"), query));
            QVERIFY(reply.value);
            const qint64 total = (*reply.value)["total"].get<qint64>();
            QVERIFY2(total >= 20, type);
            sum += int(total);
        }
        // Skips all but the last two photos: with a sum of 200 the offset is 198, and the page
        // holds 2 although 30 are allowed. The total must then equal the sum, which fails if a
        // photo belongs to none of the listed types.
        const QueryItems last{{QStringLiteral("limit"), QStringLiteral("30")},
                              {QStringLiteral("offset"), QString::number(sum - 2)}};
        const auto tail = await(
            client().request<nlohmann::json>(QStringLiteral("api/gallery.php"), QStringLiteral("GET"), last));
        QCOMPARE(int((*tail.value)["photos"].size()), 2);
        QCOMPARE((*tail.value)["total"].get<int>(), sum);
        // A picture drawn on demand is the photo's own, and a different one from its neighbour's.
        QByteArray contentType;
        // Fetched without signing in, so the picture must be open to visitors.
        const QByteArray first = download(QStringLiteral("uploads/photos/thumbs/200.jpg"), &contentType);
        QCOMPARE(contentType, QByteArray("image/jpeg"));
        QCOMPARE(QImage::fromData(first, "JPEG").size(), QSize(320, 213));
        QVERIFY(first != download(QStringLiteral("uploads/photos/thumbs/201.jpg"), &contentType));
        QVERIFY(download(QStringLiteral("uploads/photos/thumbs/9999.jpg"), &contentType).isEmpty());
    }
};

SKYVANE_TEST_MAIN(TestSampleServer)
#include "tst_sampleserver.moc"
