/*
 * Shows the activities as a table beside a detail pane, with search, create and refresh actions.
 * load fetches the list into the model, and sync then picks the progress, error or split page from
 * loading_, error_ and the model's items. The selection is held as an activity id in selectedID_,
 * not as a row, so it outlasts model resets; syncSelection maps it back to a row and syncDetail to
 * a detail widget. A model reset clears the table's selection, so code that causes one must call
 * syncSelection afterwards.
 */
#include "activities/MacActivitiesView.h"

#include "activities/ActivityEndpoints.h"
#include "activities/MacActivityDetail.h"
#include "activities/MacCreateActivity.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/ColumnTitles.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacErrorView.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/WindowHooks.h"

#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedLayout>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace skyvane {

namespace {

constexpr int kActivityListMinWidth = 300;
constexpr int kActivityListIdealWidth = 420;
constexpr int kActivityDetailMinWidth = 360;
const QSize kCreateSheetSize(650, 640);

QString activityDateCell(const ActivityItem& item) {
    return formatServerDate(item.startTime, DateStyle::Medium, DateStyle::None).value_or(QString());
}

} // namespace

ActivityTableModel::ActivityTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The lists must agree before the reset ends: items_, the folded index and dates_ share positions,
// while rows_ holds the positions that pass the current query. The query survives a new list, so a
// refresh stays narrowed.
void ActivityTableModel::setItems(QList<ActivityItem> items) {
    beginResetModel();
    items_ = std::move(items);
    index_.setItems(items_);
    dates_.clear();
    dates_.reserve(items_.size());
    for (const ActivityItem& item : items_)
        dates_.append(activityDateCell(item));
    rows_ = index_.matching(query_);
    endResetModel();
}

void ActivityTableModel::setQuery(QString query) {
    // An unchanged text must not reset the model, which would drop the table's selection for
    // nothing.
    if (query == query_)
        return;
    query_ = std::move(query);
    refilter();
}

void ActivityTableModel::refilter() {
    beginResetModel();
    rows_ = index_.matching(query_);
    endResetModel();
}

// Hands setItems a copy, since it takes its list by value, so items_ is never moved into itself.
// The cached dates are formatted again on the way.
void ActivityTableModel::retranslate() {
    // Titles of untitled activities and the folded texts depend on the interface language.
    setItems(items_);
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

// The row is a position in the narrowed table and must be below rowCount; rows_ turns it into a
// position in items_. With rows_ holding 2 and 5, row 1 is the item at 5. The reference lasts
// until the next setItems.
const ActivityItem& ActivityTableModel::activityAt(int row) const {
    return items_.at(rows_.at(row));
}

// Gives -1 when the activity is filtered out as well as when it is not in the list; with equal ids
// the first row wins.
int ActivityTableModel::rowOf(qint64 activityID) const {
    for (int row = 0; row < rows_.size(); ++row) {
        if (items_.at(rows_.at(row)).id == activityID)
            return row;
    }
    return -1;
}

int ActivityTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int ActivityTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ActivityTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // dates_ is indexed by this position in items_, not by the table row, since it is not narrowed
    // with the query.
    const qsizetype at = rows_.at(index.row());
    const ActivityItem& item = items_.at(at);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case TitleColumn:
            return item.displayTitle();
        case PlaceColumn:
            return item.displayPlace();
        case DateColumn:
            return dates_.at(at);
        default:
            return {};
        }
    case Qt::ForegroundRole:
        if (index.column() == DateColumn)
            return secondaryTextColor(QPalette());
        return {};
    case Qt::UserRole:
        return item.id;
    default:
        return {};
    }
}

QVariant ActivityTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (const auto title = localizedColumnTitle({"活动", "集合地点", "日期"}, section, orientation, role))
        return *title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Builds the pages and actions first, then connects them, and last runs the three calls that bring
