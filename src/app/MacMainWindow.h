#pragma once

#include "app/MacPage.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

class QAction;
class QLabel;
class QListWidget;
class QSplitter;
class QToolBar;

namespace skyvane {

class MacMemberInset;
class MacSearchView;

// The main window's content: the sidebar of pages, the detail column with the selected page under
// its title and the toolbar, and the search sheet. The selected page is kept in the window's scene
// storage: the dynamic property "sv.native.page" of `sceneStorage` (the window), where any view
// of the window may write a page's raw value.
class MacMainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kStoredPageKey = "sv.native.page";

    // Without a scene storage object the view keeps the page on itself.
    explicit MacMainWindow(QObject* sceneStorage = nullptr, QWidget* parent = nullptr);
    ~MacMainWindow() override;

    // The raw text in scene storage, "home" when nothing was stored.
    QString storedPage() const;
    void setStoredPage(const QString& rawValue);
    // The stored page, or home when the text names no page.
    MacPage selectedPage() const;

    // "<page raw value>|<member id>", 0 when signed out: the page view is rebuilt when it changes.
    const QString& detailIdentity() const { return detailIdentity_; }
    QWidget* pageView() const { return pageView_; }
    QString navigationTitle() const;

    QListWidget* sidebarList() const { return sidebarList_; }
    QPushButton* adminButton() const { return adminButton_; }
    MacMemberInset* memberInset() const { return inset_; }
    QToolBar* toolbar() const { return toolbar_; }
    QAction* searchAction() const { return searchAction_; }
    QAction* uploadAction() const { return uploadAction_; }
    QAction* settingsAction() const { return settingsAction_; }

    bool sidebarVisible() const;
    void setSidebarVisible(bool visible);

    // The search sheet, presented while showSearch() is true. Each call builds a fresh search view
    // that starts with the given query.
    bool showSearch() const { return showSearch_; }
    void presentSearch(const QString& initialQuery = {});
    QDialog* searchSheet() const { return searchSheet_; }
    MacSearchView* searchView() const;

Q_SIGNALS:
    void pageChanged();
    void showSearchChanged(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildSidebar();
    void syncSidebarSelection();
    void sidebarSelectionChanged();
    void sync();
    void rebuildDetailIfNeeded();
    QWidget* buildPageView(MacPage page) const;
    void retranslate();
    void upload();
    void openSettings();
    void setShowSearch(bool shown);

    QPointer<QObject> sceneStorage_;
    QSplitter* split_;
    QWidget* sidebar_;
    QListWidget* sidebarList_;
    QPointer<QPushButton> adminButton_;
    MacMemberInset* inset_;
    QLabel* title_;
    QToolBar* toolbar_;
    QAction* searchAction_;
    QAction* uploadAction_;
    QAction* settingsAction_;
    QWidget* detailHost_;
    QPointer<QWidget> pageView_;
    QString detailIdentity_;
    bool syncingSelection_ = false;

    bool showSearch_ = false;
    QPointer<QDialog> searchSheet_;
    QString photosInitialStatus_ = QStringLiteral("all");
};

} // namespace skyvane
