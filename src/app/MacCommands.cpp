/*
 * Builds the File, Edit and View menus of one window and keeps them in step with the session, the
 * focus and the window's content. The constructor creates untitled actions and connects them, then
 * retranslate supplies the texts. Commands for other windows go through WindowRegistry, while
 * search, sidebar and toolbar act on the MacMainWindow inside this window. refresh updates the
 * general state and borrows the photo view's own actions for the View menu; refreshEditing looks
 * at the focused field only when the Edit menu opens.
 */
#include "app/MacCommands.h"

#include "app/MacMainWindow.h"
#include "app/SceneDefinition.h"
#include "app/WindowRegistry.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/Roles.h"
#include "photo/MacPhotoDetail.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace skyvane {

namespace {

// The standard editing commands: the slot every Qt text field has for it, and its menu text.
struct EditingCommand {
    const char* objectName;
    // The bare method name without parentheses: invokeMethod wants it so, and hasEditingSlot adds
    // "()" itself.
    const char* slot;
    const char* text;
    QKeySequence::StandardKey key;
};
// The order is a contract: the constructor fills editing_ from this table, and refreshEditing and
// retranslate pair editing_[i] with entry i.
constexpr EditingCommand kEditingCommands[] = {
    {"undoCommand", "undo", "撤销", QKeySequence::Undo},
    {"redoCommand", "redo", "重做", QKeySequence::Redo},
    {"cutCommand", "cut", "剪切", QKeySequence::Cut},
    {"copyCommand", "copy", "复制", QKeySequence::Copy},
    {"pasteCommand", "paste", "粘贴", QKeySequence::Paste},
    {"selectAllCommand", "selectAll", "全选", QKeySequence::SelectAll},
};

bool hasEditingSlot(const QWidget* widget, const char* slot) {
    // Looks up the full signature, so "undo" is searched as "undo()", in inherited classes too. A
    // method of that name that requires arguments does not match.
    return widget && widget->metaObject()->indexOfMethod(QByteArray(slot) + "()") >= 0;
}

// What a line edit can do now; other fields are trusted to ignore what they cannot.
bool editingAvailable(const QWidget* widget, const char* slot) {
    if (!hasEditingSlot(widget, slot))
        return false;
    const auto* line = qobject_cast<const QLineEdit*>(widget);
    if (!line)
        return true;
    const QByteArray name(slot);
    // Cut and copy need the Normal echo mode, so a password field offers neither, though it can
    // still take a paste.
    const bool plain = line->echoMode() == QLineEdit::Normal;
    if (name == "undo")
        return line->isUndoAvailable();
    if (name == "redo")
        return line->isRedoAvailable();
    if (name == "cut")
        return plain && !line->isReadOnly() && line->hasSelectedText();
    if (name == "copy")
        return plain && line->hasSelectedText();
    if (name == "paste")
        return !line->isReadOnly();
    // Reached by "selectAll", the one name left. A command added to the table would also get this
    // test unless it has its own branch above.
    return !line->text().isEmpty();
}

bool memberOpensConsole() {
    const std::optional<User>& user = MacSession::shared().user();
    return user && canAccessModule(QStringLiteral("backend"), user->role);
}

} // namespace

