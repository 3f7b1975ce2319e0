/*
 * Pins down which links are accepted and what happens to them afterwards. The table sends each
 * text through deepLinkURL and MacDeepLink::parse, and describe flattens the result into one
 * string, so accepted and rejected links share a single expected column. The remaining cases give
 * links to a MacDeepLinkHandler on a plain widget and look at the outcome: a window in the shared
 * registry, an alert, or the sign-in sheet. Because that registry outlives a test function, all
 * windows are closed after each one.
 */
#include "support/TestMain.h"

#include "AppTestSession.h"
#include "AppTestWindows.h"
#include "app/MacDeepLink.h"
#include "app/MacDeepLinkHandler.h"
#include "app/MacHangarlyHandoff.h"
#include "app/MacHangarlySheet.h"
#include "app/SceneWindow.h"
#include "app/WindowRegistry.h"
#include "ui/MacActionState.h"

#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// "photo:12", "hangarly:STATE|CHALLENGE", "novemberCampaign", or "invalid".
QString describe(const std::optional<MacDeepLink>& link) {
    // A rejected link carries no reason, so every rejection looks the same here; the row's name
    // tells which rule it exercises.
    if (!link)
        return QStringLiteral("invalid");
    switch (link->kind) {
    case MacDeepLink::Case::photo:
        return QStringLiteral("photo:") + QString::number(link->id);
    case MacDeepLink::Case::profile:
        return QStringLiteral("profile:") + QString::number(link->id);
    case MacDeepLink::Case::activity:
        return QStringLiteral("activity:") + QString::number(link->id);
    case MacDeepLink::Case::hangarly:
        return QStringLiteral("hangarly:") + link->state + u'|' + link->challenge;
    case MacDeepLink::Case::novemberCampaign:
        return QStringLiteral("novemberCampaign");
    }
    // Reached only by a kind outside the listed cases. Leaving out a default label lets the
    // compiler warn when a new kind is not handled above.
    return {};
}

// Both lengths are the shortest accepted ones: the table rejects a state of 31 characters and a
// challenge of 42.
const QString kState32 = QString(32, u's');
const QString kChallenge43 = QString(43, u'C');
const QString kEncodedCallback = QStringLiteral("hangarly%3A%2F%2Fauth%2Fcallback");

// A sign-in link whose items are given as "name=value" pieces, already percent-encoded.
QString signInLink(const QStringList& items, const QString& scheme = QStringLiteral("skyvane")) {
    // Items are joined untouched, so a row can pass malformed or repeated pieces, and must itself
    // escape whatever needs escaping.
    return scheme + QStringLiteral("://authorize-hangarly?") + items.join(u'&');
}

// The order matters to the rows that drop an item by position: 0 is the client id, 1 the callback,
// 2 the state and 3 the challenge.
QStringList signInItems(const QString& state = kState32, const QString& challenge = kChallenge43) {
    return {QStringLiteral("client_id=hangarly_ios"), QStringLiteral("callback=") + kEncodedCallback,
            QStringLiteral("state=") + state, QStringLiteral("code_challenge=") + challenge};
}

// The expected text for a sign-in link with the same defaults as signInItems. It takes decoded
// values, while signInItems takes them as written in the link.
QString hangarly(const QString& state = kState32, const QString& challenge = kChallenge43) {
    return QStringLiteral("hangarly:") + state + u'|' + challenge;
}

// 32 user-perceived characters written as 64 code points: "e" with a combining acute accent.
QString combiningState(int characters) {
    // Each round adds two code points that are seen as one character, so 31 rounds give a string
    // of size 62.
    QString state;
    for (int i = 0; i < characters; ++i)
        state += QStringLiteral("e\u0301");
    return state;
}

} // namespace

