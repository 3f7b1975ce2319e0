/*
 * Shows the accounts matching a search in a table sorted by name, with an inspector for the
 * selected one and an editor dialog for staff who may write. Typing changes query_, the keyed load
 * waits out a pause and calls load(), and a reply that is still wanted passes through applyUsers()
 * into the model, selection, inspector and footer. The model keeps accounts in server order and
 * sorts only row numbers, so the page refers to accounts by id rather than by row. selectedID_
 * holds the selection; the table's current row is brought into line with it after each new list.
 */
#include "admin/MacAdminUsers.h"

#include "admin/MacAdminUserEditor.h"
#include "net/APIClient.h"
#include "net/Clock.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/Roles.h"
#include "review/AdminAPI.h"
#include "ui/ColumnTitles.h"
#include "ui/KeyedLoad.h"
#include "ui/MacActionState.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacRemoteImage.h"
#include "ui/MacTextTone.h"
#include "ui/PageParts.h"
#include "ui/RowImageCache.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRegion>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace skyvane {

namespace {

constexpr int kUsersAvatarSide = 28;
// Ten pixels wider than the picture, which leaves about five on either side.
constexpr int kUsersAvatarColumnWidth = 38;
constexpr int kUsersInspectorAvatarSide = 64;
// The minimum and maximum bound the inspector while the splitter is dragged; the ideal is only the
// width asked for at the start.
constexpr int kUsersInspectorMin = 240;
constexpr int kUsersInspectorIdeal = 280;
constexpr int kUsersInspectorMax = 360;
constexpr int kUsersImageLimit = 960;

// An account without a role is shown as "user"; a role that is present but empty is passed on as
// it is.
QString usersRoleText(const AdminUserItem& user) {
    return roleDisplayName(user.role.value_or(QStringLiteral("user")));
}

// A date that cannot be formatted becomes empty text, so the table and the inspector show a blank.
QString usersCreatedText(const AdminUserItem& user) {
    return formatServerDate(user.createdAt, DateStyle::Medium, DateStyle::None).value_or(QString());
}

// A missing and an empty avatar path both lead to the default picture, which goes through apiURL()
// like the others.
QUrl usersAvatarURL(const AdminUserItem& user) {
    const QString path = user.avatar.value_or(QString());
    return apiURL(path.isEmpty() ? QStringLiteral("images/default-avatar.png") : path);
}

// The avatar column: each painted row's picture comes through the image store once, filling a
// circle.
class AdminUsersAvatarDelegate : public QStyledItemDelegate {
public:
    explicit AdminUsersAvatarDelegate(QTableView* view)
        : QStyledItemDelegate(view), images_(view, kUsersImageLimit) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        plain.icon = QIcon();
        // The base class draws the cell's background and selection first, so the picture has to be
        // painted after it.
        QStyledItemDelegate::paint(painter, plain, index);
        const QUrl url = index.data(AdminUsersModel::kAvatarURLRole).toUrl();
        const RemoteImageLoader& loader = images_.loader(url);
        // QRect::center() rounds down to a whole pixel, hence the added half. In a cell 38 wide
        // that starts at 0, center().x() is 18 and the frame runs from 4.5 to 32.5.
        const QRectF frame(option.rect.center().x() - kUsersAvatarSide / 2.0 + 0.5,
                           option.rect.center().y() - kUsersAvatarSide / 2.0 + 0.5, kUsersAvatarSide,
                           kUsersAvatarSide);
        // The view paints further cells with the same painter, so the clip circle must be undone
        // or it would cut them off too.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(frame);
        painter->setClipPath(circle);
        MacRemoteImage::paintPicture(*painter, frame, loader.state(), loader.pixmap(), false, option.palette,
                                     false);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // The height comes to 36, the same as the fixed row height the page sets on the table.
        return {kUsersAvatarColumnWidth, kUsersAvatarSide + 8};
    }

private:
    // Mutable because paint() is const but has to ask the cache for a loader.
    mutable RowImageCache images_;
};