// The window is the parent, so this object is deleted with it.
MacCommands::MacCommands(QMainWindow* window) : QObject(window), window_(window) {
    QMenuBar* bar = window->menuBar();
    fileMenu_ = bar->addMenu(QString());
    editMenu_ = bar->addMenu(QString());
    viewMenu_ = bar->addMenu(QString());

    newWindow_ = addAction(fileMenu_, "newWindowCommand");
    newWindow_->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    fileMenu_->addSeparator();
    upload_ = addAction(fileMenu_, "uploadCommand");
    upload_->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    admin_ = addAction(fileMenu_, "adminCommand");
    admin_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+M")));
    fileMenu_->addSeparator();
    settings_ = addAction(fileMenu_, "settingsCommand");
    settings_->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    // The role lets Qt move the item to the application menu on platforms that have one, such as
    // macOS.
    settings_->setMenuRole(QAction::PreferencesRole);
    fileMenu_->addSeparator();
    closeWindow_ = addAction(fileMenu_, "closeWindowCommand");
    closeWindow_->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    quit_ = addAction(fileMenu_, "quitCommand");
    quit_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    quit_->setMenuRole(QAction::QuitRole);

    for (const EditingCommand& command : kEditingCommands) {
        QAction* action = addAction(editMenu_, command.objectName);
        // A standard key stands for the platform's whole list of bindings, so one command may
        // answer to several shortcuts.
        action->setShortcuts(command.key);
        connect(action, &QAction::triggered, this, [this, slot = command.slot] {
            // Asks the window, not the application, for the focus: the window still names its
            // field while an open menu holds the keyboard.
            QWidget* focus = window_ ? window_->focusWidget() : nullptr;
            if (hasEditingSlot(focus, slot))
                QMetaObject::invokeMethod(focus, slot);
        });
        editing_.append(action);
        // Separators after redo and paste, so the groups are undo and redo, then cut, copy and
        // paste, then select all.
        if (QByteArray(command.slot) == "redo" || QByteArray(command.slot) == "paste")
            editMenu_->addSeparator();
    }
    editMenu_->addSeparator();
    search_ = addAction(editMenu_, "searchCommand");
    search_->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));

    sidebar_ = addAction(viewMenu_, "toggleSidebarCommand");
    sidebar_->setShortcut(QKeySequence(QStringLiteral("F9")));
    toolbar_ = addAction(viewMenu_, "toggleToolbarCommand");

    // The lambdas capture this reference and so refer to the shared registry itself, not to a
    // local that ends with the constructor.
    WindowRegistry& registry = WindowRegistry::shared();
    connect(newWindow_, &QAction::triggered, this,
            [&registry] { registry.open(QString::fromLatin1(scene::kMain)); });
    connect(upload_, &QAction::triggered, this, [&registry] {
        const MacSession& session = MacSession::shared();
        // Repeats the conditions from refresh at the moment of the click, because the enabled
        // state is only as recent as the last refresh.
        if (session.signedIn() && !session.needsTermsConsent())
            registry.open(QString::fromLatin1(scene::kUpload));
    });
    connect(admin_, &QAction::triggered, this, [&registry] {
        if (memberOpensConsole() && !MacSession::shared().needsTermsConsent())
            registry.open(QString::fromLatin1(scene::kAdmin));
    });
    connect(settings_, &QAction::triggered, this,
            [&registry] { registry.open(QString::fromLatin1(scene::kSettings)); });
    connect(closeWindow_, &QAction::triggered, this, [this] {
        if (window_)
            window_->close();
    });
    // Queued, so quitting starts after the menu has finished handling the click, not while the
    // action is still emitting its signal.
    connect(
        quit_, &QAction::triggered, this, [&registry] { registry.quit(); }, Qt::QueuedConnection);
    connect(search_, &QAction::triggered, this, [this] {
        if (MacMainWindow* target = searchTarget())
            target->presentSearch(QString());
    });
    connect(sidebar_, &QAction::triggered, this, [this] {
        if (MacMainWindow* target = searchTarget())
            target->setSidebarVisible(!target->sidebarVisible());
        refresh();
    });
    connect(toolbar_, &QAction::triggered, this, [this] {
        // isHidden reports whether the toolbar itself was hidden, whereas isVisible would also be
        // false when just the window is not on screen.
        if (MacMainWindow* target = searchTarget())
            target->toolbar()->setVisible(target->toolbar()->isHidden());
        refresh();
    });
    connect(&MacSession::shared(), &MacSession::userChanged, this, &MacCommands::refresh);
    connect(viewMenu_, &QMenu::aboutToShow, this, &MacCommands::refresh);
    connect(editMenu_, &QMenu::aboutToShow, this, &MacCommands::refreshEditing);
    // Closed, the menu leaves the keys to the field (which takes its own editing keys first).
    connect(editMenu_, &QMenu::aboutToHide, this, [this] {
        // A disabled action's shortcut does not fire. Without this, a copy greyed out for lack of
        // a selection would leave its key dead until the menu was opened again.
        for (QAction* action : std::as_const(editing_))
            action->setEnabled(true);
    });

    retranslate();
    refresh();
}

