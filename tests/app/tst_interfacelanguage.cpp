#include "support/TestMain.h"

#include "AppTestSession.h"
#include "AppTestWindows.h"
#include "app/AppViewFactory.h"
#include "app/MacMainWindow.h"
#include "app/MacPage.h"
#include "app/SceneWindow.h"
#include "net/Localization.h"
#include "net/LocalizationCatalog.h"
#include "net/Preferences.h"
#include "review/AdminModule.h"
#include "review/MacAdminHub.h"
#include "support/FakeServer.h"
#include "support/NovemberCampaignSeed.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextDocumentFragment>

using namespace skyvane;
using namespace skyvane::test;

namespace {

// Every interface text a window shows now: its title, and of each visible widget its text,
// placeholder, tooltip, tab, column and list titles, and the texts of its actions and menus.
struct InterfaceText {
    QString where;
    QString text;
};

QString plainInterfaceText(QString text) {
    if (Qt::mightBeRichText(text))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    // A label of a button or an action: "&&" is one "&", a single "&" marks the mnemonic.
    static const QRegularExpression mnemonic(QStringLiteral("&(&?)"));
    return text.replace(mnemonic, QStringLiteral("\\1")).trimmed();
}

void addInterfaceText(QList<InterfaceText>& out, const QString& where, const QString& text) {
    const QString plain = plainInterfaceText(text);
    if (!plain.isEmpty())
        out.append({where, plain});
}

void addActionTexts(QList<InterfaceText>& out, const QString& where, const QList<QAction*>& actions) {
    for (QAction* action : actions) {
        if (!action->isVisible())
            continue;
        addInterfaceText(out, where + QStringLiteral(" action"), action->text());
        addInterfaceText(out, where + QStringLiteral(" action tooltip"), action->toolTip());
        if (action->menu())
            addActionTexts(out, where + u'>' + action->text(), action->menu()->actions());
    }
}

QList<InterfaceText> interfaceTexts(QWidget* window) {
    QList<InterfaceText> out;
    addInterfaceText(out, QStringLiteral("window title"), window->windowTitle());
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->menuBar())
        addActionTexts(out, QStringLiteral("menu bar"), main->menuBar()->actions());
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : std::as_const(widgets)) {
        if (!widget->isVisibleTo(window) || qobject_cast<QMenu*>(widget))
            continue;
        const QString where =
            QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
        addInterfaceText(out, where + QStringLiteral(" tooltip"), widget->toolTip());
        addActionTexts(out, where, widget->actions());
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // Selectable labels carry server and member text.
            if (!(label->textInteractionFlags() & Qt::TextSelectableByMouse))
                addInterfaceText(out, where, label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            addInterfaceText(out, where, button->text());
        } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            addInterfaceText(out, where + QStringLiteral(" placeholder"), line->placeholderText());
        } else if (auto* lines = qobject_cast<QPlainTextEdit*>(widget)) {
            addInterfaceText(out, where + QStringLiteral(" placeholder"), lines->placeholderText());
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                addInterfaceText(out, where + QStringLiteral(" tab"), tabs->tabText(i));
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            addInterfaceText(out, where, group->title());
        } else if (auto* header = qobject_cast<QHeaderView*>(widget); header && header->model()) {
            for (int i = 0; i < header->count(); ++i)
                addInterfaceText(out, where + QStringLiteral(" column"),
                                 header->model()->headerData(i, header->orientation()).toString());
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            // Lists of fixed entries (the console's modules); lists of content use models of their own.
            for (int i = 0; i < list->count(); ++i)
                addInterfaceText(out, where + QStringLiteral(" item"), list->item(i)->text());
        } else if (auto* combo = qobject_cast<QComboBox*>(widget);
                   combo && !combo->isEditable() && combo->objectName() != u"languagePicker") {
            // (The language picker names each language in its own script, so that it can be found
            // whatever language is on.)
            for (int i = 0; i < combo->count(); ++i)
                addInterfaceText(out, where + QStringLiteral(" choice"), combo->itemText(i));
        }
    }
    return out;
}

// Chinese ideographs and the full-width punctuation of Chinese text.
bool hasChineseCharacter(const QString& text) {
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (c.script() == QChar::Script_Han || (code >= 0x3000 && code <= 0x303f) ||
            (code >= 0xff00 && code <= 0xffef))
            return true;
    }
    return false;
}

// Simplified keys whose Traditional text differs: such a key shown as it is was never looked up.
const QSet<QString>& simplifiedOnlyKeys() {
    static const QSet<QString> keys = [] {
        QSet<QString> out;
        const L10nCatalog catalog = loadCatalog(QString::fromLatin1(kL10nCatalogPath));
        for (auto it = catalog.cbegin(); it != catalog.cend(); ++it) {
            const QString traditional = it.value().value(QStringLiteral("zh-Hant"));
            if (!traditional.isEmpty() && traditional != it.key())
                out.insert(it.key());
        }
        for (const BuiltInText& row : builtInTexts()) {
            const QString key = QString::fromUtf8(row.key);
            if (QString::fromUtf8(row.traditional) != key)
                out.insert(key);
        }
        return out;
    }();
    return keys;
}

