/*
 * Shows the staff console: a grouped sidebar of modules beside the page of the current one, with
 * the member's name and role under the list. The stored module string drives the display: a row
 * click or shortcut writes it through selectModule, and refresh then derives sidebar, page and
 * footer from it, the member and the canCS_ flag. That flag comes from an asynchronous request,
 * started when the console is first shown and repeated for a new member. While the list is being
 * rebuilt, rebuildingSidebar_ keeps its own selection changes from being taken for a click.
 */
#include "review/MacAdminHub.h"

#include "model/CSAPI.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/Roles.h"
#include "review/MacAdminActivities.h"
#include "review/MacAdminAppeals.h"
#include "review/MacAdminPhotos.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacNavigationStack.h"
#include "ui/MacViewFactory.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

namespace skyvane {

namespace {

constexpr int kHubMinimumWidth = 1080;
constexpr int kHubMinimumHeight = 650;
constexpr int kModuleRole = Qt::UserRole + 1;

struct HubSection {
    const char* title; // UTF-8
    QList<AdminModule> modules;
};

// Sets the grouping and order of the rows. A module missing from this table gets no row, even when
// the member may use it.
const QList<HubSection>& hubSections() {
    static const QList<HubSection> sections{
        {"审核", {AdminModule::pending, AdminModule::appeals, AdminModule::approved, AdminModule::rejected}},
        {"内容",
         {AdminModule::featured, AdminModule::hotspots, AdminModule::announcement, AdminModule::activities,
          AdminModule::activitiesAll}},
        {"管理",
         {AdminModule::users, AdminModule::uploadQuota, AdminModule::customerService,
          AdminModule::officialGroup}},
    };
    return sections;
}

// A module without an entry in the table gets an empty title, so a new factory page needs one here
// as well as its case in modulePage.
QWidget* hubFactoryPage(const char* viewName, AdminModule module) {
    // The factory takes the module's title untranslated: pages translate their own titles.
    static const QHash<AdminModule, QString> titleKeys{
        {AdminModule::users, QStringLiteral("用户管理")},
        {AdminModule::featured, QStringLiteral("编辑精选照片")},
        {AdminModule::announcement, QStringLiteral("编辑公告")},
        {AdminModule::customerService, QStringLiteral("客服处理")},
        {AdminModule::uploadQuota, QStringLiteral("上传次数管理")},
        {AdminModule::hotspots, QStringLiteral("热点管理")},
        {AdminModule::officialGroup, QStringLiteral("官方群二维码")},
    };
    return MacViewFactory::shared().makeStaffPage(QString::fromLatin1(viewName), titleKeys.value(module),
                                                  systemImage(module));
}

} // namespace

MacAdminHub::MacAdminHub(QObject* sceneStorage, QWidget* parent)
    : QWidget(parent), sceneStorage_(sceneStorage ? sceneStorage : this), sidebar_(new QListWidget()),
      footerName_(new QLabel()), footerRole_(new QLabel()), footer_(new QWidget()),
      detail_(new MacNavigationStack()) {
    setObjectName(QStringLiteral("adminHub"));
    setMinimumSize(kHubMinimumWidth, kHubMinimumHeight);

    sidebar_->setObjectName(QStringLiteral("adminSidebar"));
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
    sidebar_->setIconSize(QSize(16, 16));
    // Clearing the list reports a null item and header rows carry no module value, so neither
    // changes the choice. The value is copied out of the item first, because selectModule
    // refreshes the console and clear() deletes the item.
    connect(sidebar_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (rebuildingSidebar_ || !item)
            return;
        const QVariant raw = item->data(kModuleRole);
        if (raw.isValid())
            selectModule(raw.toString());
    });

