/*
 * Checks the photo tile and the error view as a user meets them: input, menus, clipboard text,
 * language and drawn pixels. A local fake server stands in as the API base and serves one green
 * picture, so image loads run through the event loop and the tests wait for them to settle.
 * Drawing is checked by painting the tile a second time through its static paint function and
 * comparing that image with a grab of the real widget. The language preference is shared by the
 * whole process, so it is removed after every test function.
 */
#include "support/TestMain.h"

#include "net/Preferences.h"
#include "picture/MacImageStore.h"
#include "support/FakeServer.h"
#include "support/WindowHookRecorder.h"
#include "ui/MacErrorView.h"
#include "ui/MacPhotoTile.h"

#include <qcoro/qcorotimer.h>

#include <QBuffer>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// PNG is lossless, so the colour put in here can be compared exactly after the round trip through
// the server. At 160x120 the picture has the tile frame's 4:3 shape.
ScriptedReply photoViewsImage(QColor color) {
    QImage image(QSize(160, 120), QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    ScriptedReply reply;
    reply.body = bytes;
    reply.contentType = "image/png";
    return reply;
}

// The lookup goes by object name and gives null when nothing matches. The callers use the result
// directly, so renaming an action in the menu means changing the name here too.
QAction* photoAction(QMenu* menu, const char* name) {
    return menu->findChild<QAction*>(QLatin1String(name));
}

// What a list delegate would draw for the tile, on the tile's own backdrop.
QImage drawnLikeADelegate(const MacPhotoTile& tile, bool focused = false) {
    // QImage equality covers size and format as well as pixels, so the grabs are converted to this
    // same format before comparing. The size is in logical pixels, which matches a grab at a
    // device pixel ratio of 1.
    QImage image(tile.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and the tile's rounded corners let the backdrop
    // through, so the fill has to come before painting.
    image.fill(tile.palette().color(QPalette::Window));
    QPainter painter(&image);
    MacPhotoTile::Look look;
    look.title = tile.title();
    look.imageState = tile.image()->state();
    look.pixmap = tile.image()->pixmap();
    look.focused = focused;
    MacPhotoTile::paint(painter, tile.rect(), look, tile.palette());
    return image;
}

} // namespace

class TestPhotoViews : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

private Q_SLOTS:
    void initTestCase() {
        // Parented to the test object, so it lives across all the test functions and the reply set
        // below keeps serving them.
        server = new FakeServer(this);
        server->useAsApiBase();
        server->setReply("GET", QStringLiteral("img/tile.png"), photoViewsImage(QColor(30, 140, 60)));
    }
    // Runs after a failed test as well, so an English setting cannot leak into tests that expect
    // the Chinese texts shown when no language is set.
    void cleanup() { Preferences::shared().remove(QString::fromLatin1(kLanguageKey)); }

    // A click, Return, and "在新窗口中打开" all open the same photo window.
    void tileOpensThePhotoWindow() {
        WindowHookRecorder windows;
        MacPhotoTile tile(42, QStringLiteral("Evening"), std::nullopt);
        tile.resize(240, MacPhotoTile::heightForWidthOfTile(240));
        tile.show();
        // A tile 240 wide has a picture 180 high, so this point lies inside the picture.
        QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(100, 60));
        tile.setFocus();
        QTest::keyClick(&tile, Qt::Key_Return);
        // The test owns the menu and triggers its action directly. The menu is not popped up,
        // which would need a user to close it.
        std::unique_ptr<QMenu> menu(tile.makeContextMenu());
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("在新窗口中打开"));
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("复制照片链接"));
        photoAction(menu.get(), "openPhotoInNewWindow")->trigger();
        // Three equal entries, one for each way of opening: the click, the key and the menu
        // action.
        QCOMPARE(windows.opened(), QStringList(3, QStringLiteral("photo:42")));
        QVERIFY(windows.dismissed().isEmpty());
    }

    void tileTooltipShowsTheTitleAsTyped() {
        const QString title = QStringLiteral("<b>A320</b> <img src=x>");
        MacPhotoTile tile(7, title, std::nullopt);
        // Qt tooltips render text that looks like markup as rich text. Reading the tooltip as HTML
        // and getting the typed title back shows that it was escaped, and the second round covers
        // the path through setPhoto.
        QTextDocument tip;
        tip.setHtml(tile.toolTip());
        QCOMPARE(tip.toPlainText(), title);
        tile.setPhoto(8, QStringLiteral("<i>x</i>"), std::nullopt);
        tip.setHtml(tile.toolTip());
        QCOMPARE(tip.toPlainText(), QStringLiteral("<i>x</i>"));
    }

    void copiesAbsoluteLinks() {
        const QString base = server->baseUrl().toString();
        // Known old contents make sure the later comparison sees a fresh copy and not something
        // left on the clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
        MacPhotoTile tile(42, QString(), std::nullopt);
        std::unique_ptr<QMenu> menu(tile.makeContextMenu());
        photoAction(menu.get(), "copyPhotoLink")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), base + QStringLiteral("/photo_detail.php?id=42"));

        // Several ids give one link per line in the order passed, with no newline after the last.
        copyPhotoLinks({7, 1001});
        QCOMPARE(QGuiApplication::clipboard()->text(), base + QStringLiteral("/photo_detail.php?id=7\n") +
                                                           base +
                                                           QStringLiteral("/photo_detail.php?id=1001"));
    }

    void menuFollowsTheLanguage() {
        // Set before the menu is built, since no language change event is sent here.
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        MacPhotoTile tile(1, QString(), std::nullopt);
        std::unique_ptr<QMenu> menu(tile.makeContextMenu());
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Open in New Window"));
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Copy Photo Link"));
    }

    // The static painting is the tile's own drawing, so a list delegate shows the same tile.
    void delegateDrawsWhatTheTileDraws_data() {
        QTest::addColumn<QString>("path"); // empty: no picture
        QTest::addColumn<QString>("title");
        QTest::newRow("picture") << QStringLiteral("img/tile.png") << QStringLiteral("A320 at dusk");
        QTest::newRow("no picture, empty title") << QString() << QString();
        QTest::newRow("long title") << QStringLiteral("img/tile.png")
                                    << QStringLiteral(
                                           "A very long title that cannot fit on one line of a tile");
    }
    void delegateDrawsWhatTheTileDraws() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        const std::optional<QUrl> url =
            path.isEmpty() ? std::nullopt : std::optional(QUrl(server->baseUrl().toString() + u'/' + path));
        MacPhotoTile tile(5, title, url);
        tile.resize(200, MacPhotoTile::heightForWidthOfTile(200));
        // Loading finishes in the event loop. Grabbing earlier could catch the widget and the
        // second painting in different states.
        QTRY_VERIFY(tile.image()->state() != RemoteImageLoader::State::Loading);
        QCOMPARE(tile.image()->state(),
                 path.isEmpty() ? RemoteImageLoader::State::Failed : RemoteImageLoader::State::Loaded);
        QCOMPARE(tile.image()->image().isNull(), path.isEmpty());
        const QImage grabbed = tile.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(grabbed, drawnLikeADelegate(tile));
        if (!path.isEmpty()) {
            // The picture fills the 4:3 frame; its rounded corners show the backdrop.
            QCOMPARE(grabbed.pixelColor(100, 75), QColor(30, 140, 60));
            QVERIFY(grabbed.pixelColor(0, 0) != QColor(30, 140, 60));
        }
        // The picture is 4:3 across the width, then the spacing and one line of title.
        QCOMPARE(tile.heightForWidth(200),
                 150 + MacPhotoTile::kSpacing + QFontMetrics(MacPhotoTile::titleFont()).height());
    }

    // The focus ring marks a tile reached by keyboard, not one clicked or focused by the window.
    void focusRingOnlyForKeyboardFocus() {
        MacPhotoTile tile(9, QStringLiteral("t"), std::nullopt);
        tile.resize(160, MacPhotoTile::heightForWidthOfTile(160));
        tile.show();
        // Qt delivers focus events only within the active window, so the focus reasons below would
        // not reach the tile without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&tile));
        tile.setFocus(Qt::MouseFocusReason);
        QCOMPARE(tile.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 drawnLikeADelegate(tile));
        // Setting focus on a widget that already has it sends no new event, so the Tab reason
        // would be lost without clearing first.
        tile.clearFocus();
        tile.setFocus(Qt::TabFocusReason);
        QCOMPARE(tile.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 drawnLikeADelegate(tile, true));
        // Guards the two comparisons above: they would both pass if painting ignored the focused
        // flag.
        QVERIFY(drawnLikeADelegate(tile, true) != drawnLikeADelegate(tile));
    }

    void errorViewShowsTheMessageAsPlainText() {
        MacErrorView view(QStringLiteral("<b>加载失败</b>"), {});
        auto* label = view.findChild<QLabel*>(QStringLiteral("errorMessage"));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), QStringLiteral("<b>加载失败</b>"));
        QCOMPARE(view.retryButton()->text(), QStringLiteral("重试"));
        Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        QEvent change(QEvent::LanguageChange);
        // sendEvent delivers before it returns, so the button text can be checked on the next line
        // without running the event loop.
        QCoreApplication::sendEvent(&view, &change);
        QCOMPARE(view.retryButton()->text(), QStringLiteral("Retry"));
        view.setMessage(QStringLiteral("second"));
        QCOMPARE(label->text(), QStringLiteral("second"));
    }

    // Each press starts its own run, even while an earlier one is still running.
    void eachRetryPressStartsARun() {
        int started = 0;
        int finished = 0;
        // The coroutine reaches the counters through the lambda's captures after it resumes, so
        // the view holding the callback and both counters must stay alive until the runs end. The
        // final wait for two finishes sees to that.
        auto view = std::make_unique<MacErrorView>(QStringLiteral("x"), [&]() -> QCoro::Task<void> {
            ++started;
            auto pause = QCoro::sleepFor(std::chrono::milliseconds(30));
            co_await std::move(pause);
            ++finished;
        });
        view->retryButton()->click();
        view->retryButton()->click();
        // A QCoro task runs at once up to its first suspension, so both starts are counted as soon
        // as click() returns. No timer can fire before the event loop runs, so finished is still
        // 0.
        QCOMPARE(started, 2);
        QCOMPARE(finished, 0);
        QTRY_COMPARE(finished, 2);
    }
};

SKYVANE_TEST_MAIN(TestPhotoViews)
#include "tst_photoviews.moc"