QAction* MacCommands::addAction(QMenu* menu, const char* objectName) {
    QAction* action = menu->addAction(QString());
    action->setObjectName(QString::fromLatin1(objectName));
    // The shortcuts work while the window is active, also when the menu bar is hidden.
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

MacMainWindow* MacCommands::searchTarget() const {
    // Searched anew on each call, at any depth, so content that is replaced needs no notice here.
    // Null when the window holds no MacMainWindow; the commands then do nothing.
    return window_ ? window_->findChild<MacMainWindow*>() : nullptr;
}

void MacCommands::refresh() {
    const MacSession& session = MacSession::shared();
    const bool consent = session.needsTermsConsent();
    upload_->setEnabled(session.signedIn() && !consent);
    // Left out, not greyed, for members whose role does not open the console.
    admin_->setVisible(memberOpensConsole());
    admin_->setEnabled(memberOpensConsole() && !consent);

    syncContentViewActions();
    MacMainWindow* target = searchTarget();
    search_->setEnabled(target != nullptr);
    sidebar_->setEnabled(target != nullptr);
    toolbar_->setEnabled(target != nullptr);
    // Without a target both parts count as shown, so the disabled items read as the "hide"
    // commands.
    const bool sidebarShown = !target || target->sidebarVisible();
    const bool toolbarShown = !target || !target->toolbar()->isHidden();
    sidebar_->setText(localizedLabel(sidebarShown ? QStringLiteral("隐藏边栏") : QStringLiteral("显示边栏")));
    toolbar_->setText(
        localizedLabel(toolbarShown ? QStringLiteral("隐藏工具栏") : QStringLiteral("显示工具栏")));
}

void MacCommands::syncContentViewActions() {
    MacPhotoDetail* detail = window_ ? window_->findChild<MacPhotoDetail*>() : nullptr;
    // Nothing to do for the same detail view, or for none with no actions listed. Two nulls alone
    // are not enough: if actions are still listed, the cleanup below must run.
    if (detail == contentViewOwner_ && (detail || contentViewActions_.isEmpty()))
        return;
    for (const QPointer<QAction>& action : std::as_const(contentViewActions_)) {
        // Only detaches the action, which belongs to the detail view. The pointer is tested
        // because that view may already have deleted it.
        if (action)
            viewMenu_->removeAction(action);
    }
    contentViewActions_.clear();
    // The separator was created by the menu's insertSeparator, so it is deleted, not just
    // detached; deleting null is harmless.
    delete contentViewSeparator_;
    contentViewSeparator_ = nullptr;
    contentViewOwner_ = detail;
    if (!detail)
        return;
    const QList<QAction*> actions = detail->viewActions();
    // Both inserts go before sidebar_, which gives the photo actions, then the separator, then the
    // sidebar and toolbar items.
    viewMenu_->insertActions(sidebar_, actions);
    contentViewSeparator_ = viewMenu_->insertSeparator(sidebar_);
    for (QAction* action : actions)
        contentViewActions_.append(action);
}

void MacCommands::refreshEditing() {
    // With no focused widget every editing command is disabled, since hasEditingSlot rejects null.
    const QWidget* focus = window_ ? window_->focusWidget() : nullptr;
    for (int i = 0; i < editing_.size(); ++i)
        editing_[i]->setEnabled(editingAvailable(focus, kEditingCommands[i].slot));
}

void MacCommands::retranslate() {
    fileMenu_->setTitle(localizedLabel(QStringLiteral("文件")));
    editMenu_->setTitle(localizedLabel(QStringLiteral("编辑")));
    viewMenu_->setTitle(localizedLabel(QStringLiteral("显示")));
    newWindow_->setText(localizedLabel(QStringLiteral("新建窗口")));
    upload_->setText(localizedLabel(QStringLiteral("上传照片")));
    admin_->setText(localizedLabel(QStringLiteral("管理后台")));
    settings_->setText(localizedLabel(QStringLiteral("设置…")));
    closeWindow_->setText(localizedLabel(QStringLiteral("关闭窗口")));
    quit_->setText(localizedLabel(QStringLiteral("退出")));
    search_->setText(localizedLabel(QStringLiteral("搜索")));
    for (int i = 0; i < editing_.size(); ++i)
        editing_[i]->setText(localizedLabel(QString::fromUtf8(kEditingCommands[i].text)));
    // Supplies the sidebar and toolbar texts, which depend on what is shown and so are not set
    // above.
    refresh();
}

bool MacCommands::event(QEvent* event) {
    // QWidget passes this event on to its child objects, which is how a plain QObject parented to
    // the window receives it.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    return QObject::event(event);
}

} // namespace skyvane