    footer_->setObjectName(QStringLiteral("adminAccountFooter"));
    // Plain text keeps a name that contains markup from being rendered as rich text.
    footerName_->setTextFormat(Qt::PlainText);
    footerRole_->setTextFormat(Qt::PlainText);
    applyTextStyle(footerName_, TextStyle::Caption);
    applyTextStyle(footerRole_, TextStyle::Caption);
    applySecondaryTextColor(footerRole_, palette());
    auto* footerLayout = new QHBoxLayout(footer_);
    footerLayout->setContentsMargins(12, 12, 12, 12);
    footerLayout->addWidget(footerName_, 1);
    footerLayout->addWidget(footerRole_);

    auto* side = new QWidget();
    side->setObjectName(QStringLiteral("adminSidebarColumn"));
    side->setMinimumWidth(kSidebarMinimum);
    side->setMaximumWidth(kSidebarMaximum);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(0);
    sideLayout->addWidget(sidebar_, 1);
    sideLayout->addWidget(footer_);

    detail_->setObjectName(QStringLiteral("adminDetail"));
    auto* split = new QSplitter(Qt::Horizontal);
    split->setObjectName(QStringLiteral("adminSplit"));
    split->setChildrenCollapsible(false);
    split->addWidget(side);
    split->addWidget(detail_);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // The starting widths are 210 for the sidebar and 1080 - 210 = 870 for the page. With the
    // stretch factors above, extra window width goes to the page.
    split->setSizes({kSidebarIdeal, kHubMinimumWidth - kSidebarIdeal});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    // Alt+1 … Alt+9 pick the first nine rows of the sidebar (Ctrl+1 belongs to the workspace).
    for (int n = 1; n <= 9; ++n) {
        auto* pick = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + n)), this);
        // The shortcut works only while the keyboard focus is in the hub or one of its children.
        pick->setContext(Qt::WidgetWithChildrenShortcut);
        connect(pick, &QShortcut::activated, this, [this, n] { pickRow(n - 1); });
    }

    // The new member's role takes effect at once. The flag is asked for again only if the first
    // show has already started the task; otherwise showEvent will do it.
    connect(&MacSession::shared(), &MacSession::userChanged, this, [this] {
        refresh();
        if (csTaskKey_)
            restartCustomerServiceTask();
    });
    refresh();
}

MacAdminHub::~MacAdminHub() {
    csTask_.cancel();
}

// Without a signed-in member the role is "user", so the access rule still has a role to judge.
QString MacAdminHub::role() const {
    const std::optional<User>& user = MacSession::shared().user();
    return user ? user->role : QStringLiteral("user");
}

QString MacAdminHub::selected() const {
    const QVariant stored = sceneStorage_ ? sceneStorage_->property(kStoredModuleKey) : QVariant();
    return stored.typeId() == QMetaType::QString ? stored.toString() : QStringLiteral("pending");
}

QList<AdminModule> MacAdminHub::availableModules() const {
    QList<AdminModule> out;
    const QString memberRole = role();
    for (AdminModule module : AdminModules::allCases()) {
        // regnum is left out here whatever the access rule says, so it can't become the current
        // module either.
        if (module != AdminModule::regnum && isAccessible(module, memberRole, canCS_))
            out.append(module);
    }
    return out;
}

QString MacAdminHub::currentModule() const {
    const QList<AdminModule> available = availableModules();
    if (available.isEmpty())
        return {};
    const QString stored = selected();
    for (AdminModule module : available) {
        if (rawValue(module) == stored)
            return stored;
    }
    // The fallback is shown but not stored. If "users" is stored and the member may not use it,
    // the first available module appears, and "users" comes back once a refresh finds it available
    // again.
    return rawValue(available.first());
}

void MacAdminHub::selectModule(const std::optional<QString>& value) {
    // A cleared selection leaves the stored choice alone.
    if (!value || !sceneStorage_)
        return;
    sceneStorage_->setProperty(kStoredModuleKey, *value);
    refresh();
}

// Keeps the order of the section table and drops a section with nothing available, so no header
// stands alone.
QList<QPair<QString, QList<AdminModule>>> MacAdminHub::sidebarSections() const {
    const QList<AdminModule> available = availableModules();
    QList<QPair<QString, QList<AdminModule>>> out;
    for (const HubSection& section : hubSections()) {
        QList<AdminModule> shown;
        for (AdminModule module : section.modules) {
            if (available.contains(module))
                shown.append(module);
        }
        if (!shown.isEmpty())
            out.append({QString::fromUtf8(section.title), shown});
    }
    return out;
}

