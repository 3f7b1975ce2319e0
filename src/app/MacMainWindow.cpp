/*
 * Runs a main window made of a sidebar, a detail column with title, toolbar and navigation stack,
 * and the sheets and pop-up above them. The chosen page is kept as a string property on a storage
 * object; clicks, requests and member changes write it through setStoredPage(), and each change
 * leads to sync(), which brings title, selection and page view in line. Requests from the intent
 * router wait until the window has appeared, the session is restored, the announcement is closed
 * and, where needed, a member is signed in; carryOut() then performs them. Main windows share the
 * router and the last closed announcement.
 */
#include "app/MacMainWindow.h"

#include "account/MacAccountView.h"
#include "account/MacLoginView.h"
#include "account/MacMyPhotosView.h"
#include "account/MacSecurityView.h"
#include "activities/MacActivitiesView.h"
#include "activities/MacMyActivities.h"
#include "admin/SVStaffDataView.h"
#include "app/MacMemberInset.h"
#include "app/SceneDefinition.h"
#include "browse/MacAirportDetail.h"
#include "browse/MacAnnouncementPanel.h"
#include "browse/MacDiscoveryView.h"
#include "browse/MacGalleryView.h"
#include "browse/MacHomeView.h"
#include "browse/MacMapView.h"
#include "community/MacAchievementsView.h"
#include "community/MacFriendsView.h"
#include "community/MacNotificationsView.h"
#include "community/MacSupportView.h"
#include "intents/MacSearchView.h"
#include "intents/SVAppIntentRouter.h"
#include "net/APIClient.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/Roles.h"
#include "ui/KeyedView.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacNavigationStack.h"
#include "ui/SymbolIcon.h"
#include "ui/WindowHooks.h"

#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace skyvane {

namespace {

// kKindRole holds a RowKind as an int and kPageRole the page's raw value as a string. A row
// without a kind reads as 0, which is Header, so it cannot be mistaken for a page.
constexpr int kKindRole = Qt::UserRole;
constexpr int kPageRole = Qt::UserRole + 1;
enum class RowKind { Header, Page, Button };

// The sidebar opens at the ideal width and can be dragged between the other two.
constexpr int kSidebarMinimumWidth = 180;
constexpr int kSidebarIdealWidth = 210;
constexpr int kSidebarMaximumWidth = 300;
constexpr int kRowHeight = 30;
constexpr int kHeaderHeight = 30;
constexpr int kRowInset = 8;
constexpr QSize kSearchSheetSize(760, 620);
constexpr QSize kAirportSheetMinimumSize(600, 550);

// The announcement version the user closed last, for every main window of the process. Never
// stored: the next launch shows the announcement again.
std::optional<QString>& dismissedAnnouncementKey() {
    static std::optional<QString> key;
    return key;
}

RowKind rowKind(const QModelIndex& index) {
    return RowKind(index.data(kKindRole).toInt());
}

// A window colour with lightness below 128 counts as dark and is made 18 percent brighter; a light
// one is darkened by about 4 percent. Pure black stays black, because lighter() multiplies the
// brightness value.
QColor sidebarBackground(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    return window.lightness() < 128 ? window.lighter(118) : window.darker(104);
}

// Sidebar rows: section headers in small secondary text, pages with their symbol and a rounded
// selection.
class SidebarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Button rows share the page height, which is also SidebarButton's own height, so the embedded
    // button fits its row.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int height = rowKind(index) == RowKind::Header ? kHeaderHeight : kRowHeight;
        return QSize(option.rect.width(), height);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const RowKind kind = rowKind(index);
        // The SidebarButton placed on this row draws itself.
        if (kind == RowKind::Button)
            return;
        const QPalette& palette = option.palette;
        // The view uses one painter for all its rows, so both ways out below have to restore it.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (kind == RowKind::Header) {
            QFont font = option.font;
            font.setPointSizeF(font.pointSizeF() * 0.85);
            font.setWeight(QFont::DemiBold);
            painter->setFont(font);
            painter->setPen(palette.color(QPalette::PlaceholderText));
            // The text starts 8 + 8 = 16 pixels from the left, in line with the page icons, which
            // sit 8 pixels inside a row that is itself inset by 8.
            const QRect text = option.rect.adjusted(kRowInset + 8, 0, -kRowInset, -5);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom, index.data(Qt::DisplayRole).toString());
            painter->restore();
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        const bool active = option.state & QStyle::State_Active;
        const QRect row = option.rect.adjusted(kRowInset, 1, -kRowInset, -1);
        if (selected) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(active ? palette.color(QPalette::Active, QPalette::Highlight)
                                     : palette.color(QPalette::Inactive, QPalette::Highlight));
            painter->drawRoundedRect(row, 6, 6);
        } else if (option.state & QStyle::State_MouseOver) {
            QColor hover = palette.color(QPalette::WindowText);
            hover.setAlphaF(0.06f);
            painter->setPen(Qt::NoPen);
            painter->setBrush(hover);
            painter->drawRoundedRect(row, 6, 6);
        }
        // Only a selection in an active window gets the highlighted icon and text colours; in an
        // inactive window the row keeps its normal ones over the inactive highlight.
        const bool highlighted = selected && active;
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        const QRect iconRect(row.left() + 8, row.center().y() - 8, 16, 16);
        icon.paint(painter, iconRect, Qt::AlignCenter, highlighted ? QIcon::Selected : QIcon::Normal);
        painter->setPen(highlighted ? palette.color(QPalette::HighlightedText)
                                    : palette.color(QPalette::WindowText));
        painter->setFont(option.font);
        // Text begins after 8 pixels of padding, the 16 pixel icon and a gap of 10, so 34 pixels
        // into the row. SidebarButton repeats these numbers and has to change with them.
        const QRect text = row.adjusted(8 + 16 + 10, 0, -6, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                        Qt::ElideRight, text.width()));
        painter->restore();
    }
};

