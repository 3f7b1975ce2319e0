/*
 * Runs one application object on an in-memory credential store and checks what preferences,
 * sign-in and quitting do to live windows. Tests write to the shared Preferences or sign a member
 * in, then look at the palette, texts, widgets or saved window list that should follow. Plain
 * comparisons right after a write expect the effect at once, while polled ones allow it to arrive
 * through the event loop. Registry, preferences and session are shared by all tests, so cleanup
 * closes the windows and puts language, appearance and sign-in back after each one.
 */
#include "support/TestMain.h"

#include "AppTestSession.h"
#include "account/MacSheet.h"
#include "app/AppAppearance.h"
#include "app/MacCommands.h"
#include "app/MacMainWindow.h"
#include "app/SVReducedMotionBoundary.h"
#include "app/SceneWindow.h"
#include "app/SkyvaneMacApp.h"
#include "app/WindowRegistry.h"
#include "net/Preferences.h"
#include "support/NovemberCampaignSeed.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace skyvane;
using namespace skyvane::test;

namespace {

void setPreference(const char* key, const QString& value) {
    Preferences::shared().setValue(QString::fromLatin1(key), value);
}

// The Active group is named so that the answer does not depend on which window has the focus.
QColor windowColor() {
    return QApplication::palette().color(QPalette::Active, QPalette::Window);
}

} // namespace

class TestSkyvaneMacApp : public QObject {
    Q_OBJECT

    std::unique_ptr<SkyvaneMacApp> app;
    // The test keeps its own handle on the store given to the session, so that a test can make
    // writes fail while the app is running.
    std::shared_ptr<MemoryCredentialBackend> secrets = std::make_shared<MemoryCredentialBackend>();

private Q_SLOTS:
    void initTestCase() {
        // The session gets its store before the app object is built, so nothing the app does at
        // start can come before it.
        prepareSession(secrets);
        acceptNovemberCampaign();
        app = std::make_unique<SkyvaneMacApp>();
    }

    void cleanup() {
        for (SceneWindow* window : WindowRegistry::shared().windows())
            window->close();
        // Closed windows are deleted through deferred deletion. Sending those events here destroys
        // them now, before the preferences change and the next test opens its own windows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // settingsWritesBothPreferences expects to find exactly these two values in its pickers,
        // and qtOwnTextsFollowTheLanguage starts from Simplified Chinese.
        setPreference(kLanguageKey, QStringLiteral("zh-Hans"));
        setPreference(kAppearanceKey, QStringLiteral("system"));
        signOut();
    }

    void identity() {
        // quitKeepsThePageOnDisk finds the preferences file by the same two names.
        QCOMPARE(QApplication::applicationName(), QStringLiteral("Skyvane"));
        QCOMPARE(QApplication::organizationName(), QStringLiteral("Skyvane"));
        QCOMPARE(QApplication::applicationVersion(), QStringLiteral(SKYVANE_VERSION));
    }

    // The match is exact: only "system" gives no scheme and only lower-case "dark" gives dark.
    // Everything else here, "Dark" and the empty string included, falls back to light.
    void preferredScheme_data() {
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<int>("scheme"); // -1: follow the desktop
        QTest::newRow("system") << QStringLiteral("system") << -1;
        QTest::newRow("dark") << QStringLiteral("dark") << int(ColorScheme::Dark);
        QTest::newRow("light") << QStringLiteral("light") << int(ColorScheme::Light);
        QTest::newRow("capitalised") << QStringLiteral("Dark") << int(ColorScheme::Light);
        QTest::newRow("empty") << QString() << int(ColorScheme::Light);
        QTest::newRow("other") << QStringLiteral("sepia") << int(ColorScheme::Light);
    }

    void preferredScheme() {
        QFETCH(QString, appearance);
        QFETCH(int, scheme);
        const std::optional<ColorScheme> preferred = preferredColorScheme(appearance);
        // The optional is flattened to an int to fit the table: "system" yields no value and
        // becomes -1, while "sepia" becomes int(ColorScheme::Light).
        QCOMPARE(preferred ? int(*preferred) : -1, scheme);
    }

