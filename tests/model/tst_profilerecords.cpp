/*
 * Checks that profile replies decode strictly, that a sample reply yields the expected optional
 * fields, that the avatar address falls back in order, and that two small records encode to exact
 * JSON. Qt Test runs a slot once per row of the slot with the same name plus _data, so the columns
 * added there must match the names and types fetched in its partner. The strict rows reduce each
 * decode to a bool, while the sample test keeps the decoded reply and looks inside it. The slots
 * share no state, so each can run alone.
 */
#include "support/TestMain.h"

#include "model/JsonRead.h"
#include "model/ProfileRecords.h"

#include <QFile>

using namespace skyvane;

namespace {

// Keeps only whether decoding gave a value, so the rows using it tell acceptance from rejection
// but say nothing about the fields read.
template <class T> bool decodes(const QString& text) {
    return json::decode<T>(text.toUtf8()).has_value();
}

} // namespace

class TestProfileRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every record here is strict: a wrong kind anywhere fails the whole reply.
    void strictReplies_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("profile user null") << "profile"
                                           << R"({"success":true,"user":null})" << true;
        // An id and a username are enough, which makes the other user fields optional. The row
        // without a name below shows that username itself is required.
        QTest::newRow("profile minimal user") << "profile"
                                              << R"({"success":true,"user":{"id":1,"username":"u"}})" << true;
        // Quoted numbers are not converted. The stats object may be missing, as in the rows above,
        // but once present a count of "12" or a rate of "1.5" in text form rejects the reply.
        QTest::newRow("profile count as text")
            << "profile"
            << R"({"success":true,"stats":{"approved_count":"12"}})" << false;
        QTest::newRow("profile rate as text") << "profile"
                                              << R"({"success":true,"stats":{"pass_rate":"1.5"}})" << false;
        QTest::newRow("profile user without name") << "profile"
                                                   << R"({"success":true,"user":{"id":1}})" << false;
        // The user is otherwise the minimal one accepted above, so the 1 in place of true is the
        // sole reason for the rejection.
        QTest::newRow("profile can_open_private 1")
            << "profile"
            << R"({"success":true,"user":{"id":1,"username":"u","can_open_private":1}})" << false;
        // One incomplete array element rejects the whole reply; it is not skipped.
        QTest::newRow("profile bad photo") << "profile"
                                           << R"({"success":true,"photos":[{"id":1}]})" << false;
        QTest::newRow("profile no success") << "profile"
                                            << R"({"user":null})" << false;
        QTest::newRow("update") << "update"
                                << R"({"success":true,"username":"n","avatar":"a.jpg"})" << true;
        // A success of false is ordinary data to the decoder, so a refusal with a message still
        // decodes and stays distinct from a malformed reply.
        QTest::newRow("update avatar null") << "update"
                                            << R"({"success":false,"message":"m","avatar":null})" << true;
        QTest::newRow("update username number") << "update"
                                                << R"({"success":true,"username":1})" << false;
        QTest::newRow("privacy null") << "privacy"
                                      << R"({"success":true,"privacy":null})" << true;
        QTest::newRow("privacy discoverable 1")
            << "privacy"
            << R"({"success":true,"privacy":{"discoverable":1,"allow_private_messages":true}})" << false;
        // The privacy object may be null as a whole, but once present it must hold both switches.
        QTest::newRow("privacy missing switch")
            << "privacy"
            << R"({"success":true,"privacy":{"discoverable":true}})" << false;
        QTest::newRow("frames")
            << "frames"
            << R"({"success":true,"data":[{"id":1,"leaderboard_type":"likes","name":"n","is_unlocked":true,"is_active":false}]})"
            << true;
        QTest::newRow("frames no data") << "frames"
                                        << R"({"success":true})" << true;
        // This is the entry of the "frames" row without its last key, so it pins is_active as
        // required in an element even though the data array itself may be absent.
        QTest::newRow("frame without is_active")
            << "frames"
            << R"({"success":true,"data":[{"id":1,"leaderboard_type":"likes","name":"n","is_unlocked":true}]})"
            << false;
        QTest::newRow("flow") << "flow"
                              << R"({"success":true,"flow":"f","email":"a@b.c","expires_in":600})" << true;
        QTest::newRow("flow expires as text") << "flow"
                                              << R"({"success":true,"expires_in":"600"})" << false;
        QTest::newRow("delete auth")
            << "deleteAuth"
            << R"({"success":true,"email_masked":"a***@b.c","uses_apple_sign_in":false,"locked":null})"
            << true;
        QTest::newRow("delete auth locked text") << "deleteAuth"
                                                 << R"({"success":true,"locked":"true"})" << false;
    }
    void strictReplies() {
        QFETCH(QString, kind);
        QFETCH(QString, json);
        // This local variable hides the helper template of the same name. The calls below
        // therefore start with ::, which looks the name up at global scope and finds the helper
        // through the unnamed namespace.
        QFETCH(bool, decodes);
        bool got = false;
        // A new kind needs its own branch here, because any word not listed falls to the last else
        // and is decoded as AccountDeleteAuthResponse.
        if (kind == u"profile")
            got = ::decodes<UserProfileResponse>(json);
        else if (kind == u"update")
            got = ::decodes<UpdateProfileResponse>(json);
        else if (kind == u"privacy")
            got = ::decodes<SharedProfilePrivacyResponse>(json);
        else if (kind == u"frames")
            got = ::decodes<AvatarFramesListResponse>(json);
        else if (kind == u"flow")
            got = ::decodes<FlowTokenResponse>(json);
        else
            got = ::decodes<AccountDeleteAuthResponse>(json);
        QCOMPARE(got, decodes);
    }

    void realisticProfile() {
        // The directory macro expands to a string literal, which the compiler joins with the file
        // name. Each QVERIFY below leaves the slot on failure, so an empty optional is not
        // dereferenced after it.
        QFile file(QStringLiteral(SKYVANE_TEST_DATA_DIR "/user_profile.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto reply = json::decode<UserProfileResponse>(file.readAll());
        QVERIFY(reply);
        QVERIFY(reply->user);
        QCOMPARE(reply->user->joinedAt, std::optional<QString>(QStringLiteral("2024-03-01 12:00:00")));
        QCOMPARE(reply->user->canOpenPrivate, std::nullopt); // absent: the chat button stays enabled
        QCOMPARE(reply->user->dmBlockedMessage, std::nullopt);
        QCOMPARE(reply->user->backgroundMediumURL, std::nullopt);
        // "avatar_url" is empty, so the avatar text is used.
        QCOMPARE(reply->user->avatarImageURL().toString(),
                 QStringLiteral("https://www.skyvane.example/uploads/avatars/77.jpg"));
        QVERIFY(reply->stats);
        QCOMPARE(reply->stats->passRate, std::optional<double>(93.75));
        QVERIFY(reply->photos);
        QCOMPARE(reply->photos->size(), 2);
    }

    void avatarImageURL_data() {
        // In both input columns "~" means the optional is left unset, which keeps absent apart
        // from empty. Either way the result falls through to the default picture.
        QTest::addColumn<QString>("avatarURL");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("expected");
        // The prepared address wins over the avatar text, and its http scheme comes back as https.
        QTest::newRow("prepared address") << "http://www.skyvane.example/a.jpg"
                                          << "b.jpg"
                                          << "https://www.skyvane.example/a.jpg";
        // A relative path without a leading slash is placed under the site root.
        QTest::newRow("empty prepared") << ""
                                        << "uploads/b.jpg"
                                        << "https://www.skyvane.example/uploads/b.jpg";
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "https://www.skyvane.example/images/default-avatar.png";
        QTest::newRow("both absent") << "~"
                                     << "~"
                                     << "https://www.skyvane.example/images/default-avatar.png";
    }
    void avatarImageURL() {
        QFETCH(QString, avatarURL);
        QFETCH(QString, avatar);
        QFETCH(QString, expected);
        UserProfileInfo info;
        if (avatarURL != u"~")
            info.avatarURL = avatarURL;
        if (avatar != u"~")
            info.avatar = avatar;
        QCOMPARE(info.avatarImageURL().toString(), expected);
    }

    // Both bodies always carry both keys, in this order.
    void encodedBodies() {
        // ordered_json keeps keys in the order they were written, so the dumped text can be
        // compared exactly. The plain json type sorts its keys and would put
        // allow_private_messages before discoverable.
        const nlohmann::ordered_json update = SharedProfileUpdateBody{QStringLiteral("拍飞机"), QString()};
        QCOMPARE(QString::fromStdString(update.dump()), QStringLiteral(R"({"bio":"拍飞机","city":""})"));
        const nlohmann::ordered_json privacy = SharedProfilePrivacy{true, false};
        QCOMPARE(QString::fromStdString(privacy.dump()),
                 QStringLiteral(R"({"discoverable":true,"allow_private_messages":false})"));
        // Parsing into the plain json type sorts the keys, so this also shows that reading does
        // not depend on their order. The parentheses around the expected value stop the macro from
        // splitting it at the comma inside the braces.
        QCOMPARE(json::read<SharedProfilePrivacy>(nlohmann::json::parse(privacy.dump())),
                 (SharedProfilePrivacy{true, false}));
        // Only the second switch differs, so equality has to look at it too.
        QVERIFY(!(SharedProfilePrivacy{true, false} == SharedProfilePrivacy{true, true}));
    }
};

// The .moc include below is needed because a Q_OBJECT class defined in a .cpp file gets its
// meta-object code generated for inclusion in that same file.
SKYVANE_TEST_MAIN(TestProfileRecords)
#include "tst_profilerecords.moc"