// A plain sidebar button that looks like a row: symbol and text on the left.
class SidebarButton : public QPushButton {
public:
    SidebarButton(QString symbol, QWidget* parent) : QPushButton(parent), symbol_(std::move(symbol)) {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the button when the pointer enters or leaves; the hover background in
        // paintEvent() depends on that.
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override { return QSize(kSidebarIdealWidth, kRowHeight); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect row = rect().adjusted(kRowInset, 1, -kRowInset, -1);
        // A pressed button is tinted twice as strongly as a hovered one, and stays tinted if the
        // pointer is dragged off while it still counts as down.
        if (underMouse() || isDown()) {
            QColor hover = palette().color(QPalette::WindowText);
            hover.setAlphaF(isDown() ? 0.12f : 0.06f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(hover);
            painter.drawRoundedRect(row, 6, 6);
        }
        symbolIcon(symbol_).paint(&painter, QRect(row.left() + 8, row.center().y() - 8, 16, 16));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(row.adjusted(8 + 16 + 10, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    QString symbol_;
};

// The sidebar column: its own background, like the platform's sidebars.
class SidebarPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), sidebarBackground(palette()));
        // The dividing line takes the rightmost pixel column, which the sidebar's layout leaves
        // free with its right margin of 1.
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(rect().topRight(), rect().bottomRight());
    }
};

// False when nobody is signed in. The module name has to be Latin-1 text.
bool memberCan(const char* module) {
    const std::optional<User>& user = MacSession::shared().user();
    return user && canAccessModule(QString::fromLatin1(module), user->role);
}

QListWidgetItem* addHeader(QListWidget* list, const QString& text) {
    auto* item = new QListWidgetItem(text, list);
    item->setData(kKindRole, int(RowKind::Header));
    // Enabled but not selectable, so a header can never become the chosen page.
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

QListWidgetItem* addPageRow(QListWidget* list, MacPage page, const QString& title) {
    auto* item = new QListWidgetItem(symbolIcon(pageSymbol(page)), title, list);
    item->setData(kKindRole, int(RowKind::Page));
    // The raw value identifies the page, so selection does not depend on the translated title.
    item->setData(kPageRole, rawValue(page));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

// Without a storage object the window keeps the page property on itself. Both cases look the same
// to the other methods, apart from how a change is noticed.
MacMainWindow::MacMainWindow(QObject* sceneStorage, QWidget* parent)
    : QWidget(parent), sceneStorage_(sceneStorage ? sceneStorage : this) {
    setObjectName(QStringLiteral("mainWindow"));
    setMinimumSize(820, 560);

    sidebar_ = new SidebarPanel(this);
    sidebar_->setObjectName(QStringLiteral("sidebar"));
    sidebar_->setMinimumWidth(kSidebarMinimumWidth);
    sidebar_->setMaximumWidth(kSidebarMaximumWidth);
    sidebarList_ = new QListWidget(sidebar_);
    sidebarList_->setObjectName(QStringLiteral("sidebarList"));
    sidebarList_->setFrameShape(QFrame::NoFrame);
    sidebarList_->setItemDelegate(new SidebarDelegate(sidebarList_));
    sidebarList_->setSelectionMode(QAbstractItemView::SingleSelection);
    sidebarList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sidebarList_->setMouseTracking(true);
    // The panel behind the list paints the sidebar's own background.
    sidebarList_->viewport()->setAutoFillBackground(false);
    inset_ = new MacMemberInset(sidebar_);
    auto* sidebarLayout = new QVBoxLayout(sidebar_);
    sidebarLayout->setContentsMargins(0, 6, 1, 0);
    sidebarLayout->setSpacing(0);
    sidebarLayout->addWidget(sidebarList_, 1);
    sidebarLayout->addWidget(inset_);

    auto* detail = new QWidget(this);
    detail->setObjectName(QStringLiteral("detail"));
    detail->setAutoFillBackground(true);
    detail->setBackgroundRole(QPalette::Base);
    title_ = new QLabel(detail);
    title_->setObjectName(QStringLiteral("pageTitle"));
    title_->setTextFormat(Qt::PlainText);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);

    toolbar_ = new QToolBar(detail);
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    searchAction_ = toolbar_->addAction(symbolIcon(QStringLiteral("magnifyingglass")), QString());
    searchAction_->setObjectName(QStringLiteral("searchAction"));
    uploadAction_ = toolbar_->addAction(symbolIcon(QStringLiteral("plus")), QString());
    uploadAction_->setObjectName(QStringLiteral("uploadAction"));
    settingsAction_ = toolbar_->addAction(symbolIcon(QStringLiteral("gearshape")), QString());
    settingsAction_->setObjectName(QStringLiteral("settingsAction"));
    connect(searchAction_, &QAction::triggered, this, [this] { presentSearch(QString()); });
    connect(uploadAction_, &QAction::triggered, this, &MacMainWindow::upload);
    connect(settingsAction_, &QAction::triggered, this, &MacMainWindow::openSettings);

    auto* header = new QWidget(detail);
    header->setObjectName(QStringLiteral("detailHeader"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 8, 12, 8);
    headerLayout->addWidget(title_, 1);
    headerLayout->addWidget(toolbar_);
    auto* rule = new QFrame(detail);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setForegroundRole(QPalette::Midlight);

    detailHost_ = new MacNavigationStack(detail);
    detailHost_->setObjectName(QStringLiteral("detailStack"));
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    detailLayout->addWidget(header);
    detailLayout->addWidget(rule);
    detailLayout->addWidget(detailHost_, 1);

    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setObjectName(QStringLiteral("splitView"));
    split_->setChildrenCollapsible(false);
    split_->setHandleWidth(1);
    split_->addWidget(sidebar_);
    split_->addWidget(detail);
    // Stretch factors 0 and 1 give extra window width to the detail column while the sidebar keeps
    // its own. The starting sizes split a nominal 1180 pixels into 210 and 970.
    split_->setStretchFactor(0, 0);
    split_->setStretchFactor(1, 1);
    split_->setSizes({kSidebarIdealWidth, 1180 - kSidebarIdealWidth});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split_);

    connect(sidebarList_, &QListWidget::itemSelectionChanged, this, &MacMainWindow::sidebarSelectionChanged);
    connect(&MacSession::shared(), &MacSession::userChanged, this, &MacMainWindow::memberChanged);
    connect(&MacSession::shared(), &MacSession::restoringChanged, this, &MacMainWindow::handlePendingIntent);
    connect(&SVAppIntentRouter::shared(), &SVAppIntentRouter::pendingRequestChanged, this,
            &MacMainWindow::handlePendingIntent);
    // A foreign storage object is watched for property changes, whoever makes them. When the
    // window is its own storage, setStoredPage() calls sync() directly instead.
    if (sceneStorage_ != this)
        sceneStorage_->installEventFilter(this);
    // Both values are recorded before the first sync(), so the page found at start is not treated
    // as a page change, nor the member already signed in as a new one.
    lastUserID_ = MacSession::shared().userID();
    lastStoredPage_ = storedPage();

    // The toolbar actions have no text and the sidebar no rows until these calls. sync() comes
    // last because it needs the rows for the selection and then builds the first page.
    retranslate();
    buildSidebar();
    sync();
}

MacMainWindow::~MacMainWindow() {
    // The storage object may live on after the window, so the filter is taken off it. A window
    // that is its own storage never installed one.
    if (sceneStorage_ && sceneStorage_ != this)
        sceneStorage_->removeEventFilter(this);
}

QString MacMainWindow::storedPage() const {
    const QVariant stored = sceneStorage_ ? sceneStorage_->property(kStoredPageKey) : QVariant();
    // A property that was never set means home. The string is returned unchecked; selectedPage()
    // deals with unknown values.
    return stored.isValid() ? stored.toString() : QStringLiteral("home");
}

void MacMainWindow::setStoredPage(const QString& rawValue) {
    if (!sceneStorage_)
        return;
    // For a foreign storage object Qt delivers the property event before setProperty() returns, so
    // sync() has run by then in both cases. Writing the value already stored sends no event.
    sceneStorage_->setProperty(kStoredPageKey, rawValue);
    if (sceneStorage_ == this)
        sync();
}

MacPage MacMainWindow::selectedPage() const {
    // An unknown string shows home but stays in the storage as it is.
    return macPageFromRawValue(storedPage()).value_or(MacPage::home);
}

QString MacMainWindow::navigationTitle() const {
    return title_->text();
}

bool MacMainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sceneStorage_ && event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == kStoredPageKey)
        sync();
    return QWidget::eventFilter(watched, event);
}