    void appearanceAppliesLive() {
        SceneWindow* window = WindowRegistry::shared().open(QStringLiteral("main"));
        setPreference(kAppearanceKey, QStringLiteral("dark"));
        QCOMPARE(AppAppearance::current(), ColorScheme::Dark);
        QCOMPARE(windowColor(), darkPalette().color(QPalette::Window));
        // The application's palette is compared right after the write, but the window's own
        // palette may follow only once events have run, so it is polled.
        QTRY_COMPARE(window->palette().color(QPalette::Window), darkPalette().color(QPalette::Window));
        setPreference(kAppearanceKey, QStringLiteral("light"));
        QCOMPARE(windowColor(), lightPalette().color(QPalette::Window));
        // The offscreen desktop is light.
        setPreference(kAppearanceKey, QStringLiteral("dark"));
        // Dark was set just before so that the way back to light has to come from the system
        // setting. Straight from the light set earlier, the palette would match even if this write
        // did nothing.
        setPreference(kAppearanceKey, QStringLiteral("system"));
        QCOMPARE(AppAppearance::current(), AppAppearance::systemColorScheme());
        QCOMPARE(windowColor(), lightPalette().color(QPalette::Window));
    }

    void languageRetranslatesInPlace() {
        SceneWindow* window = WindowRegistry::shared().open(QStringLiteral("main"));
        auto* content = window->findChild<MacMainWindow*>();
        content->setStoredPage(QStringLiteral("account"));
        // QPointer becomes null when the page is destroyed, so the comparison below fails on a
        // rebuild even if the new page happened to get the old address.
        QPointer<QWidget> page = content->pageView();
        auto* account = content->findChild<QLineEdit*>(QStringLiteral("loginAccount"));
        QVERIFY(account);
        account->setText(QStringLiteral("pilot@example"));

        setPreference(kLanguageKey, QStringLiteral("en"));
        // Each window takes the change from the event loop.
        QTRY_COMPARE(content->sidebarList()->item(1)->text(), QStringLiteral("Home"));
        // Only the sidebar is polled. Once it has changed, the other texts are compared directly,
        // so the window has to retranslate all of them in the same pass.
        QCOMPARE(content->navigationTitle(), QStringLiteral("Profile"));
        QCOMPARE(content->searchAction()->text(), QStringLiteral("Search"));
        QCOMPARE(window->commands()->uploadAction()->text(), QStringLiteral("Upload Photo"));
        QCOMPARE(account->placeholderText(), QStringLiteral("Account/email"));
        // Nothing was rebuilt: the typed account is still there.
        QCOMPARE(content->pageView(), page.data());
        QCOMPARE(account->text(), QStringLiteral("pilot@example"));
        // The photo window titles itself: the record's title, or "照片" in the interface language
        // while no record is loaded.
        SceneWindow* photo = WindowRegistry::shared().open(QStringLiteral("photo"), 4);
        QCOMPARE(photo->windowTitle(), QStringLiteral("Photo"));

        // The second switch starts from English, so the sidebar has to follow more than one change
        // in the life of a window.
        setPreference(kLanguageKey, QStringLiteral("zh-Hant"));
        QTRY_COMPARE(content->sidebarList()->item(1)->text(), QStringLiteral("首頁"));
    }

    // Qt's own texts (here the menu of a text field) follow the interface language, live.
    void qtOwnTextsFollowTheLanguage() {
        QLineEdit field;
        const auto firstMenuText = [&field] {
            // The menu is made anew for each call because its texts are translated when it is
            // created. The caller owns it, hence the unique_ptr.
            std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
            return menu->actions().first()->text();
        };
        const QString simplified = firstMenuText();
        QVERIFY2(simplified.contains(QStringLiteral("撤")), qPrintable(simplified));
        setPreference(kLanguageKey, QStringLiteral("zh-Hant"));
        const QString traditional = firstMenuText();
        // The exact wording belongs to Qt's translation, so it is not pinned. It only has to
        // differ from the Simplified text and must not be the English source text, which is what a
        // missing translation would show.
        QVERIFY2(traditional != simplified && !traditional.contains(u"Undo"), qPrintable(traditional));
        setPreference(kLanguageKey, QStringLiteral("en"));
        QVERIFY(firstMenuText().startsWith(QStringLiteral("&Undo")));
        setPreference(kLanguageKey, QStringLiteral("zh-Hans"));
        QCOMPARE(firstMenuText(), simplified);
    }