// Ignores case and compares digits as numbers, so "user2" comes before "user10" and "Bob" ties
// with "bob". It is built anew for each sort, which lets a changed locale take effect.
QCollator usersNameCollator() {
    QCollator collator(currentLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

} // namespace

// Either sign is enough: an account whose flag is 0 but whose status is "banned" still counts as
// banned.
bool isBannedAccount(const AdminUserItem& user) {
    return user.isBanned == 1 || user.status == QStringLiteral("banned");
}

// The end date is only tested for being present and not empty; it is not compared with the current
// time.
bool isUploadSuspendedAccount(const AdminUserItem& user) {
    return user.isUploadSuspended == 1 ||
           (user.uploadSuspendedUntil.has_value() && !user.uploadSuspendedUntil->isEmpty());
}

// A ban hides an upload suspension here, while the inspector lists both. The result is a text key
// that the caller still has to translate.
QString accountStatusKey(const AdminUserItem& user) {
    if (isBannedAccount(user))
        return QStringLiteral("已封禁");
    if (isUploadSuspendedAccount(user))
        return QStringLiteral("暂停上传");
    return QStringLiteral("正常");
}

// ---- model ---------------------------------------------------------------------------------

void AdminUsersModel::setUsers(QList<AdminUserItem> users) {
    // The new list and its order are put in place inside one reset, so the view does not see one
    // without the other. The reset also drops the view's current row, which applyUsers() sets
    // again.
    beginResetModel();
    users_ = std::move(users);
    sortRows();
    endResetModel();
}

// Fills order_ so that order_[row] is the position in users_ of the account shown in that row. For
// the names "bob", "Al", "cy" it becomes {1, 0, 2} ascending and {2, 0, 1} descending.
void AdminUsersModel::sortRows() {
    const QCollator collator = usersNameCollator();
    // Each name's sort key is worked out once, so the many comparisons of the sort need not
    // collate the full strings again.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(users_.size()));
    for (const AdminUserItem& user : users_)
        keys.push_back(collator.sortKey(user.username));
    order_.resize(size_t(users_.size()));
    std::iota(order_.begin(), order_.end(), 0);
    const bool ascending = nameOrder_ == Qt::AscendingOrder;
    std::stable_sort(order_.begin(), order_.end(), [&](int left, int right) {
        const int order = keys[size_t(left)].compare(keys[size_t(right)]);
        // Descending tests for greater instead of negating the ascending test, since equal names
        // must compare false both ways for the sort to be valid. Being stable, it leaves equal
        // names in server order in either direction.
        return ascending ? order < 0 : order > 0;
    });
}

void AdminUsersModel::sort(int column, Qt::SortOrder order) {
    // Other columns are ignored without a signal, so the order and nameOrder_ stay as they were.
    if (column != NameColumn)
        return;
    // Qt requires this signal before the rows move. The persistent indexes must also be read now,
    // because order_ can translate their rows only until sortRows() overwrites it.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> sources;
    sources.reserve(size_t(before.size()));
    for (const QModelIndex& index : before)
        sources.push_back(order_[size_t(index.row())]);
    nameOrder_ = order;
    sortRows();
    // Where each server row now stands, so the selection follows its account.
    std::vector<int> rowOfSource(order_.size());
    // Inverts order_. With order_ {2, 0, 1} the result is {1, 2, 0}: the account at position 0 in
    // users_ is now shown in row 1.
    for (size_t row = 0; row < order_.size(); ++row)
        rowOfSource[size_t(order_[row])] = int(row);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(index(rowOfSource[size_t(sources[size_t(i)])], before.at(i).column()));
    // The two lists must match entry by entry, which is why the loop above keeps the order of
    // "before" and each index's column.
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void AdminUsersModel::retranslate() {
    // Sorting again with the same direction is not wasted, as the collation depends on the current
    // locale.
    sort(NameColumn, nameOrder_);
    // Role, status and date texts change with the language. An empty list has no last row, so no
    // range could be given for it.
    if (!users_.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(users_.size()) - 1, ColumnCount - 1));
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

// Returns null when the id is not in the current list, for instance after a search that leaves it
// out. The pointer leads into users_ and must not be kept past the next setUsers().
const AdminUserItem* AdminUsersModel::user(qint64 id) const {
    for (const AdminUserItem& user : users_)
        if (user.id == id)
            return &user;
    return nullptr;
}

// Gives the row as displayed, not the position in users_, or -1 when the account is not listed.
int AdminUsersModel::rowOf(qint64 id) const {
    for (size_t row = 0; row < order_.size(); ++row)
        if (users_.at(order_[row]).id == id)
            return int(row);
    return -1;
}

int AdminUsersModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(users_.size());
}

int AdminUsersModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AdminUsersModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= users_.size())
        return {};
    const AdminUserItem& user = shown(index.row());
    // Answered before the column is looked at, so an index from any column of a row leads to its
    // account.
    if (role == kUserIDRole)
        return user.id;
    if (role == kAvatarURLRole)
        return usersAvatarURL(user);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
        case AvatarColumn:
            // The avatar cell shows no text, but assistive tools still get the username for it.
            return role == Qt::AccessibleTextRole ? QVariant(user.username) : QVariant();
        case NameColumn:
            return user.username;
        case RoleColumn:
            return usersRoleText(user);
        case StatusColumn:
            return localizedText(accountStatusKey(user));
        case CreatedColumn:
            return usersCreatedText(user);
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole && index.column() == NameColumn)
        return plainToolTip(user.username);
    return {};
}