// them up to date, which touch widgets made throughout the constructor. Nothing is fetched here;
// loading starts with showEvent.
MacActivitiesView::MacActivitiesView(QWidget* parent)
    : QWidget(parent), model_(new ActivityTableModel(this)) {
    pages_ = new QStackedLayout(this);

    progress_ = new QWidget(this);
    progress_->setObjectName(QStringLiteral("activitiesProgress"));
    auto* progressLayout = new QVBoxLayout(progress_);
    auto* bar = new QProgressBar(progress_);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(160);
    progressLayout->addStretch();
    progressLayout->addWidget(bar, 0, Qt::AlignCenter);
    progressLayout->addStretch();

    errorView_ = new MacErrorView(
        QString(), [this]() { return load(); }, this);
    errorView_->setObjectName(QStringLiteral("activitiesError"));

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("activitiesSplit"));
    splitter_->setChildrenCollapsible(false);
    table_ = new QTableView(splitter_);
    table_->setObjectName(QStringLiteral("activitiesTable"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->setColumnWidth(ActivityTableModel::TitleColumn, 170);
    table_->setColumnWidth(ActivityTableModel::PlaceColumn, 120);
    table_->setMinimumWidth(kActivityListMinWidth);
    detailPane_ = new QWidget(splitter_);
    detailPane_->setObjectName(QStringLiteral("activitiesDetailPane"));
    detailPane_->setMinimumWidth(kActivityDetailMinWidth);
    auto* detailLayout = new QVBoxLayout(detailPane_);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    placeholder_ =
        new MacContentUnavailableView(QStringLiteral("选择活动"), QStringLiteral("calendar"), detailPane_);
    placeholder_->setObjectName(QStringLiteral("activitiesPlaceholder"));
    detailLayout->addWidget(placeholder_);
    splitter_->addWidget(table_);
    splitter_->addWidget(detailPane_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({kActivityListIdealWidth, 600});

    pages_->addWidget(progress_);
    pages_->addWidget(errorView_);
    pages_->addWidget(splitter_);

    // The toolbar's part of the page: search, then "创建活动" and "刷新".
    searchField_ = new QLineEdit();
    searchField_->setObjectName(QStringLiteral("activitiesSearch"));
    searchField_->setClearButtonEnabled(true);
    searchField_->setMinimumWidth(200);
    auto* searchAction = new QWidgetAction(this);
    searchAction->setDefaultWidget(searchField_);
    searchAction_ = searchAction;
    createAction_ = new QAction(symbolIcon(QStringLiteral("plus")), QString(), this);
    createAction_->setObjectName(QStringLiteral("activitiesCreate"));
    refreshAction_ = new QAction(symbolIcon(QStringLiteral("arrow.clockwise")), QString(), this);
    refreshAction_->setObjectName(QStringLiteral("activitiesRefresh"));
    refreshAction_->setShortcut(QKeySequence(Qt::Key_F5));
    refreshAction_->setShortcutContext(Qt::WindowShortcut); // F5 anywhere in the window showing the page
    addAction(searchAction_);
    addAction(createAction_);
    addAction(refreshAction_);

    connect(searchField_, &QLineEdit::textChanged, this, &MacActivitiesView::setQuery);
    connect(createAction_, &QAction::triggered, this, [this] { presentCreate(); });
    connect(refreshAction_, &QAction::triggered, this, [this] {
        auto loading = load();
        Q_UNUSED(loading);
    });
    // Connected after setModel, which gives the table a new selection model. Changes that
    // syncSelection writes itself are ignored through the flag.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (syncingSelection_)
            return;
        const QModelIndexList rows = table_->selectionModel()->selectedRows();
        if (rows.isEmpty())
            return; // a search that hides the row keeps the selection
        setSelectedID(model_->activityAt(rows.first().row()).id);
    });
    connect(table_, &QTableView::activated, this, [this](const QModelIndex& index) {
        if (index.isValid())
            openInWindow(index.row());
    });
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = table_->indexAt(at);
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addActions(contextActions(index.isValid() ? index.row() : -1, menu));
        // A menu that was not shown does not close either, so WA_DeleteOnClose would not free it.
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
        menu->popup(table_->viewport()->mapToGlobal(at));
    });
    connect(&MacSession::shared(), &MacSession::userChanged, this, &MacActivitiesView::syncSignedIn);

    retranslate();
    syncSignedIn();
    sync();
}