bool MacMainWindow::sidebarVisible() const {
    // Asks for the sidebar's own hidden flag. isVisible() would also be false while the window
    // itself is not on screen.
    return !sidebar_->isHidden();
}

void MacMainWindow::setSidebarVisible(bool visible) {
    sidebar_->setVisible(visible);
}

void MacMainWindow::buildSidebar() {
    const bool signedIn = MacSession::shared().signedIn();
    // clear() drops the selection, and without this flag sidebarSelectionChanged() would react to
    // rows that are only being rebuilt.
    syncingSelection_ = true;
    sidebarList_->clear();
    // The old button belonged to a row that no longer exists. It is made again below only for a
    // member who may use the administration.
    adminButton_ = nullptr;

    addHeader(sidebarList_, QStringLiteral("Skyvane"));
    for (const MacPage page : {MacPage::home, MacPage::gallery, MacPage::map, MacPage::activities})
        addPageRow(sidebarList_, page, pageTitle(page));

    addHeader(sidebarList_, localizedText(QStringLiteral("账户")));
    if (signedIn) {
        for (const MacPage page :
             {MacPage::photos, MacPage::myActivities, MacPage::friends, MacPage::notifications,
              MacPage::achievements, MacPage::support, MacPage::security})
            addPageRow(sidebarList_, page, pageTitle(page));
        if (memberCan("stats"))
            addPageRow(sidebarList_, MacPage::data, localizedText(QStringLiteral("数据")));
    }
    addPageRow(sidebarList_, MacPage::account,
               localizedText(signedIn ? QStringLiteral("个人信息") : QStringLiteral("登录")));

    // This entry is a button rather than a page row: it opens a window of its own and leaves the
    // selected page alone.
    if (signedIn && memberCan("backend")) {
        auto* spacer = new QListWidgetItem(sidebarList_);
        spacer->setData(kKindRole, int(RowKind::Header));
        spacer->setFlags(Qt::NoItemFlags);
        spacer->setSizeHint(QSize(0, 12));
        auto* item = new QListWidgetItem(sidebarList_);
        item->setData(kKindRole, int(RowKind::Button));
        item->setFlags(Qt::ItemIsEnabled);
        auto* button = new SidebarButton(QStringLiteral("rectangle.split.2x1"), sidebarList_);
        button->setObjectName(QStringLiteral("adminButton"));
        button->setText(localizedLabel(QStringLiteral("管理后台")));
        connect(button, &QPushButton::clicked, this, [] { openWindow(scene::kAdmin); });
        sidebarList_->setItemWidget(item, button);
        adminButton_ = button;
    }
    syncingSelection_ = false;
    // The rebuild lost the selection, so it is set again from the stored page.
    syncSidebarSelection();
}