QStringList foreignTexts(QWidget* window, const QString& language) {
    QStringList found;
    for (const InterfaceText& text : interfaceTexts(window)) {
        const bool foreign =
            language == u"en" ? hasChineseCharacter(text.text) : simplifiedOnlyKeys().contains(text.text);
        if (foreign)
            found.append(text.where + QStringLiteral(": ") + text.text);
    }
    found.removeDuplicates();
    return found;
}

void switchLanguage(const QString& language) {
    Preferences::shared().setValue(QString::fromLatin1(kLanguageKey), language);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(qApp, &change);
    // The application posts the change on to its windows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

// Lets the pages' first loads fail (the server answers at once) and layouts settle. The check
// holds in whatever state a slow machine leaves a page: loading texts are interface texts too.
void settle() {
    QTest::qWait(300);
}

} // namespace

// Each window and page as a member of staff sees it, in English and in Traditional Chinese: opened
// in that language, and switched to it live. No interface text stays in Simplified Chinese.
class TestInterfaceLanguage : public QObject {
    Q_OBJECT

    FakeServer* server = nullptr;

    // Every scene, every page of the main window and every module of the console, each built in
    // `language`, or built in Simplified Chinese and then switched to `language` live.
    static QList<QPair<QString, QString>> walk(const QString& language, bool live) {
        QList<QPair<QString, QString>> foreign;
        int checkedPlaces = 0;
        const auto build = [&] { switchLanguage(live ? QStringLiteral("zh-Hans") : language); };
        const auto check = [&](QWidget* window, const QString& place) {
            settle();
            if (live)
                switchLanguage(language);
            const QStringList found = foreignTexts(window, language);
            for (const QString& text : found)
                foreign.append({place, text});
            ++checkedPlaces;
            // With SKYVANE_SHOT set to a place ("main/data"), the walk stops there for
            // SKYVANE_SHOT_HOLD_MS so a screenshot can be taken under Xvfb.
            if (qEnvironmentVariable("SKYVANE_SHOT") == place) {
                window->raise();
                QTest::qWait(qEnvironmentVariableIntValue("SKYVANE_SHOT_HOLD_MS"));
            }
        };
        for (const char* scene : {"main", "photo", "upload", "reupload", "profile", "activity",
                                  "november-campaign", "notifications", "admin", "settings"}) {
            build();
            SceneWindow* window = registry().open(QString::fromLatin1(scene), 7);
            if (!window) {
                foreign.append({QString::fromLatin1(scene), QStringLiteral("did not open")});
                continue;
            }
            check(window, QString::fromLatin1(scene));
            if (auto* main = window->findChild<MacMainWindow*>()) {
                for (const MacPage page : allMacPages()) {
                    build();
                    main->setStoredPage(rawValue(page));
                    check(window, QStringLiteral("main/") + rawValue(page));
                }
            }
            if (auto* hub = window->findChild<MacAdminHub*>()) {
                for (const AdminModule module : hub->availableModules()) {
                    build();
                    hub->selectModule(rawValue(module));
                    check(window, QStringLiteral("admin/") + rawValue(module));
                }
            }
            closeAllWindows();
        }
        // Every scene, the main window's pages and the console's modules.
        if (checkedPlaces < 10 + int(allMacPages().size()) + 10)
            foreign.append({QStringLiteral("walk"), QStringLiteral("only %1 places").arg(checkedPlaces)});
        return foreign;
    }

private Q_SLOTS:
    void initTestCase() {
        server = new FakeServer(this);
        server->useAsApiBase();
        // Every request is refused with a message of the server's own, which pages show as it
        // comes: no page has content, and no server text on screen is Chinese.
        server->setHandler([](const RecordedRequest&) {
            return ScriptedReply::json(R"({"success":false,"message":"maintenance"})");
        });
        prepareSession();
        acceptNovemberCampaign();
        installAppViewFactory();
        signIn(member(3, QStringLiteral("admin")));
    }

    void cleanup() {
        closeAllWindows();
        Preferences::shared().remove(QString::fromLatin1(kLanguageKey));
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(qApp, &change);
    }

    void cleanupTestCase() { signOut(); }

    void everyTextInTheLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("live");
        QTest::newRow("English") << "en" << false;
        QTest::newRow("English, switched live") << "en" << true;
        QTest::newRow("Traditional Chinese") << "zh-Hant" << false;
        QTest::newRow("Traditional Chinese, switched live") << "zh-Hant" << true;
    }
    void everyTextInTheLanguage() {
        QFETCH(QString, language);
        QFETCH(bool, live);
        const QList<QPair<QString, QString>> foreign = walk(language, live);
        // The whole list, which a failure message would cut short.
        for (const auto& [place, text] : foreign)
            qWarning().noquote() << place << "|" << text;
        QVERIFY2(foreign.isEmpty(), qPrintable(QString::number(foreign.size()) + QStringLiteral(" texts")));
    }
};

SKYVANE_TEST_MAIN(TestInterfaceLanguage)
#include "tst_interfacelanguage.moc"
