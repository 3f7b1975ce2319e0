/*
 * Drives the search view against a scripted HTTP server and a manual clock, and reads the results
 * back from the widgets. Text in the field starts a pause on the clock; when it ends, one request
 * goes out and its reply becomes groups, an empty notice or an error. Two kinds of time are in
 * play: the pause moves only when a test advances the clock, while server delays and event
 * handling take real time. The session, the clock, the preferences and the server's script are
 * shared, so they are reset around each test.
 */
#include "support/TestMain.h"

#include "support/FakeServer.h"
#include "support/WindowHookRecorder.h"

#include "activities/MacActivityDetail.h"
#include "intents/MacSearchResultsView.h"
#include "intents/MacSearchView.h"
#include "intents/SVSearchQueryBuilder.h"
#include "model/User.h"
#include "net/APIClient.h"
#include "net/Clock.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "net/Preferences.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacNavigationStack.h"
#include "ui/MacPhotoTile.h"
#include "ui/MacRemoteImage.h"
#include "ui/PageParts.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Written without a leading slash, the form in which the server records a request's path.
const QString kSearchRoute = QStringLiteral("api/app_search.php");

// The second photo and the second user lack optional fields, and the first title holds markup, so
// one reply covers the full, the sparse and the awkward hit.
const QByteArray kSearchThreeGroups =
    R"({"success":true,"message":"ok",)"
    R"("photos":[{"id":7,"title":"晨光 <b>A330</b>","medium_url":"uploads/m7.jpg"},{"id":8,"title":null}],)"
    R"("users":[{"id":5,"username":"sample_user","avatar":"uploads/a5.png","city":"深圳"},{"id":6}],)"
    R"("events":[{"id":12,"title":"虹桥机场周末拍机聚会"}]})";

// Builds photos with ids from 1 to the count, and an empty list for zero. The image path of each
// starts with "uploads/medium/", which lets a test count image requests separately from searches.
QByteArray searchPhotosReply(int count) {
    QByteArray photos;
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            photos += ',';
        photos += R"({"id":)" + QByteArray::number(i) + R"(,"title":"A330 )" + QByteArray::number(i) +
                  R"(","medium_url":"uploads/medium/)" + QByteArray::number(i) + R"(.jpg"})";
    }
    return R"({"success":true,"photos":[)" + photos + "]}";
}

// Starts a session from a hand-made login reply. The id is part of the token, so a request's
// Authorization header shows which member sent it: id 5 gives "search-token-5".
void signInSearchMember(qint64 id) {
    User user;
    user.id = id;
    user.username = QStringLiteral("member%1").arg(id);
    user.role = QStringLiteral("user");
    LoginResponse reply;
    reply.success = true;
    reply.token = QStringLiteral("search-token-%1").arg(id);
    reply.user = user;
    MacSession::shared().applyLogin(reply, std::nullopt);
}

// Reads the key stored on each heading and not its visible text, so the result does not depend on
// the language shown.
QStringList searchSectionTitles(const MacSearchView& view) {
    QStringList titles;
    for (const QLabel* label :
         view.resultsView()->content()->findChildren<QLabel*>(QStringLiteral("searchSectionTitle"))) {
        titles.append(label->property("titleKey").toString());
    }
    return titles;
}

bool searchShowsProgress(const MacSearchView& view) {
    return view.resultsView()->content()->findChild<QProgressBar*>(QStringLiteral("searchProgress")) !=
           nullptr;
}

// An empty string means that no error label exists, so tests can check for its absence without a
// null test of their own.
QString searchShownError(const MacSearchView& view) {
    const QLabel* label = view.resultsView()->content()->findChild<QLabel*>(QStringLiteral("searchError"));
    return label ? label->text() : QString();
}

} // namespace