// Makes the list follow the stored page. A page without a row, such as the daily aircraft page, or
// the photos page while signed out, leaves nothing selected.
void MacMainWindow::syncSidebarSelection() {
    syncingSelection_ = true;
    const QString selected = rawValue(selectedPage());
    QListWidgetItem* match = nullptr;
    for (int i = 0; i < sidebarList_->count(); ++i) {
        QListWidgetItem* item = sidebarList_->item(i);
        if (RowKind(item->data(kKindRole).toInt()) == RowKind::Page &&
            item->data(kPageRole).toString() == selected)
            match = item;
    }
    if (match) {
        sidebarList_->setCurrentItem(match);
    } else {
        sidebarList_->clearSelection();
        // The current item is separate from the selection and would otherwise still point at the
        // previous page.
        sidebarList_->setCurrentItem(nullptr);
    }
    syncingSelection_ = false;
}

void MacMainWindow::sidebarSelectionChanged() {
    // Changes made by buildSidebar() and syncSidebarSelection() come from the stored page, so
    // writing them back would go round in a circle.
    if (syncingSelection_)
        return;
    const QList<QListWidgetItem*> selected = sidebarList_->selectedItems();
    // An empty selection leaves the stored page as it is.
    if (selected.isEmpty() || RowKind(selected.constFirst()->data(kKindRole).toInt()) != RowKind::Page)
        return;
    const QString page = selected.constFirst()->data(kPageRole).toString();
    if (page != storedPage())
        setStoredPage(page);
}