class TestDeepLink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { prepareSession(); }

    // The cases that count windows, or expect none, rely on starting with an empty registry.
    void cleanup() { closeAllWindows(); }

    // Every rule of the grammar, as one table of accepted and rejected links.
    void parse_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected");
        const QString invalid = QStringLiteral("invalid");

        // Schemes and hosts, in any letter case.
        QTest::newRow("photo path") << "skyvane://photo/12" << "photo:12";
        QTest::newRow("upper-case scheme and host") << "SKYVANE://PHOTO/12" << "photo:12";
        QTest::newRow("second scheme") << "skyvane-mac://photo/12" << "photo:12";
        QTest::newRow("second scheme mixed case") << "SkyVane-Mac://Photo/12" << "photo:12";
        QTest::newRow("other scheme") << "http://photo/12" << invalid;
        QTest::newRow("similar scheme") << "skyvane2://photo/12" << invalid;
        QTest::newRow("no scheme") << "photo/12" << invalid;
        // Without the two slashes "photo/12" is all path, so there is no host to choose a kind by.
        QTest::newRow("no host") << "skyvane:photo/12" << invalid;
        // The third slash already starts the path, which leaves the host empty.
        QTest::newRow("empty host") << "skyvane:///12" << invalid;
        QTest::newRow("unknown host") << "skyvane://picture/12" << invalid;
        // "%zz" is not a valid percent escape, so the text must not be repaired into some other
        // id.
        QTest::newRow("not an address") << "skyvane://photo/1%zz" << invalid;

        // User, password and port.
        QTest::newRow("port") << "skyvane://photo:8080/5" << invalid;
        // A colon with no digits after it names no port, unlike the row above.
        QTest::newRow("empty port is no port") << "skyvane://photo:/5" << "photo:5";
        QTest::newRow("user") << "skyvane://me@photo/5" << invalid;
        QTest::newRow("user and password") << "skyvane://me:pw@photo/5" << invalid;
        QTest::newRow("password only") << "skyvane://:pw@photo/5" << invalid;
        // The "@" alone is enough for a rejection, even with no name before it.
        QTest::newRow("empty user") << "skyvane://@photo/5" << invalid;

        // Ids: path piece, "id" item, both.
        QTest::newRow("fragment ignored") << "skyvane://photo/12#top" << "photo:12";
        // Empty path pieces are dropped: "/12/" and "//12" both leave the single piece "12".
        QTest::newRow("trailing slash") << "skyvane://photo/12/" << "photo:12";
        QTest::newRow("double slash") << "skyvane://photo//12" << "photo:12";
        QTest::newRow("id item") << "skyvane://photo?id=12" << "photo:12";
        QTest::newRow("path and same id item") << "skyvane://photo/12?id=12" << "photo:12";
        QTest::newRow("path and other id item") << "skyvane://photo/12?id=13" << invalid;
        // The two places are compared as text, before conversion. "12" and "012" are the same
        // number but still count as a contradiction, although "007" alone is accepted as 7.
        QTest::newRow("same number other text") << "skyvane://photo/12?id=012" << invalid;
        QTest::newRow("same number other text reversed") << "skyvane://photo/012?id=12" << invalid;
        QTest::newRow("other items allowed") << "skyvane://photo/12?from=share" << "photo:12";
        QTest::newRow("leading plus") << "skyvane://photo/+7" << "photo:7";
        QTest::newRow("leading zeros") << "skyvane://photo/007" << "photo:7";
        // This is 2^63 - 1, the largest qint64. The next row is one higher and must be rejected,
        // not wrapped to a negative id.
        QTest::newRow("largest id") << "skyvane://photo/9223372036854775807" << "photo:9223372036854775807";
        QTest::newRow("id beyond 64 bits") << "skyvane://photo/9223372036854775808" << invalid;
        // An id must be greater than zero, so a sign in front of the zero changes nothing.
        QTest::newRow("zero") << "skyvane://photo/0" << invalid;
        QTest::newRow("minus zero") << "skyvane://photo/-0" << invalid;
        QTest::newRow("negative") << "skyvane://photo/-3" << invalid;
        QTest::newRow("letters") << "skyvane://photo/7a" << invalid;
        QTest::newRow("decimal") << "skyvane://photo/7.0" << invalid;
        // The escape decodes to a leading space, which is not trimmed away.
        QTest::newRow("space") << "skyvane://photo/%207" << invalid;
        // These escapes decode to full-width forms of 1 and 2. Only ASCII digits count, even
        // though Unicode classes both as digits.
        QTest::newRow("full-width digits") << "skyvane://photo/%EF%BC%91%EF%BC%92" << invalid;
        QTest::newRow("two pieces") << "skyvane://photo/12/34" << invalid;
        // The path is split after decoding, so "1%2F2" becomes the pieces "1" and "2".
        QTest::newRow("encoded slash makes two pieces") << "skyvane://photo/1%2F2" << invalid;
        QTest::newRow("no id") << "skyvane://photo" << invalid;
        QTest::newRow("id item without value") << "skyvane://photo?id" << invalid;
        QTest::newRow("id item empty") << "skyvane://photo?id=" << invalid;
        // A repeated name spoils the link even when nothing reads that item.
        QTest::newRow("repeated unused item") << "skyvane://photo/5?x=1&x=2" << invalid;
        QTest::newRow("repeated id item") << "skyvane://photo?id=5&id=5" << invalid;
        // The hosts "user" and "profile" both lead to the profile kind.
        QTest::newRow("user host") << "skyvane://user/5" << "profile:5";
        QTest::newRow("profile host with item") << "skyvane://profile?id=5" << "profile:5";
        QTest::newRow("profile both") << "skyvane-mac://profile/5?id=5" << "profile:5";
        QTest::newRow("activity") << "skyvane://activity/3" << "activity:3";
        QTest::newRow("activity item") << "skyvane-mac://ACTIVITY?id=3" << "activity:3";
        QTest::newRow("activity zero") << "skyvane://activity?id=0" << invalid;

        // The campaign link.
        QTest::newRow("campaign") << "skyvane://campaign/november-2026" << "novemberCampaign";
        // Only the scheme and host ignore letter case; the path must match exactly, as the
        // "November-2026" row shows.
        QTest::newRow("campaign letter case") << "SKYVANE://Campaign/november-2026" << "novemberCampaign";
        // Unlike the other kinds, the campaign is reachable through the first scheme only.
        QTest::newRow("campaign second scheme") << "skyvane-mac://campaign/november-2026" << invalid;
        QTest::newRow("campaign query") << "skyvane://campaign/november-2026?x=1" << invalid;
        // A bare "?" counts as a query, so a check for empty query text would not be enough to
        // reject this.
        QTest::newRow("campaign empty query") << "skyvane://campaign/november-2026?" << invalid;
        QTest::newRow("campaign fragment") << "skyvane://campaign/november-2026#top" << invalid;
        QTest::newRow("campaign path case") << "skyvane://campaign/November-2026" << invalid;
        QTest::newRow("campaign trailing slash") << "skyvane://campaign/november-2026/" << invalid;
        QTest::newRow("campaign port") << "skyvane://campaign:80/november-2026" << invalid;
        QTest::newRow("campaign user") << "skyvane://me@campaign/november-2026" << invalid;
        QTest::newRow("campaign other path") << "skyvane://campaign/december-2026" << invalid;

        // The sign-in request of Hangarly.
        QTest::newRow("sign-in") << signInLink(signInItems()) << hangarly();
        QTest::newRow("sign-in second scheme")
            << signInLink(signInItems(), QStringLiteral("SKYVANE-MAC")) << hangarly();
        // Reversing the items shows that they are found by name. The path, the fragment and an
        // unknown item that appears once are ignored for this host.
        QStringList shuffled = signInItems();
        std::reverse(shuffled.begin(), shuffled.end());
        shuffled.append(QStringLiteral("lang=zh"));
        QTest::newRow("sign-in any order, extra item, path, fragment")
            << QStringLiteral("skyvane://Authorize-Hangarly/any/path?") + shuffled.join(u'&') +
                   QStringLiteral("#frag")
            << hangarly();
        // The callback is compared after decoding, so the escaped and the plain spelling are
        // equal.
        QTest::newRow("sign-in plain callback")
            << signInLink({QStringLiteral("client_id=hangarly_ios"),
                           QStringLiteral("callback=hangarly://auth/callback"), QStringLiteral("state=") + kState32,
                           QStringLiteral("code_challenge=") + kChallenge43})
            << hangarly();
        // These four rows fix the state's length at 32 to 256, both ends included.
        QTest::newRow("state 31") << signInLink(signInItems(QString(31, u's'))) << invalid;
        QTest::newRow("state 32") << signInLink(signInItems(QString(32, u's'))) << hangarly(QString(32, u's'));
        QTest::newRow("state 256") << signInLink(signInItems(QString(256, u's'))) << hangarly(QString(256, u's'));
        QTest::newRow("state 257") << signInLink(signInItems(QString(257, u's'))) << invalid;
        QTest::newRow("state counted as people see it")
            << signInLink(signInItems(QString::fromLatin1(QUrl::toPercentEncoding(combiningState(32)))))
            << hangarly(combiningState(32));
        // This row is the one that separates the ways of counting: 62 code points would fit the
        // range of 32 to 256, but 31 visible characters do not.
        QTest::newRow("state 31 characters in 62 code points")
            << signInLink(signInItems(QString::fromLatin1(QUrl::toPercentEncoding(combiningState(31))))) << invalid;
        // A plus sign stays a plus and does not become a space. After decoding, "a+b c" has 5
        // characters, and 27 more reach the minimum of 32.
        QTest::newRow("state keeps plus and decodes escapes")
            << signInLink(signInItems(QStringLiteral("a+b%20c") + QString(27, u's')))
            << hangarly(QStringLiteral("a+b c") + QString(27, u's'));
        QTest::newRow("challenge 42") << signInLink(signInItems(kState32, QString(42, u'C'))) << invalid;
        // Eight characters sample the allowed letters, digits, underscore and hyphen, and 35 more
        // make 43.
        QTest::newRow("challenge 43 of every allowed kind")
            << signInLink(signInItems(kState32, QStringLiteral("AZaz09_-") + QString(35, u'x')))
            << hangarly(kState32, QStringLiteral("AZaz09_-") + QString(35, u'x'));
        QTest::newRow("challenge 128")
            << signInLink(signInItems(kState32, QString(128, u'C'))) << hangarly(kState32, QString(128, u'C'));
        QTest::newRow("challenge 129") << signInLink(signInItems(kState32, QString(129, u'C'))) << invalid;
        // With the plus the challenge is 43 long, so the length is fine and only the character can
        // cause the rejection. The slash and equals rows also come to 43 once decoded.
        QTest::newRow("challenge with plus") << signInLink(signInItems(kState32, u'+' + QString(42, u'C'))) << invalid;
        QTest::newRow("challenge with slash")
            << signInLink(signInItems(kState32, QStringLiteral("%2F") + QString(42, u'C'))) << invalid;
        QTest::newRow("challenge with equals")
            << signInLink(signInItems(kState32, QString(42, u'C') + QStringLiteral("%3D"))) << invalid;
        // The decoded challenge has 44 characters, within the allowed length. A pattern ending in
        // "$" could accept a final line feed, so the match has to cover the whole text.
        QTest::newRow("challenge with trailing line feed")
            << signInLink(signInItems(kState32, kChallenge43 + QStringLiteral("%0A"))) << invalid;
        QTest::newRow("challenge with leading line feed")
            << signInLink(signInItems(kState32, QStringLiteral("%0A") + kChallenge43)) << invalid;
        QTest::newRow("challenge empty") << signInLink(signInItems(kState32, QString())) << invalid;
        QTest::newRow("client id letter case")
            << signInLink({QStringLiteral("client_id=Hangarly_iOS"), QStringLiteral("callback=") + kEncodedCallback,
                           QStringLiteral("state=") + kState32, QStringLiteral("code_challenge=") + kChallenge43})
            << invalid;
        // The accepted callback is a prefix of this one, which shows that a prefix match would be
        // too loose.
        QTest::newRow("other callback")
            << signInLink({QStringLiteral("client_id=hangarly_ios"),
                           QStringLiteral("callback=hangarly://auth/callback2"), QStringLiteral("state=") + kState32,
                           QStringLiteral("code_challenge=") + kChallenge43})
            << invalid;
        QTest::newRow("no client id") << signInLink(signInItems().mid(1)) << invalid;
        QTest::newRow("no state") << signInLink({signInItems()[0], signInItems()[1], signInItems()[3]}) << invalid;
        QTest::newRow("no challenge") << signInLink(signInItems().mid(0, 3)) << invalid;
        // An item with no equals sign has no value and is treated like a missing one.
        QTest::newRow("state without value")
            << signInLink({signInItems()[0], signInItems()[1], QStringLiteral("state"), signInItems()[3]}) << invalid;
        // Repeating the very same value is no excuse; the second occurrence alone makes the link
        // invalid.
        QTest::newRow("repeated state") << signInLink(signInItems() << QStringLiteral("state=") + kState32) << invalid;
        QTest::newRow("repeated other item")
            << signInLink(signInItems() << QStringLiteral("x=1") << QStringLiteral("x=1")) << invalid;
        QTest::newRow("sign-in with port")
            << QStringLiteral("skyvane://authorize-hangarly:443?") + signInItems().join(u'&') << invalid;
        QTest::newRow("sign-in with user")
            << QStringLiteral("skyvane://app@authorize-hangarly?") + signInItems().join(u'&') << invalid;
    }

    void parse() {
        QFETCH(QString, link);
        QFETCH(QString, expected);
        // The text goes through deepLinkURL, as in the handler cases, so the table covers the
        // conversion to a URL as well as the parser.
        QCOMPARE(describe(MacDeepLink::parse(deepLinkURL(link))), expected);
    }

    void uniqueQueryValueRules() {
        // The items are a=1, b, c=, a=2, D=4 and d=%2B+. "D" and "d" are different names, so "d"
        // is still unique.
        const QList<MacQueryItem> items =
            deepLinkQueryItems(deepLinkURL(QStringLiteral("skyvane://x?a=1&b&c=&a=2&D=4&d=%2B+")));
        QCOMPARE(items.size(), 6);
        QCOMPARE(uniqueQueryValue(QStringLiteral("a"), items), std::nullopt); // twice
        QCOMPARE(uniqueQueryValue(QStringLiteral("b"), items), std::nullopt); // no value
        // An item with an empty value is present, unlike "b". QString treats null and empty as
        // equal, so this tells a value from no value, nothing finer.
        QCOMPARE(uniqueQueryValue(QStringLiteral("c"), items), std::optional<QString>(QString()));
        // The escape decodes to a plus and the literal plus is kept, which gives two.
        QCOMPARE(uniqueQueryValue(QStringLiteral("d"), items), std::optional<QString>(QStringLiteral("++")));
        QCOMPARE(uniqueQueryValue(QStringLiteral("e"), items), std::nullopt);
    }

    void handlerOpensWindows_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("scene");
        QTest::addColumn<qint64>("value"); // 0: none
        QTest::newRow("photo") << "skyvane://photo/12" << "photo" << qint64(12);
        QTest::newRow("profile") << "skyvane-mac://user?id=5" << "profile" << qint64(5);
        QTest::newRow("activity") << "skyvane://activity/3" << "activity" << qint64(3);
        QTest::newRow("campaign") << "skyvane://campaign/november-2026" << "november-campaign" << qint64(0);
    }

    void handlerOpensWindows() {
        QFETCH(QString, link);
        QFETCH(QString, scene);
        QFETCH(qint64, value);
        QWidget window;
        MacDeepLinkHandler handler(&window);
        handler.handle(deepLinkURL(link));
        handler.handle(deepLinkURL(link)); // the second brings the same window forward
        // Read straight after the calls, with no waiting, so handle must open the window before it
        // returns.
        const QList<SceneWindow*> opened = WindowRegistry::shared().windows(scene);
        QCOMPARE(opened.size(), 1);
        // The 0 of the campaign row turns into no value at all, since that window belongs to no
        // id.
        QCOMPARE(opened.constFirst()->value(), value ? std::optional<qint64>(value) : std::nullopt);
        QVERIFY(!handler.action()->message());
    }

    void invalidLinkShowsAlert() {
        QWidget window;
        window.show();
        MacDeepLinkHandler handler(&window);
        handler.handle(deepLinkURL(QStringLiteral("skyvane://photo/0")));
        QCOMPARE(handler.action()->message(), std::optional<QString>(QStringLiteral("链接无效")));
        QMessageBox* box = handler.alert()->box();
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("链接无效"));
        // A rejected link must leave the registry empty, not merely raise the alert.
        QVERIFY(WindowRegistry::shared().windows().isEmpty());
        // The button is found by object name, so its label may change. Pressing it must clear the
        // message, which the alert and the action state share.
        box->findChild<QPushButton*>(QStringLiteral("actionAlertOK"))->click();
        QVERIFY(!handler.action()->message());
    }

    void signInLinkOpensHandoffSheet() {
        QWidget window;
        window.show();
        MacDeepLinkHandler handler(&window);
        handler.handle(deepLinkURL(signInLink(signInItems())));
        MacHangarlyHandoff* handoff = MacHangarlyHandoff::find(&window);
        QVERIFY(handoff && handoff->request());
        // Copied by value, because the second link replaces the stored request and the old id,
        // state and time are needed for comparison.
        const MacHangarlyRequest first = *handoff->request();
        QCOMPARE(first.state, kState32);
        QCOMPARE(first.challenge, kChallenge43);
        QVERIFY(handoff->sheet() && handoff->sheet()->isVisible());

        // A second link replaces the pending request: new id, state and time.
        const QString otherState(40, u't');
        // Lets the clock move on, so that the strict comparison of creation times below cannot
        // meet two equal stamps.
        QTest::qWait(5);
        handler.handle(deepLinkURL(signInLink(signInItems(otherState))));
        QVERIFY(handoff->request());
        QVERIFY(handoff->request()->id != first.id);
        QCOMPARE(handoff->request()->state, otherState);
        QVERIFY(handoff->request()->created > first.created);

        // The sheet and the alert read the same action state.
        handler.handle(deepLinkURL(QStringLiteral("skyvane://nowhere/1")));
        // Compares pointers: both must hold the same object, so an error raised by a later link is
        // visible to the open sheet too.
        QCOMPARE(handoff->action(), handler.action());
        QCOMPARE(handler.action()->message(), std::optional<QString>(QStringLiteral("链接无效")));
        // Withdraws the pending request while the handler and the window, both local to this
        // function, still exist.
        handoff->setRequest(std::nullopt);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it, as the next line does.
SKYVANE_TEST_MAIN(TestDeepLink)
#include "tst_deeplink.moc"