// One server lives for the whole run, while the clock, the session and the script start afresh for
// each test.
class TestSearchView : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;
    std::shared_ptr<ManualClock> clock;

    // Image loads reach the same server, so counts of searches must go through this filter.
    QList<RecordedRequest> searches() const { return server->requestsTo(kSearchRoute); }

    // The fixed size matters to the tests that count tiles, because it decides how many fit on the
    // first screen.
    std::unique_ptr<MacSearchView> openSearch(const QString& initialQuery) {
        auto view = std::make_unique<MacSearchView>(initialQuery);
        view->resize(760, 620);
        view->show();
        QTest::qWait(0);
        return view;
    }

    // Lets the 0.3 s pause end and the request go out and come back.
    void pauseAndAnswer(const MacSearchView& view, int expectedRequests) {
        clock->advance(MacSearchView::kSearchPauseMs);
        // The expected number is the total since the test began, not the number of new requests.
        // Waiting for the request first makes sure that the end of loading belongs to this search.
        QTRY_COMPARE(searches().size(), expectedRequests);
        QTRY_VERIFY(!view.loading());
    }

private Q_SLOTS:
    void initTestCase() {
        // Keeps the run's credentials in a backend of its own, set before a test touches the
        // session.
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
        server = new FakeServer(this);
        server->useAsApiBase();
    }
    void init() {
        clock = std::make_shared<ManualClock>();
        Clock::setShared(clock);
        // The session is ended before the requests are cleared, so whatever signing out may send
        // is not counted against the test.
        MacSession::shared().expire();
        server->clearRequests();
        // A handler set by an earlier test would otherwise go on answering in place of the
        // scripted reply.
        server->setHandler({});
        server->setReply("GET", kSearchRoute, ScriptedReply::json(kSearchThreeGroups));
    }
    void cleanup() {
        MacSession::shared().expire();
        Clock::setShared(nullptr);
        // The language test stores a preference that would change the texts the later tests
        // expect.
        Preferences::shared().remove(QString::fromLatin1(kLanguageKey));
    }

    void openingEmptyIsIdleWithTheFieldFocused() {
        auto view = openSearch(QString());
        // A widget can hold the keyboard focus only in the active window, so the window is
        // activated before the focus is checked.
        QApplication::setActiveWindow(view.get());
        QTRY_VERIFY(view->field()->hasFocus());
        QCOMPARE(view->field()->placeholderText(), QStringLiteral("搜索照片、摄影师、活动"));
        QCOMPARE(view->closeButton()->toolTip(), QStringLiteral("关闭"));
        QVERIFY(!view->loading());
        QVERIFY(!searchShowsProgress(*view));
        // Far longer than the pause, which shows that an empty field schedules no search at all.
        clock->advance(5000);
        QTest::qWait(50);
        QVERIFY(searches().isEmpty());
    }

    // Each row gives the text passed in, what the field must then show and the exact query string
    // sent. The last is compared in its encoded form, because that is where a wrong cut or a lost
    // plus sign would show.
    void initialTextIsTrimmedCutAndSearchedOncePaused_data() {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("rawQuery");
        QTest::newRow("spaces and line breaks")
            << QStringLiteral("  A330\n\t") << QStringLiteral("A330") << QByteArray("q=A330");
        // The 150 letters are already cut to 100 in the field, unlike typed text, which stays
        // whole there and is cut when it is sent.
        QTest::newRow("longer than 100")
            << QString(150, u'x') << QString(100, u'x') << QByteArray("q=") + QByteArray(100, 'x');
        // Cut as people count: a flag is one character, never split in half.
        QTest::newRow("101 flags") << QStringLiteral("🇨🇳").repeated(101) << QStringLiteral("🇨🇳").repeated(100)
                                   << QByteArray("q=") + QByteArray("%F0%9F%87%A8%F0%9F%87%B3").repeated(100);
        // A bare plus sign in a query is commonly read as a space, so it has to travel as %2B,
        // with the real space as %20.
        QTest::newRow("plus sign") << QStringLiteral("B+777 夜") << QStringLiteral("B+777 夜")
                                   << QByteArray("q=B%2B777%20%E5%A4%9C");
    }
    void initialTextIsTrimmedCutAndSearchedOncePaused() {
        QFETCH(QString, initial);
        QFETCH(QString, field);
        QFETCH(QByteArray, rawQuery);
        auto view = openSearch(initial);
        QCOMPARE(view->query(), field);
        // Loading covers the pause as well, so progress shows before a request exists.
        QVERIFY(view->loading());
        QVERIFY(searchShowsProgress(*view));
        // Stops one millisecond short of the pause, where nothing may have been sent; the next
        // millisecond sends the request.
        clock->advance(MacSearchView::kSearchPauseMs - 1);
        QTest::qWait(50);
        QVERIFY(searches().isEmpty());
        clock->advance(1);
        QTRY_COMPARE(searches().size(), 1);
        QTRY_VERIFY(view->result());
        QCOMPARE(searches().size(), 1);
        // The default model is unavailable on the desktop: the text alone, never "local_filters".
        QCOMPARE(searches().first().rawQuery, rawQuery);
        QVERIFY(!view->loading());
    }

    // Each keystroke starts the pause again. The letters come at 0, 100 and 200 ms and the digit
    // at 300, so without the restart the first letter's pause of 0.3 s would have ended by now and
    // sent a request.
    void typingSendsOneRequestPerPause() {
        auto view = openSearch(QString());
        for (QChar c : QStringLiteral("A33")) {
            QTest::keyClick(view->field(), c.toLatin1());
            clock->advance(100);
            QTest::qWait(5);
        }
        QTest::keyClick(view->field(), '0');
        clock->advance(MacSearchView::kSearchPauseMs - 1);
        QTest::qWait(50);
        QVERIFY(searches().isEmpty());
        pauseAndAnswer(*view, 1);
        QCOMPARE(searches().size(), 1);
        QCOMPARE(searches().first().rawQuery, QByteArray("q=A330"));

        // A trailing space starts afresh: results go at once, the same text is sent again.
        QTest::keyClick(view->field(), Qt::Key_Space);
        // Checked without returning to the event loop, so the old results must be dropped while
        // the key is being handled. The trimmed text is the same as before, yet it is treated as a
        // new search.
        QVERIFY(!view->result());
        QVERIFY(view->loading());
        pauseAndAnswer(*view, 2);
        QCOMPARE(searches().at(1).rawQuery, QByteArray("q=A330"));

        // The field keeps all that is typed; only the first 100 characters go out.
        view->field()->setText(QString(120, u'y'));
        pauseAndAnswer(*view, 3);
        // The view reports the full text while the request carries 100 characters of it, so the
        // cut must not be written back to the field.
        QCOMPARE(view->query().size(), 120);
        QCOMPARE(searches().at(2).rawQuery, QByteArray("q=") + QByteArray(100, 'y'));
        // Return does nothing more.
        QTest::keyClick(view->field(), Qt::Key_Return);
        clock->advance(1000);
        QTest::qWait(50);
        QCOMPARE(searches().size(), 3);
    }

    // Makes an old reply arrive while a newer text is waiting out its pause, and checks that it
    // neither shows nor ends the loading state.
    void keystrokeDuringRequestDropsItsReply() {
        // Answers by query text, so the first search gets a slow reply with one event and the
        // later one a quick reply with three groups. For other paths it returns nothing and leaves
        // the request alone.
        server->setHandler([](const RecordedRequest& request) -> std::optional<ScriptedReply> {
            if (request.path != kSearchRoute)
                return std::nullopt;
            ScriptedReply reply =
                ScriptedReply::json(request.rawQuery == "q=A33"
                                        ? QByteArray(R"({"success":true,"events":[{"id":1,"title":"旧"}]})")
                                        : kSearchThreeGroups);
            reply.delayMs = request.rawQuery == "q=A33" ? 300 : 0;
            return reply;
        });
        auto view = openSearch(QStringLiteral("A33"));
        clock->advance(MacSearchView::kSearchPauseMs);
        QTRY_COMPARE(searches().size(), 1);
        QTest::keyClick(view->field(), '0');
        // This is real time, twice the server's delay. The manual clock stands still meanwhile, so
        // the new search cannot have gone out yet.
        QTest::qWait(600); // the first reply has come and gone
        QVERIFY(!view->result());
        QVERIFY(view->loading());
        pauseAndAnswer(*view, 2);
        QVERIFY(view->result());
        // The dropped reply held an event only, so three headings prove that the second reply is
        // the one on show.
        QCOMPARE(searchSectionTitles(*view), QStringList({"照片", "摄影师", "活动"}));
    }

    // Emptying the field takes away results and errors alike, with no pause and no request.
    void clearingTheFieldClearsAtOnce() {
        auto view = openSearch(QStringLiteral("A330"));
        pauseAndAnswer(*view, 1);
        QVERIFY(view->result());
        // The checks follow without an event loop turn, so the clearing must be done by the time
        // clear() returns.
        view->field()->clear();
        QVERIFY(!view->result());
        QVERIFY(!view->loading());
        QVERIFY(searchSectionTitles(*view).isEmpty());

        server->setReply("GET", kSearchRoute, ScriptedReply::json(R"({"success":false})"));
        view->field()->setText(QStringLiteral("A330"));
        pauseAndAnswer(*view, 2);
        QCOMPARE(searchShownError(*view), QStringLiteral("搜索暂时不可用"));
        view->field()->clear();
        QVERIFY(!view->error());
        QVERIFY(searchShownError(*view).isEmpty());
    }

    // Results may differ for a member, so a change of session repeats the search for the text
    // already in the field. It goes through the usual pause, which is why the clock has to be
    // advanced again.
    void signingInOrOutRepeatsTheSearch() {
        auto view = openSearch(QStringLiteral("A330"));
        pauseAndAnswer(*view, 1);
        QVERIFY(!searches().at(0).hasHeader("Authorization"));
        // Nobody types here; the session change alone must put the view back into loading.
        signInSearchMember(5);
        QVERIFY(view->loading());
        pauseAndAnswer(*view, 2);
        QCOMPARE(searches().at(1).header("Authorization"), QByteArray("Bearer search-token-5"));
        MacSession::shared().expire();
        pauseAndAnswer(*view, 3);
        QVERIFY(!searches().at(2).hasHeader("Authorization"));
        QVERIFY(view->result());
    }

    // Replies that cannot be decoded share one general text, a refusal shows the server's own
    // message if it has one, and an HTTP error or an oversized body has its own text.
    void failuresShowTheirText_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        const QString undecodable = QStringLiteral("服务器返回异常页面，请稍后重试");
        QTest::newRow("id as text") << QByteArray(R"({"success":true,"photos":[{"id":"7"}]})") << 200
                                    << undecodable;
        // The first user is valid, but one wrong type in the second fails the reply as a whole;
        // the good hits are not shown by themselves.
        QTest::newRow("one bad hit fails all")
            << QByteArray(R"({"success":true,"users":[{"id":5},{"id":6,"city":3}]})") << 200 << undecodable;
        // The success flag is required: a reply without it is treated as broken and not as a
        // success with no photos.
        QTest::newRow("success missing") << QByteArray(R"({"photos":[]})") << 200 << undecodable;
        QTest::newRow("not JSON") << QByteArray("<html>维护</html>") << 200 << undecodable;
        QTest::newRow("nested too deep") << QByteArray(200, '[') + QByteArray(200, ']') << 200 << undecodable;
        QTest::newRow("false with message") << QByteArray(R"({"success":false,"message":"搜索维护中"})")
                                            << 200 << QStringLiteral("搜索维护中");
        QTest::newRow("false without message")
            << QByteArray(R"({"success":false})") << 200 << QStringLiteral("搜索暂时不可用");
        // A message of blanks counts as no message, so the fallback text appears and not an empty
        // error.
        QTest::newRow("false with blank message")
            << QByteArray(R"({"success":false,"message":" "})") << 200 << QStringLiteral("搜索暂时不可用");
        QTest::newRow("server error") << QByteArray("{}") << 502 << QStringLiteral("服务暂时不可用");
        // A body past the client's cap, made piece by piece.
        QTest::newRow("huge") << QByteArray() << 200 << QStringLiteral("服务器返回的数据过大");
    }
    void failuresShowTheirText() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, text);
        ScriptedReply reply = ScriptedReply::json(body, status);
        // An empty body stands for the huge row. Its 40 MiB of spaces are produced chunk by chunk
        // as they are sent, so the test does not have to hold them in memory.
        if (body.isEmpty()) {
            reply.streamLength = 40LL * 1024 * 1024;
            reply.streamChunk = [](qint64, qint64 size) { return QByteArray(size, ' '); };
        }
        server->setReply("GET", kSearchRoute, reply);
        auto view = openSearch(QStringLiteral("A330"));
        clock->advance(MacSearchView::kSearchPauseMs);
        // Waits for the error itself, since each row ends in one; the checks after it make sure
        // that no progress bar or old result stays beside it.
        QTRY_VERIFY(view->error());
        QCOMPARE(*view->error(), text);
        QCOMPARE(searchShownError(*view), text);
        QVERIFY(!view->loading());
        QVERIFY(!view->result());
        QVERIFY(!searchShowsProgress(*view));
    }

    // Compares the widgets with the scripted reply hit by hit, taking the complete hit first and
    // then the sparse one in the same group.
    void groupsShowTheReply() {
        auto view = openSearch(QStringLiteral("A330"));
        pauseAndAnswer(*view, 1);
        QCOMPARE(searchSectionTitles(*view), QStringList({"照片", "摄影师", "活动"}));
        QWidget* content = view->resultsView()->content();

        const QList<MacPhotoTile*> tiles = content->findChildren<MacPhotoTile*>();
        QCOMPARE(tiles.size(), 2);
        QCOMPARE(tiles[0]->id(), 7);
        // The tags must come through as ordinary characters and not be stripped or turned into
        // bold text.
        QCOMPARE(tiles[0]->title(), QStringLiteral("晨光 <b>A330</b>"));
        // The reply holds a relative path, which must be resolved against the server's address; a
        // photo without one has no URL at all.
        QCOMPARE(tiles[0]->url(), std::optional(server->baseUrl().resolved(QUrl("/uploads/m7.jpg"))));
        QCOMPARE(tiles[1]->title(), QString());
        QVERIFY(!tiles[1]->url());

        const QList<QWidget*> users = content->findChildren<QWidget*>(QStringLiteral("searchUserRow"));
        QCOMPARE(users.size(), 2);
        QCOMPARE(users[0]->findChild<MacElidedLabel*>(QStringLiteral("searchUsername"))->fullText(),
                 QStringLiteral("sample_user"));
        const auto* city = users[0]->findChild<QLabel*>(QStringLiteral("searchCity"));
        QCOMPARE(city->text(), QStringLiteral("深圳"));
        // Plain text keeps the label from guessing at markup in what the server sends.
        QCOMPARE(city->textFormat(), Qt::PlainText);
        const auto* avatar = users[0]->findChild<MacRemoteImage*>(QStringLiteral("searchAvatar"));
        QCOMPARE(avatar->size(), QSize(32, 32));
        QVERIFY(!avatar->fit());
        QCOMPARE(avatar->limit(), 960);
        // A photographer without an avatar gets the image view's failure symbol, and no name.
        const auto* noAvatar = users[1]->findChild<MacRemoteImage*>(QStringLiteral("searchAvatar"));
        QVERIFY(!noAvatar->url());
        QTRY_COMPARE(noAvatar->state(), RemoteImageLoader::State::Failed);
        // The label exists even without a city and is merely empty, so the row has the same parts
        // for each user.
        QCOMPARE(users[1]->findChild<QLabel*>(QStringLiteral("searchCity"))->text(), QString());

        const QList<QWidget*> events = content->findChildren<QWidget*>(QStringLiteral("searchEventRow"));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0]->property("activityID").toLongLong(), 12);
    }

    // A group may be missing, empty or null, and the three mean the same. The empty notice appears
    // when no group has a hit; with one event the notice is absent and only that group gets a
    // heading.
    void emptyAndPartialReplies_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("empty");
        QTest::newRow("no arrays") << QByteArray(R"({"success":true})") << QStringList() << true;
        QTest::newRow("three empty arrays")
            << QByteArray(R"({"success":true,"photos":[],"users":[],"events":null})") << QStringList()
            << true;
        QTest::newRow("only events") << QByteArray(R"({"success":true,"photos":[],"events":[{"id":3}]})")
                                     << QStringList({"活动"}) << false;
    }
    void emptyAndPartialReplies() {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, titles);
        QFETCH(bool, empty);
        server->setReply("GET", kSearchRoute, ScriptedReply::json(body));
        auto view = openSearch(QStringLiteral("无此内容"));
        pauseAndAnswer(*view, 1);
        QCOMPARE(searchSectionTitles(*view), titles);
        const auto* emptyView = view->resultsView()->content()->findChild<MacContentUnavailableView*>(
            QStringLiteral("searchEmpty"));
        // The notice must be absent, not merely hidden, when there is something to show.
        QCOMPARE(emptyView != nullptr, empty);
        if (emptyView) {
            QCOMPARE(emptyView->title(), QStringLiteral("没有找到相关结果"));
            QVERIFY(emptyView->description().isEmpty());
        }
    }

    // Switches the language under a finished search and checks that the texts change while the
    // query, the results and the request count stay as they were.
    void languageChangeRetranslatesInPlace() {
        auto view = openSearch(QStringLiteral("A330"));
        pauseAndAnswer(*view, 1);
        // The preference is stored before the events are sent, so the widgets find the new
        // language when they handle them.
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(view.get(), &change);
        for (QWidget* widget : view->findChildren<QWidget*>())
            QCoreApplication::sendEvent(widget, &change);
        QCOMPARE(view->field()->placeholderText(),
                 QStringLiteral("Search photos, photographers and activities"));
        QCOMPARE(view->closeButton()->toolTip(), QStringLiteral("Close"));
        QStringList shown;
        for (const QLabel* label :
             view->resultsView()->content()->findChildren<QLabel*>(QStringLiteral("searchSectionTitle")))
            shown.append(label->text());
        // Reads the visible text here, because the stored keys used by searchSectionTitles() would
        // not show a translation.
        QCOMPARE(shown, QStringList({"Photo", "Photographer", "Activities"}));
        // Nothing typed or found is lost, and nothing is searched again.
        QCOMPARE(view->query(), QStringLiteral("A330"));
        QVERIFY(view->result());
        QCOMPARE(searches().size(), 1);
    }

    // Clicks one hit of each kind: a photo goes to the window hooks, while a user and an event are
    // pushed onto the view's own stack, where depth 1 is the result list.
    void hitsOpenWhereTheyBelong() {
        // Must exist before the click, so that it records the request for a window.
        WindowHookRecorder windows;
        auto view = openSearch(QStringLiteral("A330"));
        pauseAndAnswer(*view, 1);
        QWidget* content = view->resultsView()->content();
        // A copy taken before moving away, to compare with the results after coming back.
        const MacSearchResult shown = *view->result();

        // A photo opens its own window; the sheet stays as it is.
        QTest::mouseClick(content->findChildren<MacPhotoTile*>().first(), Qt::LeftButton);
        QCOMPARE(windows.opened(), QStringList({"photo:7"}));
        QCOMPARE(view->navigationStack()->depth(), 1);

        // A photographer is pushed inside the sheet; going back shows the same results.
        auto* user =
            qobject_cast<QAbstractButton*>(content->findChild<QWidget*>(QStringLiteral("searchUserRow")));
        user->click();
        QCOMPARE(view->navigationStack()->depth(), 2);
        QCOMPARE(view->navigationStack()->currentPage()->objectName(), QStringLiteral("MacPublicProfile"));
        QVERIFY(view->navigationStack()->back());
        QCOMPARE(view->navigationStack()->depth(), 1);
        QCOMPARE(*view->result(), shown);
        QCOMPARE(searchSectionTitles(*view), QStringList({"照片", "摄影师", "活动"}));
        // Going back reuses the results on hand and sends no second request.
        QCOMPARE(searches().size(), 1);

        auto* event =
            qobject_cast<QAbstractButton*>(content->findChild<QWidget*>(QStringLiteral("searchEventRow")));
        event->click();
        QCOMPARE(view->navigationStack()->depth(), 2);
        QVERIFY(qobject_cast<MacActivityDetail*>(view->navigationStack()->currentPage()));
        // The page must carry the id of the event that was clicked, 12 in the scripted reply.
        QCOMPARE(qobject_cast<MacActivityDetail*>(view->navigationStack()->currentPage())->activityID(), 12);
    }

    // Closes the sheet with a request on its way, then lets both the reply and the clock catch up
    // with a view that no longer exists.
    void escapeClosesAndClosingDuringARequestWritesNothing() {
        ScriptedReply slow = ScriptedReply::json(kSearchThreeGroups);
        slow.delayMs = 300;
        server->setReply("GET", kSearchRoute, slow);
        auto* sheet = new QDialog();
        // The dialog deletes itself on closing and takes the view inside it along, so both are
        // watched through QPointer, which turns null when its object is destroyed.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(sheet);
        QPointer<MacSearchView> view = new MacSearchView(QStringLiteral("A330"));
        layout->addWidget(view);
        QPointer<QDialog> guard = sheet;
        sheet->open();
        QApplication::setActiveWindow(sheet);
        QTRY_VERIFY(view->field()->hasFocus());
        clock->advance(MacSearchView::kSearchPauseMs);
        // The request must be out before Escape is pressed, or the test would close during the
        // pause and not during the request.
        QTRY_COMPARE(searches().size(), 1);
        QTest::keyClick(view->field(), Qt::Key_Escape);
        QTRY_VERIFY(!guard);
        QVERIFY(!view);
        QTest::qWait(600); // the reply arrives for a sheet that is gone
        // Moves the clock too, so a pause that had outlived the view would end now and raise the
        // request count.
        clock->advance(5000);
        QTest::qWait(20);
        QCOMPARE(searches().size(), 1);
    }

    // With 600 hits the grid builds tiles as they come into view, and a tile's image is requested
    // when the tile is built.
    void onlyTilesInViewAreBuilt() {
        server->setReply("GET", kSearchRoute, ScriptedReply::json(searchPhotosReply(600)));
        auto view = openSearch(QStringLiteral("A330"));
        pauseAndAnswer(*view, 1);
        QCOMPARE(view->result()->photos->size(), 600);
        MacSearchResultsView* results = view->resultsView();
        const int firstScreen = results->builtCount(QStringLiteral("photo"));
        // The lower bound keeps the test from passing with an empty grid; the upper one depends on
        // the window size set in openSearch().
        QVERIFY2(firstScreen > 0 && firstScreen <= 24, qPrintable(QString::number(firstScreen)));
        // Only the tiles built asked for their image.
        const auto imageRequests = [this] {
            return std::count_if(
                server->requests().begin(), server->requests().end(),
                [](const RecordedRequest& r) { return r.path.startsWith(u"uploads/medium/"); });
        };
        // Images are fetched after the tiles are built, so the count has to be waited for; one
        // request per built tile is expected.
        QTRY_COMPARE(imageRequests(), firstScreen);
        // The grid is as tall as all 600 tiles need, and scrolling builds what comes into view.
        results->verticalScrollBar()->setValue(results->verticalScrollBar()->maximum());
        QTest::qWait(0);
        const QList<MacPhotoTile*> tiles = results->content()->findChildren<MacPhotoTile*>();
        QVERIFY(
            std::any_of(tiles.begin(), tiles.end(), [](const MacPhotoTile* t) { return t->id() == 600; }));
        // Allows for two screens and a small margin: with 12 tiles on the first screen the count
        // must stay below 32. Building the tiles that were jumped over would go far beyond that.
        QVERIFY(results->builtCount(QStringLiteral("photo")) < 2 * firstScreen + 8);
    }
};

// The moc file is included below because the Q_OBJECT class is declared in a source file and not
// in a header.
SKYVANE_TEST_MAIN(TestSearchView)
#include "tst_searchview.moc"