QVariant AdminUsersModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (const auto title =
            localizedColumnTitle({"用户", "用户名", "权限", "状态", "注册时间"}, section, orientation, role))
        return *title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- page ----------------------------------------------------------------------------------

MacAdminUsers::MacAdminUsers(QWidget* parent)
    : QWidget(parent), action_(new MacActionState(this)), model_(new AdminUsersModel(this)),
      title_(new QLabel(this)), search_(new QLineEdit(this)), refresh_(new QToolButton(this)),
      inspectorToggle_(new QToolButton(this)), splitter_(new QSplitter(Qt::Horizontal, this)),
      table_(new QTableView()), tableProgress_(new QProgressBar()), inspectorStack_(new QStackedWidget()),
      emptyInspector_(
          new MacContentUnavailableView(QStringLiteral("选择用户"), QStringLiteral("person.crop.circle"))),
      detailInspector_(new QWidget()), detailLayout_(new QVBoxLayout(detailInspector_)),
      footer_(new QLabel(this)), footerProgress_(new QProgressBar(this)) {
    setObjectName(QStringLiteral("MacAdminUsers"));
    new ActionAlert(this, action_);

    applyTextStyle(title_, TextStyle::Title2, QFont::DemiBold);
    search_->setObjectName(QStringLiteral("usersSearch"));
    search_->setClearButtonEnabled(true);
    search_->addAction(symbolIcon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    connect(search_, &QLineEdit::textEdited, this, &MacAdminUsers::setQuery);
    refresh_->setObjectName(QStringLiteral("usersRefresh"));
    refresh_->setIcon(symbolIcon(QStringLiteral("arrow.clockwise")));
    refresh_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(refresh_, &QToolButton::clicked, this, [this] {
        // A QCoro task starts at once and runs on after its handle is dropped, so the load
        // outlives this lambda. A click skips the typing pause.
        auto loading = load();
        Q_UNUSED(loading);
    });
    inspectorToggle_->setObjectName(QStringLiteral("usersInspectorToggle"));
    inspectorToggle_->setIcon(symbolIcon(QStringLiteral("sidebar.right")));
    inspectorToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    inspectorToggle_->setCheckable(true);
    inspectorToggle_->setChecked(true);
    connect(inspectorToggle_, &QToolButton::toggled, this, &MacAdminUsers::setInspectorShown);

    auto* bar = new QHBoxLayout();
    bar->addWidget(title_);
    bar->addStretch(1);
    bar->addWidget(search_, 0);
    search_->setMinimumWidth(220);
    bar->addWidget(refresh_);
    bar->addWidget(inspectorToggle_);

    table_->setObjectName(QStringLiteral("usersTable"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(kUsersAvatarSide + 8);
    // A view does not take ownership of a column delegate; the table passed as its parent is what
    // deletes it.
    table_->setItemDelegateForColumn(AdminUsersModel::AvatarColumn, new AdminUsersAvatarDelegate(table_));
    auto* header = table_->horizontalHeader();
    header->setSectionResizeMode(AdminUsersModel::AvatarColumn, QHeaderView::Fixed);
    header->resizeSection(AdminUsersModel::AvatarColumn, kUsersAvatarColumnWidth);
    header->setSectionResizeMode(AdminUsersModel::NameColumn, QHeaderView::Stretch);
    header->resizeSection(AdminUsersModel::RoleColumn, 120);
    header->resizeSection(AdminUsersModel::StatusColumn, 110);
    header->resizeSection(AdminUsersModel::CreatedColumn, 160);
    header->setMinimumSectionSize(kUsersAvatarColumnWidth);
    // Only the name sorts: clicks on other headers leave the order as it is.
    header->setSortIndicatorClearable(false);
    header->setSectionsClickable(true);
    header->setSortIndicator(AdminUsersModel::NameColumn, Qt::AscendingOrder);
    // The header has already moved its indicator when this signal arrives. A click on another
    // column therefore puts it back on the name with the model's own direction, while a click on
    // the name takes the flipped direction as the new order.
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int section) {
        if (section != AdminUsersModel::NameColumn) {
            const QSignalBlocker blocker(header);
            header->setSortIndicator(AdminUsersModel::NameColumn, model_->nameOrder());
            return;
        }
        model_->sort(AdminUsersModel::NameColumn, header->sortIndicatorOrder());
    });
    // This must follow setModel(), which gives the table its selection model. A current row that
    // becomes invalid is ignored and so does not clear selectedID_.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    setSelectedID(current.data(AdminUsersModel::kUserIDRole).toLongLong());
            });
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        activate(index.data(AdminUsersModel::kUserIDRole).toLongLong());
    });
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QTableView::customContextMenuRequested, this, &MacAdminUsers::showContextMenu);

    auto* progressBar = static_cast<QProgressBar*>(tableProgress_);
    // A range from 0 to 0 turns the bar into a busy indicator, as the progress of a request is not
    // known.
    progressBar->setRange(0, 0);
    progressBar->setTextVisible(false);
    progressBar->setMaximumWidth(160);
    progressBar->setObjectName(QStringLiteral("usersTableProgress"));
    auto* tableArea = new QWidget();
    auto* tableGrid = new QGridLayout(tableArea);
    tableGrid->setContentsMargins(0, 0, 0, 0);
    tableGrid->addWidget(table_, 0, 0);
    // Sharing the table's grid cell lays the indicator over the middle of the table instead of
    // taking room beside it.
    tableGrid->addWidget(tableProgress_, 0, 0, Qt::AlignCenter);

    detailInspector_->setObjectName(QStringLiteral("usersInspectorDetail"));
    inspectorStack_->setObjectName(QStringLiteral("usersInspector"));
    inspectorStack_->addWidget(emptyInspector_);
    inspectorStack_->addWidget(detailInspector_);
    inspectorStack_->setMinimumWidth(kUsersInspectorMin);
    inspectorStack_->setMaximumWidth(kUsersInspectorMax);
    splitter_->addWidget(tableArea);
    splitter_->addWidget(inspectorStack_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    // Dragging the splitter cannot collapse the inspector, so its visibility stays in step with
    // the toggle button.
    splitter_->setChildrenCollapsible(false);
    splitter_->setSizes({800, kUsersInspectorIdeal});

    footer_->setObjectName(QStringLiteral("usersFooter"));
    applyTextStyle(footer_, TextStyle::Caption);
    applyTextTone(footer_, TextTone::Secondary);
    auto* footerBar = static_cast<QProgressBar*>(footerProgress_);
    footerBar->setRange(0, 0);
    footerBar->setTextVisible(false);
    footerBar->setFixedSize(48, 8);
    auto* footerRow = new QHBoxLayout();
    footerRow->setContentsMargins(10, 10, 10, 10);
    footerRow->addWidget(footer_);
    footerRow->addWidget(footerProgress_);
    footerRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* barHost = new QWidget(this);
    barHost->setLayout(bar);
    bar->setContentsMargins(16, 10, 16, 10);
    layout->addWidget(barHost);
    layout->addWidget(makeDivider(this));
    layout->addWidget(splitter_, 1);
    layout->addWidget(makeDivider(this));
    layout->addLayout(footerRow);

    // The query is the key of the load: setQuery() reports a possible change, and each run passes
    // its cancellation token on to pausedLoad().
    keyed_ = new KeyedLoad(
        this, [this](KeyedLoad::Run run) { return pausedLoad(run.token()); }, [this] { return query_; });
    // Another user may have other rights, and the management button is decided when the inspector
    // is built.
    connect(&MacSession::shared(), &MacSession::userChanged, this, [this] { rebuildInspector(); });

    retranslate();
    rebuildInspector();
    syncChrome();
}

