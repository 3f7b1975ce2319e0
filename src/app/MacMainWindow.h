#pragma once

#include "app/MacPage.h"
#include "model/Announcement.h"
#include "net/CancellationToken.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QAction;
class QLabel;
class QListWidget;
class QSplitter;
class QToolBar;

namespace skyvane {

class MacAirportDetail;
class MacAnnouncementPanel;
class MacMemberInset;
class MacNavigationStack;
class MacSearchView;
struct SVAppIntentRequest;

// The main window's content: the sidebar of pages, the detail column with the selected page under
// its title and the toolbar, and the search sheet. The selected page is kept in the window's scene
// storage: the dynamic property "sv.native.page" of `sceneStorage` (the window), where any view
// of the window may write a page's raw value.
//
// From the time it is first shown the window also carries out the open requests of the intents
// router (waiting for a sign-in where the destination needs a member), returns to the account page
// after every change of member, and fetches the site announcement for every member, showing it as
// a pop-up at most once per process and announcement version.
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
    // that starts with the given query; the request id is the identity of that view.
    bool showSearch() const { return showSearch_; }
    void presentSearch(const QString& initialQuery = {}, QUuid requestID = QUuid::createUuid());
    QDialog* searchSheet() const { return searchSheet_; }
    MacSearchView* searchView() const;
    const QString& searchInitialQuery() const { return searchInitialQuery_; }
    QUuid searchRequestID() const { return searchRequestID_; }

    // The status a newly built photos page starts with, and the identity of that page: a new id
    // builds the page afresh even when it is already shown.
    const QString& photosInitialStatus() const { return photosInitialStatus_; }
    QUuid photosRequestID() const { return photosRequestID_; }

    // Takes the router's pending open request, when the window may, and carries it out.
    void handlePendingIntent();

    // The airport sheet, presented while an airport id is set; closing it clears the id.
    std::optional<qint64> intentAirportID() const { return intentAirportID_; }
    void setIntentAirportID(std::optional<qint64> airportID);
    QDialog* airportSheet() const { return airportSheet_; }
    MacAirportDetail* airportDetail() const;

    // The site announcement last fetched for this window, and its pop-up.
    const std::optional<SiteAnnouncementData>& announcement() const { return announcement_; }
    bool showAnnouncement() const { return showAnnouncement_; }
    MacAnnouncementPanel* announcementPanel() const;
    // The pop-up's close action: hides it and remembers its version for the rest of the process.
    void dismissAnnouncement();
    // The version the user closed last, shared by every main window; kept in memory only.
    static const std::optional<QString>& lastDismissedAnnouncementKey();

Q_SIGNALS:
    void pageChanged();
    void showSearchChanged(bool shown);
    void showAnnouncementChanged(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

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
    void dismissSearch();

    // A shown, live window: not yet shown, or already discarded by its gate, it acts on nothing.
    bool isActiveContent() const;
    void memberChanged();
    void pageChangedTo(const QString& page);
    void userChanged(std::optional<qint64> previous, std::optional<qint64> current);
    void dropPendingRequestNeedingMember();
    void carryOut(const SVAppIntentRequest& request);
    void syncAirportSheet();

    void startAnnouncementLoad();
    QCoro::Task<void> loadAnnouncement();
    void presentAnnouncementIfNeeded();
    void setShowAnnouncement(bool shown);
    void syncAnnouncementOverlay();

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
    MacNavigationStack* detailHost_;
    QPointer<QWidget> pageView_;
    QString detailIdentity_;
    bool syncingSelection_ = false;

    bool appeared_ = false;
    std::optional<qint64> lastUserID_;
    QString lastStoredPage_;

    bool showSearch_ = false;
    QPointer<QDialog> searchSheet_;
    QString searchInitialQuery_;
    QUuid searchRequestID_ = QUuid::createUuid();
    QString photosInitialStatus_ = QStringLiteral("all");
    QUuid photosRequestID_ = QUuid::createUuid();
    QUuid builtPhotosRequestID_;

    std::optional<qint64> intentAirportID_;
    QPointer<QDialog> airportSheet_;

    std::optional<SiteAnnouncementData> announcement_;
    bool showAnnouncement_ = false;
    QPointer<MacAnnouncementPanel> announcementPanel_;
    CancellationSource announcementLoad_;
};

} // namespace skyvane