// Can be called at any time and as often as needed: title and selection are simply set again, the
// page view is rebuilt only if its identity changed, and pageChangedTo() runs only when the stored
// string differs from the last one seen.
void MacMainWindow::sync() {
    title_->setText(pageTitle(selectedPage()));
    syncSidebarSelection();
    rebuildDetailIfNeeded();
    const QString page = storedPage();
    if (page != lastStoredPage_) {
        // Recorded before the call, so a sync() nested inside it does not report the same change
        // twice.
        lastStoredPage_ = page;
        pageChangedTo(page);
    }
    // Sent at the end of each sync(), even when the page is the same as before.
    Q_EMIT pageChanged();
}

void MacMainWindow::rebuildDetailIfNeeded() {
    // Page and member together decide whether the view can stay. A page with the raw value home
    // gives home|7 for member 7 and home|0 when signed out, so signing in or out rebuilds a page
    // that is otherwise unchanged.
    const QString identity =
        rawValue(selectedPage()) + u'|' + QString::number(MacSession::shared().userID().value_or(0));
    // Each open request for the photos page builds the page afresh with its own status.
    const bool photosRequestChanged =
        selectedPage() == MacPage::photos && builtPhotosRequestID_ != photosRequestID_;
    if (identity == detailIdentity_ && pageView_ && !photosRequestChanged)
        return;
    detailIdentity_ = identity;
    builtPhotosRequestID_ = photosRequestID_;
    // The page is the root of the detail column's navigation stack: a new page replaces the
    // whole stack. What the page offers for the toolbar goes before the window's own actions.
    pageView_ = buildPageView(selectedPage());
    // The account page cannot reach the window: it asks, and the window shows its data page.
    if (auto* account = qobject_cast<MacAccountView*>(pageView_))
        connect(account, &MacAccountView::dataPageRequested, this,
                [this] { setStoredPage(QStringLiteral("data")); });
    detailHost_->setRoot(pageView_, pageTitleKey(selectedPage()));
    toolbar_->insertActions(searchAction_, pageView_->actions());
}

// Works in two steps. The first switch serves the pages that need no sign-in form, including the
// data page with its own role check. After it, a missing member gets the sign-in form whatever the
// page, so the second switch can use the user freely. The views are created without a parent and
// handed to the navigation stack by rebuildDetailIfNeeded().
QWidget* MacMainWindow::buildPageView(MacPage page) const {
    const std::optional<User>& user = MacSession::shared().user();
    const auto noAccess = [] {
        return new MacContentUnavailableView(QStringLiteral("无权访问"), QStringLiteral("lock"));
    };
    switch (page) {
    case MacPage::home:
        return new MacHomeView();
    case MacPage::gallery:
        return new MacGalleryView();
    case MacPage::map:
        return new MacMapView();
    case MacPage::activities:
        return new MacActivitiesView();
    case MacPage::dailyAircraft: {
        auto* scroll = new QScrollArea();
        scroll->setFrameShape(QFrame::NoFrame);
        // Lets the content grow with the scroll area; otherwise it would stay at its own size
        // hint.
        scroll->setWidgetResizable(true);
        auto* padded = new QWidget();
        auto* layout = new QVBoxLayout(padded);
        layout->setContentsMargins(28, 28, 28, 28);
        layout->addWidget(new MacDiscoveryView(true));
        scroll->setWidget(padded);
        return scroll;
    }
    case MacPage::data:
        // The role is checked here as well as in the sidebar, because this page can be stored
        // without its row being clicked, for example through the account page's request. Without
        // access, signed out or not, the locked notice appears instead of the sign-in form.
        if (user && canAccessModule(QStringLiteral("stats"), user->role))
            return new SVStaffDataView(user->id, user->role == u"admin");
        return noAccess();
    default:
        break;
    }
    if (!user)
        return new MacLoginView();
    switch (page) {
    case MacPage::photos:
        return new MacMyPhotosView(photosInitialStatus_);
    case MacPage::account:
        return new MacAccountView();
    case MacPage::myActivities:
        return new MacMyActivities();
    case MacPage::friends:
        return new MacFriendsView();
    case MacPage::notifications:
        return new MacNotificationsView();
    case MacPage::achievements:
        return new MacAchievementsView(user->id);
    case MacPage::support:
        return new MacSupportView(false);
    case MacPage::security:
        return new MacSecurityView();
    default:
        // A page without a case of its own shows home.
        return new MacHomeView();
    }
}

void MacMainWindow::retranslate() {
    title_->setText(pageTitle(selectedPage()));
    searchAction_->setText(localizedLabel(QStringLiteral("搜索")));
    uploadAction_->setText(localizedLabel(QStringLiteral("上传照片")));
    settingsAction_->setText(localizedLabel(QStringLiteral("设置")));
    if (searchSheet_)
        searchSheet_->setWindowTitle(localizedText(QStringLiteral("搜索")));
    if (airportSheet_) {
        // The window keeps no pointer to this action, so it is found by the object name given in
        // syncAirportSheet(). Both names have to stay the same.
        if (auto* close = airportSheet_->findChild<QAction*>(QStringLiteral("airportCloseAction")))
            close->setText(localizedLabel(QStringLiteral("关闭")));
    }
}

void MacMainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // Row titles are plain strings fixed when a row is created, so a new language needs new
        // rows.
        buildSidebar();
    }
}

// A signed-out member is sent to the account page, which shows the sign-in form. The click is not
// remembered, unlike an intent request, which waits in the router.
void MacMainWindow::upload() {
    if (!MacSession::shared().signedIn()) {
        setStoredPage(QStringLiteral("account"));
        return;
    }
    openWindow(scene::kUpload);
}

void MacMainWindow::openSettings() {
    openWindow(scene::kSettings);
}

MacSearchView* MacMainWindow::searchView() const {
    return searchSheet_ ? searchSheet_->findChild<MacSearchView*>() : nullptr;
}

// An open search sheet is reused and only its view is replaced, so a second request changes the
// query without closing the sheet. The query and request id are stored first.
void MacMainWindow::presentSearch(const QString& initialQuery, QUuid requestID) {
    searchInitialQuery_ = initialQuery;
    searchRequestID_ = requestID;
    if (!searchSheet_) {
        auto* sheet = new QDialog(this);
        sheet->setObjectName(QStringLiteral("searchSheet"));
        sheet->setWindowTitle(localizedText(QStringLiteral("搜索")));
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setFixedSize(kSearchSheetSize);
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        // finished is emitted for each way of ending the dialog, Escape and the close button
        // included, so the shown state follows without extra handling.
        connect(sheet, &QDialog::finished, this, [this] { setShowSearch(false); });
        searchSheet_ = sheet;
    }
    // A fresh view for every presentation: nothing typed before survives.
    discardWidget(searchView());
    searchSheet_->layout()->addWidget(new MacSearchView(initialQuery));
    searchSheet_->open();
    setShowSearch(true);
}

void MacMainWindow::setShowSearch(bool shown) {
    // Listeners hear about real changes only. dismissSearch() relies on this, since closing the
    // sheet already reports it through finished.
    if (showSearch_ == shown)
        return;
    showSearch_ = shown;
    Q_EMIT showSearchChanged(shown);
}

void MacMainWindow::dismissSearch() {
    if (searchSheet_ && searchSheet_->isVisible())
        searchSheet_->reject();
    // Also covers the case where no visible sheet was there to close.
    setShowSearch(false);
}

// Open requests and the change of member.

void MacMainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again when a hidden window returns; the announcement and the waiting
    // request are started for the first one only.
    if (appeared_)
        return;
    appeared_ = true;
    // Once the window is on screen, not from inside its own show.
    QTimer::singleShot(0, this, [this] {
        startAnnouncementLoad();
        handlePendingIntent();
    });
}

bool MacMainWindow::isActiveContent() const {
    // A view its gate has discarded is no longer visible, even before it is deleted; it must not
    // write the window's page any more.
    return appeared_ && isVisible();
}

// The session may report the same member again. Then the sidebar is rebuilt and the page synced,
// but the page is not changed and no announcement is loaded. Going from nobody to member 7, or
// from 7 to nobody, takes the full path, provided the window is on screen.
void MacMainWindow::memberChanged() {
    const std::optional<qint64> previous = lastUserID_;
    const std::optional<qint64> current = MacSession::shared().userID();
    // Updated first, so a nested call compares with the new member.
    lastUserID_ = current;
    buildSidebar();
    if (previous != current && isActiveContent()) {
        userChanged(previous, current);
        startAnnouncementLoad();
    }
    sync();
}

void MacMainWindow::userChanged(std::optional<qint64> previous, std::optional<qint64> current) {
    Q_UNUSED(current);
    // A request made before anyone signed in is kept, as this sign-in is what it was waiting for.
    // One left over from a previous member is dropped, so it is not carried out for the next.
    if (previous)
        dropPendingRequestNeedingMember();
    // The account page comes first and the waiting request second. In the other order the account
    // page would replace the page the request had just opened.
    setStoredPage(QStringLiteral("account"));
    handlePendingIntent();
}

void MacMainWindow::pageChangedTo(const QString& page) {
    // The account page is left out because handlePendingIntent() goes there itself while a request
    // waits for the sign-in.
    if (!isActiveContent() || page == u"account" || MacSession::shared().signedIn())
        return;
    // Leaving the sign-in form without signing in gives up the request that led there.
    dropPendingRequestNeedingMember();
}