QWidget* MacAdminHub::modulePage(AdminModule module) const {
    // Access is checked again here because callers can ask for a module directly, without going
    // through availableModules.
    if (!isAccessible(module, role(), canCS_))
        return new MacContentUnavailableView(QStringLiteral("无权访问"), QStringLiteral("lock"));
    switch (module) {
    case AdminModule::pending:
        return new MacAdminPhotos(QStringLiteral("pending"), QStringLiteral("first"));
    case AdminModule::approved:
        return new MacAdminPhotos(QStringLiteral("approved"), std::nullopt);
    case AdminModule::rejected:
        return new MacAdminPhotos(QStringLiteral("rejected"), std::nullopt);
    case AdminModule::users:
        return hubFactoryPage("MacAdminUsers", module);
    case AdminModule::featured:
        return hubFactoryPage("MacAdminFeatured", module);
    case AdminModule::appeals:
        return new MacAdminAppeals();
    case AdminModule::activities:
        return new MacAdminActivities(false);
    case AdminModule::activitiesAll:
        return new MacAdminActivities(true);
    case AdminModule::regnum:
        return new QWidget();
    case AdminModule::announcement:
        return hubFactoryPage("MacAdminAnnouncement", module);
    case AdminModule::customerService:
        return hubFactoryPage("MacSupportView", module);
    case AdminModule::uploadQuota:
        return hubFactoryPage("MacAdminQuota", module);
    case AdminModule::hotspots:
        return hubFactoryPage("MacAdminHotspots", module);
    case AdminModule::officialGroup:
        return hubFactoryPage("AdminOfficialGroupView", module);
    }
    return new QWidget();
}

QWidget* MacAdminHub::page() const {
    return detail_->root();
}

void MacAdminHub::refresh() {
    rebuildSidebar();
    rebuildDetail();
    syncFooter();
}

void MacAdminHub::rebuildSidebar() {
    // clear() and setCurrentItem() both emit currentItemChanged. Without this flag the fallback
    // module would be stored as if chosen, and refresh would be entered again in the middle of the
    // rebuild.
    rebuildingSidebar_ = true;
    sidebar_->clear();
    const QString current = currentModule();
    int moduleRows = 0;
    for (const auto& [sectionTitle, modules] : sidebarSections()) {
        auto* header = new QListWidgetItem(localizedText(sectionTitle), sidebar_);
        // Without flags a header can't be selected, and arrow keys pass over it.
        header->setFlags(Qt::NoItemFlags);
        header->setData(Qt::AccessibleTextRole, header->text());
        QFont font = textStyleFont(TextStyle::Caption, sidebar_->font());
        font.setWeight(QFont::DemiBold);
        header->setFont(font);
        header->setForeground(secondaryTextColor(sidebar_->palette()));
        for (AdminModule module : modules) {
            auto* row = new QListWidgetItem(symbolIcon(systemImage(module)), title(module), sidebar_);
            row->setData(kModuleRole, rawValue(module));
            // Counts module rows across sections, without headers, just as pickRow does, so the
            // number in the tooltip matches the shortcut.
            if (++moduleRows <= 9)
                row->setToolTip(title(module) + QStringLiteral(" (Alt+%1)").arg(moduleRows));
            if (rawValue(module) == current)
                sidebar_->setCurrentItem(row);
        }
    }
    rebuildingSidebar_ = false;
}