MacAdminUsers::~MacAdminUsers() = default;

void MacAdminUsers::setQuery(const QString& query) {
    if (query_ == query)
        return;
    query_ = query;
    // While the user types, the field already holds this text and is left alone, which keeps the
    // cursor in place. When other code sets the query, setText() does not emit textEdited, so this
    // method is not entered again.
    if (search_->text() != query)
        search_->setText(query);
    keyed_->keyMayHaveChanged();
}

void MacAdminUsers::setSelectedID(std::optional<qint64> id) {
    if (selectedID_ == id)
        return;
    selectedID_ = id;
    const QModelIndex current = table_->currentIndex();
    // When the change came from a click in the table, the current row already belongs to this id
    // and the table is not touched.
    const bool matches =
        id && current.isValid() && current.data(AdminUsersModel::kUserIDRole).toLongLong() == *id;
    if (!matches) {
        const QSignalBlocker blocker(table_->selectionModel());
        table_->selectionModel()->clearSelection();
        if (id) {
            const int row = model_->rowOf(*id);
            // An id that is not listed leaves the table without a selection, and
            // rebuildInspector() then shows the empty page.
            if (row >= 0) {
                const QModelIndex index = model_->index(row, AdminUsersModel::NameColumn);
                table_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                     QItemSelectionModel::Rows);
                table_->scrollTo(index);
            }
        }
    }
    rebuildInspector();
}