void MacMainWindow::dropPendingRequestNeedingMember() {
    SVAppIntentRouter& router = SVAppIntentRouter::shared();
    // Requests that need no member stay in the router.
    if (router.pendingRequest() && router.pendingRequest()->destination.needsMember())
        router.setPendingRequest(std::nullopt);
}

// Takes the router's request if nothing stands in the way, else leaves it there. No timer retries
// it: the first show, the end of session restoring, a change of member, the closing of the
// announcement and a new request each call this method again.
void MacMainWindow::handlePendingIntent() {
    if (!isActiveContent())
        return;
    SVAppIntentRouter& router = SVAppIntentRouter::shared();
    // A copy, since the router's own request is cleared before this one is carried out.
    const std::optional<SVAppIntentRequest> pending = router.pendingRequest();
    if (!pending)
        return;
    if (MacSession::shared().restoring() || showAnnouncement_)
        return;
    if (pending->destination.needsMember() && !MacSession::shared().signedIn()) {
        // The request waits on the sign-in form.
        setStoredPage(QStringLiteral("account"));
        return;
    }
    // Another main window may have taken it meanwhile.
    if (!router.pendingRequest() || router.pendingRequest()->id != pending->id)
        return;
    // Cleared before carryOut(), which can change the page and so lead back to this method; a
    // request still in the router would then run a second time.
    router.setPendingRequest(std::nullopt);
    carryOut(*pending);
}

// Handles search first, because it reuses the search sheet. For the rest, one switch decides
// whether that sheet has to close and the next performs the request.
void MacMainWindow::carryOut(const SVAppIntentRequest& request) {
    using Case = SVAppIntentDestination::Case;
    const SVAppIntentDestination& destination = request.destination;
    if (destination.kind() == Case::search) {
        presentSearch(destination.query(), request.id);
        return;
    }
    // The search sheet and its results stay for a destination that opens a window of its own. The
    // airport sheet takes the search sheet's place, and a destination that changes this window's
    // page would change it unseen under the sheet: those close it.
    switch (destination.kind()) {
    case Case::profile:
    case Case::photo:
    case Case::upload:
    case Case::campaign:
        break;
    default:
        dismissSearch();
        break;
    }
    switch (destination.kind()) {
    case Case::airport:
        setIntentAirportID(destination.id());
        break;
    case Case::profile:
        openWindow(scene::kProfile, destination.id());
        break;
    case Case::photo:
        openWindow(scene::kPhoto, destination.id());
        break;
    case Case::myPhotos:
        // The status and request id have to be in place before the page is stored, because the
        // sync() this sets off builds the photos view from them.
        photosInitialStatus_ = destination.pendingOnly() ? QStringLiteral("pending") : QStringLiteral("all");
        photosRequestID_ = request.id;
        setStoredPage(rawValue(MacPage::photos));
        // Already on the photos page: the new request id alone rebuilds it.
        sync();
        break;
    case Case::upload:
        openWindow(scene::kUpload);
        break;
    case Case::campaign:
        openWindow(scene::kNovemberCampaign);
        break;
    case Case::home:
        setStoredPage(rawValue(MacPage::home));
        break;
    case Case::map:
        setStoredPage(rawValue(MacPage::map));
        break;
    case Case::achievements:
        setStoredPage(rawValue(MacPage::achievements));
        break;
    case Case::dailyAircraft:
        setStoredPage(rawValue(MacPage::dailyAircraft));
        break;
    case Case::search:
        break;
    }
}

MacAirportDetail* MacMainWindow::airportDetail() const {
    return airportSheet_ ? airportSheet_->findChild<MacAirportDetail*>() : nullptr;
}

// The one way to open, switch or close the airport sheet: an id shows that airport, no value
// closes the sheet.
void MacMainWindow::setIntentAirportID(std::optional<qint64> airportID) {
    intentAirportID_ = airportID;
    syncAirportSheet();
}

void MacMainWindow::syncAirportSheet() {
    if (!intentAirportID_) {
        if (QDialog* sheet = airportSheet_) {
            // Cleared before close(), so the finished handler below no longer recognises the sheet
            // and leaves the airport id alone.
            airportSheet_ = nullptr;
            sheet->close();
        }
        return;
    }
    if (!airportSheet_) {
        auto* sheet = new QDialog(this);
        sheet->setObjectName(QStringLiteral("airportSheet"));
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setMinimumSize(kAirportSheetMinimumSize);
        auto* bar = new QToolBar(sheet);
        bar->setMovable(false);
        bar->setFloatable(false);
        QAction* close = bar->addAction(localizedLabel(QStringLiteral("关闭")));
        close->setObjectName(QStringLiteral("airportCloseAction"));
        connect(close, &QAction::triggered, this, [this] { setIntentAirportID(std::nullopt); });
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(bar);
        // Closing the sheet in any way (Escape, the window's close button) clears the airport.
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            // Only the sheet currently in use may clear the airport; one that was already replaced
            // or let go must not.
            if (airportSheet_ == sheet) {
                airportSheet_ = nullptr;
                intentAirportID_ = std::nullopt;
            }
        });
        airportSheet_ = sheet;
    }
    MacAirportDetail* current = airportDetail();
    // Asking for the airport already shown keeps its view and state. Going from airport 12 to 15
    // swaps the view inside the same sheet.
    if (!current || current->airportID() != *intentAirportID_) {
        discardWidget(current);
        airportSheet_->layout()->addWidget(new MacAirportDetail(*intentAirportID_));
    }
    airportSheet_->open();
}