void MacAdminHub::rebuildDetail() {
    const QString current = currentModule();
    // Member 42 on the pending module gives "42|pending". While this stays the same the existing
    // page is kept with its state, so a refresh after a flag change doesn't discard work in
    // progress. The member is part of it so that another member gets a fresh page.
    const QString identity = QString::number(MacSession::shared().userID().value_or(0)) + u'|' + current;
    if (identity == detailIdentity_ && detail_->root())
        return;
    detailIdentity_ = identity;
    const std::optional<AdminModule> module = AdminModules::fromRawValue(current);
    QWidget* built = module
                         ? modulePage(*module)
                         : new MacContentUnavailableView(QStringLiteral("无权访问"), QStringLiteral("lock"));
    detail_->setRoot(built, module ? QString() : QStringLiteral("无权访问"));
    Q_EMIT pageRebuilt(built);
}

void MacAdminHub::syncFooter() {
    const std::optional<User>& user = MacSession::shared().user();
    footer_->setVisible(user.has_value());
    if (!user)
        return;
    footerName_->setText(
        footerName_->fontMetrics().elidedText(user->username, Qt::ElideRight, kSidebarIdeal - 90));
    footerName_->setToolTip(plainToolTip(user->username));
    footerRole_->setText(roleDisplayName(user->role));
}

// Counts module rows from zero and skips headers. If the first section shows four modules, Alt+5
// passes 4 and lands on list index 6, the first module of the second section. A number past the
// last row does nothing. The loop must end after setCurrentItem, since the selection rebuilds the
// list.
void MacAdminHub::pickRow(int moduleRow) {
    int seen = 0;
    for (int i = 0; i < sidebar_->count(); ++i) {
        QListWidgetItem* item = sidebar_->item(i);
        if (!item->data(kModuleRole).isValid())
            continue;
        if (seen++ == moduleRow) {
            sidebar_->setCurrentItem(item);
            return;
        }
    }
}

// ---- the customer-service flag ---------------------------------------------------------------

void MacAdminHub::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows don't ask again, because the key stays set after the first run.
    if (!csTaskKey_)
        restartCustomerServiceTask();
}

// Runs at most once in a row for the same member. The key "none" means asked while signed out,
// which differs from an unset key, meaning not yet asked.
void MacAdminHub::restartCustomerServiceTask() {
    const std::optional<qint64> member = MacSession::shared().userID();
    const QString key = member ? QString::number(*member) : QStringLiteral("none");
    if (csTaskKey_ == key)
        return;
    csTaskKey_ = key;
    // A QCoro task starts at once and runs to its first wait, so the flag is already reset when
    // this returns. Dropping the handle doesn't stop it; the token is what marks a run as
    // outdated.
    auto running = refreshCustomerServiceFlag(csTask_.renew());
    Q_UNUSED(running);
}

QCoro::Task<void> MacAdminHub::refreshCustomerServiceFlag(CancellationToken cancel) {
    // The hub can be destroyed during the wait, so this pointer must be tested before a member is
    // touched afterwards.
    QPointer<MacAdminHub> self(this);
    // Clears the previous member's flag before asking, so it can't open modules for the next one
    // meanwhile.
    setCanCS(false);
    const std::optional<qint64> member = MacSession::shared().userID();
    bool flag = false;
    try {
        auto asking = CSAPI::status(cancel);
        const CSAPI::Status status = co_await std::move(asking);
        flag = status.canStaff;
    } catch (...) {
        // A failed request counts as no customer-service access.
        flag = false;
    }
    // A reply for a run that was cancelled, or for another member, changes nothing.
    if (!self || cancel.isCancelled() || MacSession::shared().userID() != member)
        co_return;
    setCanCS(flag);
}

void MacAdminHub::setCanCS(bool value) {
    // An unchanged value causes no rebuild and no signal. On a change the refresh comes first, so
    // listeners find the sidebar and page already up to date.
    if (canCS_ == value)
        return;
    canCS_ = value;
    refresh();
    Q_EMIT canCSChanged();
}

void MacAdminHub::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // Rows, headers and the role name hold translated text and are filled again. The page
        // stays, as its identity doesn't depend on the language.
        rebuildSidebar();
        syncFooter();
    } else if (event->type() == QEvent::PaletteChange) {
        applySecondaryTextColor(footerRole_, palette());
    }
}

} // namespace skyvane