void MacAdminUsers::setInspectorShown(bool shown) {
    inspector_ = shown;
    inspectorStack_->setVisible(shown);
    if (inspectorToggle_->isChecked() != shown) {
        // Without the blocker, toggled would call this method again.
        const QSignalBlocker blocker(inspectorToggle_);
        inspectorToggle_->setChecked(shown);
    }
}

// Without a signed-in user the answer is no. It is worked out on each call, so a changed role
// counts from the next menu or inspector build.
bool MacAdminUsers::canWrite() const {
    const auto& user = MacSession::shared().user();
    return user && canAccessModule(QStringLiteral("users.write"), user->role);
}

QStringList MacAdminUsers::menuActionKeys(qint64 id) const {
    if (canWrite() && model_->user(id))
        return {QStringLiteral("管理")};
    return {};
}

void MacAdminUsers::showContextMenu(const QPoint& pos) {
    const QModelIndex index = table_->indexAt(pos);
    if (!index.isValid())
        return;
    // The menu runs its own event loop, during which a load may replace the list. The id stays
    // usable then, where a row or a pointer might not.
    const qint64 id = index.data(AdminUsersModel::kUserIDRole).toLongLong();
    if (menuActionKeys(id).isEmpty())
        return;
    QMenu menu(this);
    menu.addAction(localizedLabel(QStringLiteral("管理")), this, [this, id] { manage(id); });
    menu.exec(table_->viewport()->mapToGlobal(pos));
}