// The site announcement.

MacAnnouncementPanel* MacMainWindow::announcementPanel() const {
    return announcementPanel_;
}

const std::optional<QString>& MacMainWindow::lastDismissedAnnouncementKey() {
    return dismissedAnnouncementKey();
}

void MacMainWindow::startAnnouncementLoad() {
    // QCoro starts the coroutine at once and lets it run on without the task object. Errors and
    // the loss of the window are handled inside it.
    auto loading = loadAnnouncement();
    Q_UNUSED(loading);
}

QCoro::Task<void> MacMainWindow::loadAnnouncement() {
    // A newer run (the next member) cancels this one; a cancelled run changes nothing.
    const CancellationToken cancel = announcementLoad_.renew();
    // The window can be destroyed while the reply is awaited, so no member may be touched
    // afterwards until this pointer has been checked.
    QPointer<MacMainWindow> self(this);
    // Declared outside the try block, so the catch covers the fetch alone and not the work done
    // with the reply.
    std::optional<SiteAnnouncementResponse> reply;
    try {
        auto fetching = APIClient::shared().fetchAnnouncement(cancel);
        SiteAnnouncementResponse response = co_await std::move(fetching);
        reply = std::move(response);
    } catch (...) {
        // Failures are not reported; the window keeps what it had.
        co_return;
    }
    // The window is checked first. A cancelled run or a reply without success leaves the previous
    // announcement in place.
    if (!self || cancel.isCancelled() || !reply->success)
        co_return;
    announcement_ = reply->data;
    presentAnnouncementIfNeeded();
    // Needed even after presenting: if the pop-up is already open, setShowAnnouncement() returns
    // early, and this call is what brings in the new text or closes a pop-up that has none.
    syncAnnouncementOverlay();
}

void MacMainWindow::presentAnnouncementIfNeeded() {
    if (!announcement_ || !announcementPlainText(announcement_->popupContent))
        return;
    // The key is formed from the id and the update time, so an announcement edited after it was
    // closed can appear again.
    const QString key = announcementDismissalKey(announcement_->id, announcement_->updatedAt);
    if (dismissedAnnouncementKey() == key)
        return;
    setShowAnnouncement(true);
}

// Remembers the version for later checks in all main windows. A panel already open in another
// window is not closed by this.
void MacMainWindow::dismissAnnouncement() {
    if (announcement_)
        dismissedAnnouncementKey() = announcementDismissalKey(announcement_->id, announcement_->updatedAt);
    setShowAnnouncement(false);
}

void MacMainWindow::setShowAnnouncement(bool shown) {
    // Also ends the loop with syncAnnouncementOverlay(), which calls back here when there is no
    // text to show.
    if (showAnnouncement_ == shown)
        return;
    showAnnouncement_ = shown;
    syncAnnouncementOverlay();
    Q_EMIT showAnnouncementChanged(shown);
    // A request that arrived while the pop-up was open is carried out now.
    if (!shown)
        handlePendingIntent();
}

// Makes the panel match the state: it exists only while the pop-up is meant to show and the
// announcement has text. An open panel gets its text replaced and is not presented again.
void MacMainWindow::syncAnnouncementOverlay() {
    const std::optional<QString> text = showAnnouncement_ && announcement_
                                            ? announcementPlainText(announcement_->popupContent)
                                            : std::nullopt;
    if (!text) {
        if (MacAnnouncementPanel* panel = announcementPanel_) {
            // Cleared before dismiss(), so a nested call finds no panel to dismiss a second time.
            announcementPanel_ = nullptr;
            panel->dismiss();
        }
        // A later fetch without a pop-up text leaves nothing to close: stop holding requests.
        if (showAnnouncement_)
            setShowAnnouncement(false);
        return;
    }
    if (announcementPanel_) {
        announcementPanel_->setText(*text);
        return;
    }
    // The callback runs dismissAnnouncement(), which clears the shown flag and comes back here to
    // take the panel down.
    announcementPanel_ = new MacAnnouncementPanel(
        *text, [this] { dismissAnnouncement(); }, this);
    announcementPanel_->present();
}

} // namespace skyvane
