#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QMainWindow;
class QMenu;

namespace skyvane {

class MacMainWindow;

// The menu bar of every window: new window, "上传照片" (Ctrl+O), "管理后台" (Ctrl+Shift+M, only
// for members whose role opens the console), settings, close and quit in the File menu; "搜索"
// (Ctrl+F) in the Edit menu with the standard editing commands, which act on the focused field; the sidebar
// and toolbar of a main window in the View menu, and there too the view commands of a photo window
// (zoom, fit or actual pixels, the inspector). Items follow the session; the search and view items work on
// the window's own main-window content and are disabled where there is none.
class MacCommands : public QObject {
    Q_OBJECT
public:
    explicit MacCommands(QMainWindow* window);

    QAction* newWindowAction() const { return newWindow_; }
    QAction* uploadAction() const { return upload_; }
    QAction* adminAction() const { return admin_; }
    QAction* settingsAction() const { return settings_; }
    QAction* closeWindowAction() const { return closeWindow_; }
    QAction* quitAction() const { return quit_; }
    QAction* searchAction() const { return search_; }
    // Undo, Redo, Cut, Copy, Paste, Select All, in that order.
    const QList<QAction*>& editingActions() const { return editing_; }
    QAction* sidebarAction() const { return sidebar_; }
    QAction* toolbarAction() const { return toolbar_; }
    QMenu* viewMenu() const { return viewMenu_; }

    // Re-reads the session and the window's content; the window calls it when its content changes.
    void refresh();
    // The main-window content of the window this menu belongs to, if it shows one now.
    MacMainWindow* searchTarget() const;

protected:
    bool event(QEvent* event) override;

private:
    QAction* addAction(QMenu* menu, const char* objectName);
    void retranslate();
    // Enables the editing commands the focused field can carry out now.
    void refreshEditing();
    // Lists the view commands of the window's content, when it has any, at the top of the View menu.
    void syncContentViewActions();

    QPointer<QMainWindow> window_;
    QMenu* fileMenu_;
    QMenu* editMenu_;
    QMenu* viewMenu_;
    QAction* newWindow_;
    QAction* upload_;
    QAction* admin_;
    QAction* settings_;
    QAction* closeWindow_;
    QAction* quit_;
    QAction* search_;
    QList<QAction*> editing_;
    QAction* sidebar_;
    QAction* toolbar_;
    QPointer<QObject> contentViewOwner_;
    QList<QPointer<QAction>> contentViewActions_;
    QAction* contentViewSeparator_ = nullptr;
};

} // namespace skyvane