void MacAdminUsers::manage(qint64 id) {
    const AdminUserItem* user = model_->user(id);
    if (!user || editor_)
        return;
    // The editor takes its own copy of the account, so a reload while it is open does not pull the
    // data from under it.
    auto* editor = new MacAdminUserEditor(*user, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor_ = editor;
    // However the editor closes, the list shows what the server now holds.
    connect(editor, &QDialog::finished, this, [this] {
        auto loading = load();
        Q_UNUSED(loading);
    });
    // open() returns at once, unlike exec(), so the outcome arrives through the finished signal
    // connected above.
    editor->open();
}

void MacAdminUsers::activate(qint64 id) {
    setSelectedID(id);
    setInspectorShown(true);
}

QCoro::Task<void> MacAdminUsers::pausedLoad(CancellationToken cancel) {
    // The page may be destroyed while the coroutine is suspended, so after each wait the guarded
    // pointer is tested before members are used.
    QPointer<MacAdminUsers> self(this);
    auto pausing = Clock::shared().wait(kSearchPauseMs, cancel);
    co_await std::move(pausing); // a cancelled pause throws, which the keyed load swallows
    if (!self || cancel.isCancelled())
        co_return;
    auto loading = self->load(cancel);
    co_await std::move(loading);
}

QCoro::Task<void> MacAdminUsers::load(CancellationToken cancel) {
    QPointer<MacAdminUsers> self(this);
    // The user and the query are noted before the request, to be compared with the current ones
    // when the reply arrives.
    const std::optional<qint64> member = MacSession::shared().userID();
    const QString query = query_;
    setLoading(true);
    std::optional<AdminUsersResponse> reply;
    std::optional<QString> failure;
    try {
        auto fetching = AdminAPI::users(query, cancel);
        reply = co_await std::move(fetching);
    } catch (const CancelledError&) {
    } catch (const Error& error) {
        failure = error.description();
    }
    if (!self)
        co_return;
    // If the query was "an" and is now "ann", the reply for "an" is dropped and the loading flag
    // is left on. If the query is the same but the token was cancelled or the user changed, the
    // reply is dropped as well, yet the flag is cleared.
    const bool current = self->query_ == query;
    if (current && !cancel.isCancelled() && MacSession::shared().userID() == member) {
        if (reply && reply->success) {
            // A successful reply without a list counts as an empty one and clears the table.
            self->applyUsers(reply->users.value_or(QList<AdminUserItem>()));
        } else if (reply) {
            self->action_->setMessage(reply->message.value_or(localizedText(QStringLiteral("加载失败"))));
        } else if (failure) {
            self->action_->setMessage(*failure);
        }
    }
    // A load for an older query leaves the flag to the one that owns it now.
    if (current)
        self->setLoading(false);
}

void MacAdminUsers::applyUsers(QList<AdminUserItem> users) {
    const std::optional<qint64> keep = selectedID_;
    model_->setUsers(std::move(users));
    // The model reset has dropped the table's current row. Clearing the id first keeps
    // setSelectedID() from returning early on an unchanged value, so it selects the account in its
    // new row.
    selectedID_.reset();
    setSelectedID(keep && model_->user(*keep) ? keep : std::nullopt);
    // Needed when the selected account is gone: setSelectedID() then goes from no id to no id and
    // returns before it rebuilds anything.
    rebuildInspector();
    syncChrome();
    Q_EMIT usersChanged();
}

void MacAdminUsers::setLoading(bool loading) {
    // Repeated calls with the same value do nothing, so loadingChanged is sent only for real
    // changes.
    if (loading_ == loading)
        return;
    loading_ = loading;
    syncChrome();
    Q_EMIT loadingChanged(loading);
}

void MacAdminUsers::syncChrome() {
    refresh_->setEnabled(!loading_);
    // The indicator over the table appears only while there are no rows to show; a reload of a
    // filled list is marked in the footer alone.
    tableProgress_->setVisible(loading_ && model_->users().isEmpty());
    footerProgress_->setVisible(loading_);
    footer_->setText(localizedFormat(QStringLiteral("%d 位用户"), model_->users().size()));
}

void MacAdminUsers::rebuildInspector() {
    // The pointer is looked up afresh on each build and used only within this method, so a later
    // list cannot leave it dangling.
    const AdminUserItem* user = selectedID_ ? model_->user(*selectedID_) : nullptr;
    discardLayoutItems(detailLayout_);
    if (!user) {
        inspectorStack_->setCurrentWidget(emptyInspector_);
        return;
    }
    const auto selectable = [](QLabel* label) {
        // Names and reasons come from the server. By default a label guesses the format and would
        // render a name such as "<b>x</b>" as bold text instead of showing it as written.
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setWordWrap(true);
        return label;
    };
    detailLayout_->setContentsMargins(16, 16, 16, 16);
    detailLayout_->setSpacing(10);
    auto* avatar = new MacRemoteImage(usersAvatarURL(*user), false, kUsersImageLimit);
    avatar->setObjectName(QStringLiteral("usersInspectorAvatar"));
    avatar->setFixedSize(kUsersInspectorAvatarSide, kUsersInspectorAvatarSide);
    avatar->setMask(QRegion(0, 0, kUsersInspectorAvatarSide, kUsersInspectorAvatarSide, QRegion::Ellipse));
    detailLayout_->addWidget(avatar);
    auto* name = selectable(new QLabel(user->username));
    name->setObjectName(QStringLiteral("usersInspectorName"));
    applyTextStyle(name, TextStyle::Title2, QFont::DemiBold);
    detailLayout_->addWidget(name);
    auto* facts = new QFormLayout();
    facts->addRow(localizedText(QStringLiteral("权限")), selectable(new QLabel(usersRoleText(*user))));
    facts->addRow(QStringLiteral("ID"), selectable(new QLabel(QString::number(user->id))));
    facts->addRow(localizedText(QStringLiteral("注册时间")), selectable(new QLabel(usersCreatedText(*user))));
    detailLayout_->addLayout(facts);
    const auto section = [&](const QString& headingKey, const std::optional<QString>& first,
                             const std::optional<QString>& second) {
        auto* heading = new QLabel(localizedText(headingKey));
        applyTextStyle(heading, TextStyle::Headline);
        detailLayout_->addWidget(heading);
        // A missing reason or end date leaves an empty label under the heading.
        detailLayout_->addWidget(selectable(new QLabel(first.value_or(QString()))));
        detailLayout_->addWidget(selectable(new QLabel(second.value_or(QString()))));
    };
    if (isBannedAccount(*user))
        section(QStringLiteral("已封禁"), user->banReason, user->bannedUntil);
    if (isUploadSuspendedAccount(*user))
        section(QStringLiteral("暂停上传"), user->uploadSuspendReason, user->uploadSuspendedUntil);
    if (canWrite()) {
        auto* manageButton = new QPushButton(localizedLabel(QStringLiteral("管理")));
        manageButton->setObjectName(QStringLiteral("usersInspectorManage"));
        // The button outlives this call and the list may be replaced before it is clicked, so it
        // captures the id and not the pointer.
        const qint64 id = user->id;
        connect(manageButton, &QPushButton::clicked, this, [this, id] { manage(id); });
        detailLayout_->addWidget(manageButton, 0, Qt::AlignLeft);
    }
    detailLayout_->addStretch(1);
    inspectorStack_->setCurrentWidget(detailInspector_);
}

void MacAdminUsers::retranslate() {
    title_->setText(localizedText(QStringLiteral("用户管理")));
    search_->setPlaceholderText(localizedText(QStringLiteral("搜索用户")));
    refresh_->setText(localizedLabel(QStringLiteral("刷新")));
    inspectorToggle_->setText(localizedLabel(QStringLiteral("用户信息")));
    // This also sorts the rows again for the new language; the selection follows through the
    // model's persistent indexes.
    model_->retranslate();
    syncChrome();
}

void MacAdminUsers::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The inspector's labels get their text when they are created, so a new language means
        // building them again.
        rebuildInspector();
    }
}

} // namespace skyvane