MacActivitiesView::~MacActivitiesView() {
    if (createSheet_)
        createSheet_->close();
}

QList<QAction*> MacActivitiesView::contextActions(int row, QObject* owner) {
    if (row < 0 || row >= model_->rowCount())
        return {};
    auto* open = new QAction(localizedLabel(QStringLiteral("在新窗口中打开")), owner);
    open->setObjectName(QStringLiteral("activitiesOpenInWindow"));
    // The id is captured instead of the row because a refresh or a search may renumber the rows
    // while the menu is open.
    const qint64 activityID = model_->activityAt(row).id;
    connect(open, &QAction::triggered, this, [activityID] { openWindow(scene::kActivity, activityID); });
    return {open};
}

void MacActivitiesView::openInWindow(int row) {
    if (row < 0 || row >= model_->rowCount())
        return;
    openWindow(scene::kActivity, model_->activityAt(row).id);
}

// Runs one fetch at a time; a call made during another returns at once, without a loadFinished of
// its own. A failure or refusal ends in error_, a success in new items, and a cancellation in
// neither. After a failure the old items stay in the model behind the error page.
QCoro::Task<void> MacActivitiesView::load() {
    if (loading_)
        co_return;
    loading_ = true;
    error_.reset();
    // With error_ just cleared, this shows the progress page when there are no items yet, and
    // otherwise keeps the old list up during the reload.
    sync();
    QPointer<MacActivitiesView> self(this);
    CancellationToken cancel = loadCancel_.token();
    std::optional<QString> failure;
    std::optional<QList<ActivityItem>> listed;
    try {
        auto fetching = fetchActivities(cancel);
        ActivityListResponse reply = co_await std::move(fetching);
        if (!reply.success)
            throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("加载失败"))));
        listed = reply.data.value_or(QList<ActivityItem>());
    } catch (const CancelledError&) {
    } catch (const Error& error) {
        failure = error.description();
    } catch (const std::exception&) {
        failure = localizedText(QStringLiteral("加载失败"));
    }
    // The view may have been destroyed during the await, so this test must come before any member
    // is touched again.
    if (!self)
        co_return;
    // A cancelled load leaves the items as they are, even when its reply had arrived. On success
    // failure is empty, so the assignment below leaves no error.
    if (!cancel.isCancelled()) {
        if (listed)
            model_->setItems(std::move(*listed));
        error_ = std::move(failure);
    }
    loading_ = false;
    sync();
    Q_EMIT loadFinished();
}

// Serves both typing and direct calls. On a direct call with a new text, setText runs this method
// again through textChanged; the inner call filters the model, and the outer one then finds the
// query unchanged.
void MacActivitiesView::setQuery(const QString& query) {
    if (searchField_->text() != query)
        searchField_->setText(query); // comes back here through textChanged
    model_->setQuery(query);
    // The filter's reset emptied the table's selection; this puts it back if the row still shows.
    syncSelection();
}

void MacActivitiesView::setSelectedID(std::optional<qint64> activityID) {
    if (selectedID_ == activityID)
        return;
    selectedID_ = activityID;
    syncSelection();
    syncDetail();
}

// Gives null when signed out. One sheet is open at a time: a second request raises the open one
// and returns it.
QDialog* MacActivitiesView::presentCreate() {
    if (!MacSession::shared().signedIn())
        return nullptr;
    if (createSheet_) {
        createSheet_->raise();
        return createSheet_;
    }
    // A fresh form for every presentation: nothing typed before survives a close.
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("activityCreateSheet"));
    sheet->setWindowTitle(localizedText(QStringLiteral("创建活动")));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFixedSize(kCreateSheetSize);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new MacCreateActivity(sheet);
    layout->addWidget(form);
    connect(form, &MacCreateActivity::dismissRequested, sheet, &QDialog::accept);
    createSheet_ = sheet;
    sheet->open();
    return sheet;
}

void MacActivitiesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window, and do
    // not fetch again; showing the page from within the application does.
    if (event->spontaneous())
        return;
    // The task object may go at the end of the scope: QCoro starts a task at once and lets it run
    // on.
    auto loading = load();
    Q_UNUSED(loading);
}

void MacActivitiesView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void MacActivitiesView::retranslate() {
    searchField_->setPlaceholderText(localizedText(QStringLiteral("搜索活动")));
    createAction_->setText(localizedLabel(QStringLiteral("创建活动")));
    refreshAction_->setText(localizedLabel(QStringLiteral("刷新")));
    refreshAction_->setToolTip(localizedText(QStringLiteral("刷新")) + QStringLiteral(" (F5)"));
    model_->retranslate();
    syncSelection();
}

void MacActivitiesView::syncSignedIn() {
    const bool signedIn = MacSession::shared().signedIn();
    createAction_->setVisible(signedIn);
    if (!signedIn && createSheet_)
        createSheet_->close();
}

// Progress shows only while the model is empty; an error hides the list even if older items exist;
// otherwise the split page shows. So 12 items stay on screen during a reload, and give way to the
// error page if that reload fails.
void MacActivitiesView::sync() {
    refreshAction_->setEnabled(!loading_);
    if (loading_ && model_->items().isEmpty())
        pages_->setCurrentWidget(progress_);
    else if (error_) {
        errorView_->setMessage(*error_);
        pages_->setCurrentWidget(errorView_);
    } else
        pages_->setCurrentWidget(splitter_);
    syncSelection();
    syncDetail();
}

void MacActivitiesView::syncSelection() {
    // The table shows the selection when its row is listed; a hidden row keeps it.
    const int row = selectedID_ ? model_->rowOf(*selectedID_) : -1;
    // The selection model signals during these calls, so the flag has to cover both branches;
    // otherwise the handler would take the table's own change for a new choice.
    syncingSelection_ = true;
    if (row < 0)
        table_->selectionModel()->clearSelection();
    else
        table_->selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                             QItemSelectionModel::Rows);
    syncingSelection_ = false;
}

void MacActivitiesView::syncDetail() {
    // The pane follows the whole list, not the narrowed one.
    bool listed = false;
    // Searching the full list keeps the detail open when a query hides its row, and closes it when
    // a load no longer lists the activity. selectedID_ is kept in that case, so a later list that
    // holds it opens the detail again.
    if (selectedID_) {
        for (const ActivityItem& item : model_->items())
            listed = listed || item.id == *selectedID_;
    }
    if (!listed) {
        if (detail_) {
            MacActivityDetail* old = detail_;
            // Cleared first so that nothing reaches the outgoing widget through the member.
            // deleteLater lets any handler of its own that is still running return before it is
            // destroyed.
            detail_ = nullptr;
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        placeholder_->show();
        return;
    }
    placeholder_->hide();
    // One detail widget is reused and pointed at the new id, so its signal is connected just once,
    // at creation below.
    if (detail_) {
        detail_->setActivityID(*selectedID_);
        return;
    }
    detail_ = new MacActivityDetail(*selectedID_, detailPane_);
    detail_->setObjectName(QStringLiteral("activitiesDetail"));
    detailPane_->layout()->addWidget(detail_);
    connect(detail_, &MacActivityDetail::disbanded, this, [this](qint64 activityID) {
        // Leave the detail's own handling first; then the pane goes back to the placeholder.
        QTimer::singleShot(0, this, [this, activityID] {
            // Another activity may have been picked before the timer fires; then that choice
            // stands.
            if (selectedID_ == activityID)
                setSelectedID(std::nullopt);
        });
    });
    detail_->show();
}

} // namespace skyvane