    // 退出 right after a page change: the page reaches the disk before the process could end, so
    // the next start (which reads only the file) opens on it.
    void quitKeepsThePageOnDisk() {
        SceneWindow* window = WindowRegistry::shared().open(QStringLiteral("main"));
        window->findChild<MacMainWindow*>()->setStoredPage(QStringLiteral("gallery"));
        window->resize(900, 640);
        WindowRegistry::shared().quit();

        // No events are processed between quit() and the copy, so the write has to be complete
        // when quit() returns.
        const QString file = QSettings(QStringLiteral("Skyvane"), QStringLiteral("Skyvane")).fileName();
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("next-start.conf"));
        // QSettings objects on one file share their values inside a process, so reading the
        // original could show data that never reached the disk. A copy under another name can only
        // be read from its bytes.
        QVERIFY(QFile::copy(file, copy));
        const QVariantList saved = QSettings(copy, QSettings::IniFormat)
                                       .value(QString::fromLatin1(WindowRegistry::kMainWindowsKey))
                                       .toList();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().toMap().value(QString::fromLatin1(MacMainWindow::kStoredPageKey)).toString(),
                 QStringLiteral("gallery"));

        // And the next start opens on it.
        for (SceneWindow* open : WindowRegistry::shared().windows())
            open->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Closing a main window can change the saved list, so the list read from the disk is put
        // back before the restore.
        Preferences::shared().setValue(QString::fromLatin1(WindowRegistry::kMainWindowsKey), saved);
        WindowRegistry::shared().restoreMainWindows();
        QCOMPARE(WindowRegistry::shared().windows(QStringLiteral("main")).size(), 1);
        auto* restored =
            WindowRegistry::shared().windows(QStringLiteral("main")).first()->findChild<MacMainWindow*>();
        QTRY_COMPARE(restored->storedPage(), QStringLiteral("gallery"));
    }

    // A sheet blocks its window's shortcuts; Ctrl+Q in it still quits (keeping the windows).
    void quitFromASheet() {
        SceneWindow* window = WindowRegistry::shared().open(QStringLiteral("main"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Starting from an empty list means the single entry found later was saved by the quit,
        // not left over from an earlier save.
        Preferences::shared().setValue(QString::fromLatin1(WindowRegistry::kMainWindowsKey), QVariantList());
        auto* sheet = new MacSheet(new QLabel(QStringLiteral("sheet")), window);
        sheet->open();
        // The key is sent only after the sheet is the active modal widget, otherwise the test
        // would not cover the blocked state.
        QTRY_COMPARE(QApplication::activeModalWidget(), sheet);
        // The key press goes to a button inside the sheet. That it arrived as a quit is read from
        // the saved list, which grows from 0 to 1 entries.
        QTest::keyClick(sheet->closeButton(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_COMPARE(
            Preferences::shared().value(QString::fromLatin1(WindowRegistry::kMainWindowsKey)).toList().size(),
            1);
        // The sheet is taken down here so that cleanup closes a window with no modal child in
        // front of it.
        sheet->reject();
    }

    // A sign-in whose token the secret store refused: one alert in the window in front.
    void keyringFailureAlertShowsOnce() {
        SceneWindow* window = WindowRegistry::shared().open(QStringLiteral("main"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Failing writes are switched on before the sign-in, since the sign-in is what stores the
        // token.
        secrets->setFailWrites(true);
        signIn(member(31, QStringLiteral("user")));
        QTRY_COMPARE(window->findChildren<QMessageBox*>(QStringLiteral("actionAlert")).size(), 1);
        QMessageBox* box = window->findChild<QMessageBox*>(QStringLiteral("actionAlert"));
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->windowTitle(), QStringLiteral("提示"));
        QCOMPARE(box->text(), QStringLiteral("登录状态未能保存到系统钥匙串，下次启动需要重新登录"));
        // The store accepts writes again before the alert is dismissed, so later sign-ins are not
        // affected.
        secrets->setFailWrites(false);
        box->findChild<QPushButton*>(QStringLiteral("actionAlertOK"))->click();
        QTRY_COMPARE(window->findChildren<QMessageBox*>(QStringLiteral("actionAlert")).size(), 0);
        // The poll above ends at the first moment without an alert. A repeated one could still
        // come a little later, so the count is taken again after 200 ms.
        QTest::qWait(200);
        QCOMPARE(window->findChildren<QMessageBox*>(QStringLiteral("actionAlert")).size(), 0);
        // Dismissing the alert also has to clear the session's error, not just close the box.
        QVERIFY(!MacSession::shared().error());
    }

    void settingsWritesBothPreferences() {
        SceneWindow* settings = WindowRegistry::shared().open(QStringLiteral("settings"));
        auto* language = settings->findChild<QComboBox*>(QStringLiteral("languagePicker"));
        auto* appearance = settings->findChild<QComboBox*>(QStringLiteral("appearancePicker"));
        QVERIFY(language && appearance);
        // The item data holds the stored value and the item text holds the label, so these checks
        // do not depend on the interface language.
        QCOMPARE(language->currentData().toString(), QStringLiteral("zh-Hans"));
        QCOMPARE(appearance->currentData().toString(), QStringLiteral("system"));
        QCOMPARE(language->itemText(2), QStringLiteral("English"));

        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user. The test emits it by hand to imitate one.
        appearance->setCurrentIndex(2);
        Q_EMIT appearance->activated(2);
        QCOMPARE(Preferences::shared().text(QString::fromLatin1(kAppearanceKey)), QStringLiteral("dark"));
        QCOMPARE(AppAppearance::current(), ColorScheme::Dark);

        language->setCurrentIndex(2);
        Q_EMIT language->activated(2);
        QCOMPARE(Preferences::shared().text(QString::fromLatin1(kLanguageKey)), QStringLiteral("en"));
        QTRY_COMPARE(appearance->itemText(2), QStringLiteral("Dark"));
        // The language name is not translated: item 1 still reads 繁體中文 with the interface in
        // English.
        QCOMPARE(language->itemText(1), QStringLiteral("繁體中文"));
        // "&" of a translation is shown, not taken as a mnemonic.
        auto* tabs = settings->findChild<QTabWidget*>(QStringLiteral("settingsTabs"));
        // In a tab text "&&" stands for one visible "&", so this tab reads "Sign-in & Security" on
        // the screen.
        QCOMPARE(tabs->tabText(2), QStringLiteral("Sign-in && Security"));
    }

    void reducedMotionTurnsAnimationsOff() {
        QStyle* style = QApplication::style();
        // The usual duration depends on the underlying style, so it is read first and compared at
        // the end instead of being written as a number.
        const int usual = style->styleHint(QStyle::SH_Widget_Animation_Duration);
        SVReducedMotionBoundary::shared().setReduceMotion(true);
        // The same style object is asked again: the setting has to act on the installed style
        // without replacing it. A duration of 0 means no animation.
        QCOMPARE(style->styleHint(QStyle::SH_Widget_Animation_Duration), 0);
        QVERIFY(!QApplication::isEffectEnabled(Qt::UI_AnimateMenu));
        SVReducedMotionBoundary::shared().setReduceMotion(false);
        QCOMPARE(style->styleHint(QStyle::SH_Widget_Animation_Duration), usual);
    }
};

SKYVANE_TEST_MAIN(TestSkyvaneMacApp)
#include "tst_skyvanemacapp.moc"
