/*
 * Shows the photos of one review status as a searchable table beside a workspace for the selected
 * one. A load puts its reply into photos_; recompute() then derives visible_ (the search hits) and
 * listed_ (the table's rows) as indexes into it and brings footer, overlays, table selection and
 * workspace in line. The model points into photos_, so its rows are taken away before that list
 * changes. selection_ holds a photo id and decides both the highlighted row and the workspace. A
 * finished review removes its photo and moves the selection on.
 */
#include "review/MacAdminPhotos.h"

#include "browse/GalleryPhotoModel.h"
#include "net/Clock.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/LocalizedSearch.h"
#include "net/MacSession.h"
#include "review/AdminAPI.h"
#include "review/AdminPhotoListModel.h"
#include "review/ConsolePageParts.h"
#include "review/MacAdminReview.h"
#include "ui/KeyedLoad.h"
#include "ui/KeyedView.h"
#include "ui/MacActionState.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/WindowPhaseWatcher.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace skyvane {

namespace {

constexpr int kQueuePaneMinimum = 240;
constexpr int kQueuePaneIdeal = 300;
constexpr int kQueuePaneMaximum = 440;
constexpr int kWorkspaceMinimum = 560;

} // namespace

MacAdminPhotos::MacAdminPhotos(QString status, std::optional<QString> queue, QWidget* parent)
    : QWidget(parent), status_(std::move(status)), queue_(std::move(queue)), generation_(QUuid::createUuid()),
      action_(new MacActionState(this)), phase_(new WindowPhaseWatcher(this)),
      model_(new AdminPhotoListModel(this)), thumbnails_(new GalleryThumbnails(this)), title_(new QLabel()),
      search_(new QLineEdit()), refresh_(new QToolButton()), table_(new QTableView()),
      overlaySpinner_(new QWidget()),
      overlayEmpty_(new MacContentUnavailableView(QStringLiteral("暂无照片"), QStringLiteral("photo"))),
      footer_(new QLabel()), footerProgress_(new QProgressBar()), right_(new QStackedWidget()),
      placeholder_(new MacContentUnavailableView(QStringLiteral("选择照片开始审核"),
                                                 QStringLiteral("photo.badge.checkmark"),
                                                 QStringLiteral("从左侧队列选择一张照片。"))) {
    setObjectName(QStringLiteral("adminPhotos"));
    new ActionAlert(this, action_);

    // ---- the bar at the top: title, search, refresh
    setUpConsoleSearch(search_, QStringLiteral("adminPhotosSearch"));
    connect(search_, &QLineEdit::textChanged, this, &MacAdminPhotos::setQuery);
    setUpConsoleRefresh(refresh_, QStringLiteral("adminPhotosRefresh"));
    connect(refresh_, &QToolButton::clicked, this, [this] { startLoad(false); });

    QWidget* bar = makeConsoleBar(QStringLiteral("adminPhotos"), title_, search_, {refresh_});

    // ---- the queue
    table_->setObjectName(QStringLiteral("adminPhotosTable"));
    table_->setModel(model_);
    table_->setItemDelegate(new AdminPhotoDelegate(thumbnails_, table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSortingEnabled(false);
    table_->setShowGrid(false);
    table_->setWordWrap(true);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(AdminPhotoListModel::PhotoColumn, QHeaderView::Fixed);
    table_->horizontalHeader()->resizeSection(AdminPhotoListModel::PhotoColumn,
                                              AdminPhotoDelegate::kPhotoColumnWidth);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setSectionsClickable(false);
    table_->horizontalHeader()->setMinimumSectionSize(AdminPhotoDelegate::kPhotoColumnWidth);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QTableView::customContextMenuRequested, this, &MacAdminPhotos::showContextMenu);
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // syncTableSelection() moves the current row itself, and the flag keeps that from
                // coming back as a user's choice. An invalid index is ignored, so a table that
                // loses its current row does not clear selection_.
                if (syncingSelection_ || !current.isValid())
                    return;
                setSelection(model_->photoAt(current.row()).id);
            });
    // update() only schedules a repaint, so several thumbnail changes within one turn of the event
    // loop cost a single paint.
    connect(thumbnails_, &GalleryThumbnails::changed, table_->viewport(), qOverload<>(&QWidget::update));

    // Ctrl+C in the table copies the photo's number, not the text of the current cell.
    table_->installEventFilter(this);

    overlaySpinner_->setObjectName(QStringLiteral("adminPhotosSpinner"));
    auto* spinnerLayout = new QVBoxLayout(overlaySpinner_);
    auto* spinnerBar = new QProgressBar();
    spinnerBar->setRange(0, 0);
    spinnerBar->setTextVisible(false);
    spinnerBar->setFixedWidth(120);
    spinnerLayout->addWidget(spinnerBar, 0, Qt::AlignCenter);
    overlayEmpty_->setObjectName(QStringLiteral("adminPhotosEmpty"));
    // Both overlays lie over the table; letting the mouse through keeps the table below them
    // usable.
    overlaySpinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlayEmpty_->setAttribute(Qt::WA_TransparentForMouseEvents);

    QWidget* left = makeConsoleListColumn(
        QStringLiteral("adminPhotos"), QStringLiteral("adminPhotosQueue"), kQueuePaneMinimum,
        kQueuePaneMaximum, table_, {{overlaySpinner_, Qt::AlignCenter}, {overlayEmpty_, Qt::Alignment()}},
        footer_, footerProgress_);

    layOutConsolePage(this, QStringLiteral("adminPhotos"), bar, left, right_,
                      QStringLiteral("adminPhotosWorkspace"), placeholder_, kQueuePaneIdeal,
                      kWorkspaceMinimum);

    // ---- keyboard
    installConsoleListKeys(this, search_, refresh_);
    // From anywhere in the window: the workspace beside the queue holds the focus while reviewing.
    for (const auto& [keys, step] : {std::pair{QKeySequence(Qt::ALT | Qt::Key_Down), 1},
                                     std::pair{QKeySequence(Qt::ALT | Qt::Key_Up), -1}}) {
        auto* walk = new QShortcut(keys, this);
        walk->setContext(Qt::WindowShortcut);
        connect(walk, &QShortcut::activated, this, [this, step] { selectAdjacent(step); });
    }

    // ---- loads: the cycle follows the page's status, queue and member
    cycle_ = new KeyedLoad(
        this, [this](KeyedLoad::Run run) { return refreshCycle(run.token()); },
        [this] { return status_ + u'|' + queue_.value_or(QString()); });
    connect(phase_, &WindowPhaseWatcher::phaseChanged, this, [this](ScenePhase phase) {
        // Catching up on a return to the front: not before the page's first load.
        const bool cameToFront = phase == ScenePhase::Active && lastPhase_ != ScenePhase::Active;
        // Recorded on every change, also when no load follows, because the next change is compared
        // with it.
        lastPhase_ = phase;
        // Only the pending list is caught up here, as it is the only one refreshCycle() keeps
        // reloading. The load is silent, so a failure on returning to the window raises no alert.
        if (cameToFront && cycleStarted_ && status_ == u"pending" && !loading_)
            startLoad(true);
    });

    retranslate();
    recompute();
}

MacAdminPhotos::~MacAdminPhotos() {
    // Loads started by this page carry a token of pageLife_, so this tells them to stop before the
    // members they would fill are gone.
    pageLife_.cancel();
    // The rows point into photos_, which goes before the table does (QWidget's destructor lays
    // the table out once more while it hides it).
    model_->setRows(nullptr, {});
}

MacAdminReview* MacAdminPhotos::workspace() const {
    return workspace_;
}

// Any status other than "pending" and "approved" gets the title of the rejected photos.
QString MacAdminPhotos::pageTitle() const {
    if (status_ == u"pending")
        return localizedText(QStringLiteral("待审核照片"));
    if (status_ == u"approved")
        return localizedText(QStringLiteral("已通过照片"));
    return localizedText(QStringLiteral("已拒绝照片"));
}

// ---- loading ---------------------------------------------------------------------------------

QCoro::Task<void> MacAdminPhotos::refreshCycle(CancellationToken cancel) {
    // Each co_await below may outlast the page, so `self` is tested after it and before any member
    // is read.
    QPointer<MacAdminPhotos> self(this);
    cycleStarted_ = true;
    lastPhase_ = phase_->phase();
    auto first = load(false);
    co_await std::move(first);
    // Other statuses end here after their one load; only the pending queue goes on to reload by
    // interval.
    if (!self || status_ != u"pending" || cancel.isCancelled())
        co_return;
    for (;;) {
        try {
            auto waiting = Clock::shared().wait(kRefreshIntervalMs, cancel);
            co_await std::move(waiting);
        } catch (const CancelledError&) {
            // A cancelled wait is the normal end of the cycle, not an error to show.
            co_return;
        }
        if (!self || cancel.isCancelled())
            co_return;
        // A round that finds the window inactive or a load running is skipped and the wait starts
        // over. The interval counts from the end of a quiet load, since that load is awaited
        // before the next wait.
        if (phase_->phase() == ScenePhase::Active && !loading_) {
            auto quiet = load(true);
            co_await std::move(quiet);
            if (!self || cancel.isCancelled())
                co_return;
        }
    }
}

void MacAdminPhotos::startLoad(bool silent) {
    // A QCoro task starts at once and runs on when its handle is dropped. Nobody awaits this one,
    // which is why load() has to deal with its own errors.
    auto loading = load(silent);
    Q_UNUSED(loading);
}

// Fetches the list and applies it if the ticket still counts. After the co_await no member is
// touched before the ticket has been asked: counts() guards the result and the message,
// ownsGeneration() the loading flag, so that a load which has lost its turn does not end the busy
// state of another. `silent` suppresses only the failure message; the progress display and the
// disabled refresh button appear either way, and a failed load leaves the old list in place.
QCoro::Task<void> MacAdminPhotos::load(bool silent) {
    const ConsoleLoadTicket ticket(this, generation_, pageLife_.token());
    setLoading(true);
    try {
        auto fetching = AdminAPI::photos(status_, queue_, ticket.cancel());
        AdminPhotosResponse reply = co_await std::move(fetching);
        if (ticket.counts()) {
            if (reply.success) {
                // A successful reply without a list counts as an empty one and clears the table.
                applyPhotos(reply.photos.value_or(QList<AdminPhotoItem>()));
            } else if (!silent) {
                action_->setMessage(reply.message.value_or(localizedText(QStringLiteral("加载失败"))));
            }
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (ticket.counts() && !silent)
            action_->setMessage(describeError(error));
    }
    if (ticket.ownsGeneration())
        setLoading(false);
}

void MacAdminPhotos::setLoading(bool loading) {
    // loadingChanged goes out only on a real change, so overlapping loads do not repeat it.
    if (loading_ == loading)
        return;
    loading_ = loading;
    refresh_->setEnabled(!loading_);
    footerProgress_->setVisible(loading_);
    syncOverlay();
    Q_EMIT loadingChanged();
}

void MacAdminPhotos::applyPhotos(QList<AdminPhotoItem> photos) {
    // The rows point into the list about to be replaced.
    model_->setRows(nullptr, {});
    photos_ = std::move(photos);
    // Folded once per load, so that no keystroke pays for a whole list's fold (with the fast
    // fold of plain titles this costs a tenth of decoding the reply).
    foldedTitles_.clear();
    foldedNames_.clear();
    idTexts_.clear();
    foldForSearch();
    // The selection is kept by id, so it survives a reload that moves its photo to another row and
    // is dropped only when the photo is absent from the new list. recompute() then removes the
    // workspace as well.
    if (selection_ && std::none_of(photos_.cbegin(), photos_.cend(),
                                   [id = *selection_](const AdminPhotoItem& p) { return p.id == id; }))
        selection_.reset();
    recompute();
    Q_EMIT photosChanged();
}

// ---- what is shown ---------------------------------------------------------------------------

bool MacAdminPhotos::passesSearch(qsizetype index, const QString& trimmedQuery,
                                  const QString& foldedQuery) const {
    // A blank query passes here without reading the folded lists. Below, a query that folds to
    // nothing must skip the title and name tests, because contains() with an empty string is true
    // for any text. The number is compared with the unfolded query, anywhere in its digits: "12"
    // finds 312 and 1205.
    if (trimmedQuery.isEmpty())
        return true;
    // Titles and names were folded at the load and the query once per keystroke: the test is then
    // the plain containment foldedContains makes after folding its query.
    return (!foldedQuery.isEmpty() && (foldedTitles_.at(index).contains(foldedQuery) ||
                                       foldedNames_.at(index).contains(foldedQuery))) ||
           idTexts_.at(index).contains(trimmedQuery);
}

// visible_ holds indexes into photos_, valid until that list changes; recompute() rebuilds them
// after every change.
QList<AdminPhotoItem> MacAdminPhotos::visiblePhotos() const {
    QList<AdminPhotoItem> out;
    out.reserve(visible_.size());
    for (qsizetype index : visible_)
        out.append(photos_.at(index));
    return out;
}

QList<AdminPhotoItem> MacAdminPhotos::listedPhotos() const {
    QList<AdminPhotoItem> out;
    out.reserve(listed_.size());
    for (qsizetype index : listed_)
        out.append(photos_.at(index));
    return out;
}

// Keeps three lists parallel to photos_, one entry per photo. Equal length is taken as up to date,
// so whoever replaces photos_ has to clear them first: 40 new photos in place of 40 old ones would
// otherwise be searched by the old titles.
void MacAdminPhotos::foldForSearch() {
    if (foldedTitles_.size() == photos_.size())
        return;
    foldedTitles_.clear();
    foldedNames_.clear();
    idTexts_.clear();
    foldedTitles_.reserve(photos_.size());
    foldedNames_.reserve(photos_.size());
    idTexts_.reserve(photos_.size());
    for (const AdminPhotoItem& photo : std::as_const(photos_)) {
        foldedTitles_.append(foldedForSearch(photo.title));
        foldedNames_.append(photo.username ? foldedForSearch(*photo.username) : QString());
        idTexts_.append(QString::number(photo.id));
    }
}

// Rebuilds everything shown from photos_, query_, status_ and queue_. With 5 pending photos
// matching the search, 2 of them in this page's queue, the footer says 5 and the table has 2 rows;
// a pending page without a queue lists none. For other statuses both lists are the same.
void MacAdminPhotos::recompute() {
    const QString trimmed = query_.trimmed();
    const QString folded = trimmed.isEmpty() ? QString() : foldedForSearch(trimmed);
    if (!trimmed.isEmpty())
        foldForSearch();
    visible_.clear();
    listed_.clear();
    const bool byQueue = status_ == u"pending";
    for (qsizetype i = 0; i < photos_.size(); ++i) {
        if (!passesSearch(i, trimmed, folded))
            continue;
        visible_.append(i);
        // The pending module lists its own queue only; the footer counts every visible photo.
        const std::optional<QString>& queue = photos_.at(i).reviewQueue;
        if (!byQueue || (queue && queue_ && *queue == *queue_))
            listed_.append(i);
    }
    // The model gets the address of photos_, not a copy, and must have its new rows before
    // syncTableSelection() looks up the selected photo's row in it.
    model_->setRows(&photos_, listed_);
    footer_->setText(localizedFormat(QStringLiteral("共 %d 张作品"), qlonglong(visible_.size())));
    syncOverlay();
    syncTableSelection();
    syncWorkspace();
}

// The spinner is for a load with nothing to show yet; a reload over an existing list leaves the
// rows uncovered. The empty message goes by visible_, so it also appears when a search finds
// nothing.
void MacAdminPhotos::syncOverlay() {
    overlaySpinner_->setVisible(loading_ && photos_.isEmpty());
    overlayEmpty_->setVisible(!(loading_ && photos_.isEmpty()) && visible_.isEmpty());
}

void MacAdminPhotos::setQuery(const QString& query) {
    if (query_ == query)
        return;
    query_ = query;
    // setText() comes back into setQuery() through textChanged. query_ already holds the new text
    // by then, so the inner call returns at once.
    if (search_->text() != query)
        search_->setText(query);
    recompute();
    // A selected photo the search hides is let go.
    if (selection_) {
        const bool shown = std::any_of(visible_.cbegin(), visible_.cend(),
                                       [this](qsizetype i) { return photos_.at(i).id == *selection_; });
        if (!shown)
            setSelection(std::nullopt);
    }
}

// Every change of selection made by a click, a shortcut or a finished review comes through here.
// An unchanged id returns early, and an id that is not in photos_ clears the table's highlight and
// leaves the placeholder on the right.
void MacAdminPhotos::setSelection(std::optional<qint64> photoID) {
    if (selection_ == photoID)
        return;
    selection_ = photoID;
    syncTableSelection();
    syncWorkspace();
    Q_EMIT selectionChanged();
}

void MacAdminPhotos::syncTableSelection() {
    const int row = selection_ ? model_->rowOf(*selection_) : -1;
    QItemSelectionModel* selectionModel = table_->selectionModel();
    const QModelIndex current = selectionModel->currentIndex();
    // These two returns leave a table that already matches alone, so that a recompute does not
    // scroll it back to the selected row.
    if (row < 0 && !current.isValid() && !selectionModel->hasSelection())
        return;
    if (row >= 0 && current.isValid() && current.row() == row && selectionModel->isRowSelected(row))
        return;
    // The selection model signals synchronously, so the flag has to cover both branches and be
    // lowered only after them.
    syncingSelection_ = true;
    if (row < 0) {
        selectionModel->clear();
    } else {
        const QModelIndex index = model_->index(row, AdminPhotoListModel::TitleColumn);
        selectionModel->setCurrentIndex(index,
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        table_->scrollTo(index);
    }
    syncingSelection_ = false;
}

void MacAdminPhotos::syncWorkspace() {
    const AdminPhotoItem* chosen = nullptr;
    // Looked up in the whole list, not just the table's rows, so a selected photo the table does
    // not list still gets its workspace.
    if (selection_) {
        for (const AdminPhotoItem& photo : std::as_const(photos_)) {
            if (photo.id == *selection_) {
                chosen = &photo;
                break;
            }
        }
    }
    // One workspace per photo id: another photo always gets a fresh one.
    if (workspace_ && (!chosen || workspace_->photo().id != chosen->id)) {
        right_->removeWidget(workspace_);
        discardWidget(workspace_);
        workspace_ = nullptr;
    }
    if (chosen && !workspace_) {
        const qint64 id = chosen->id;
        QPointer<MacAdminPhotos> self(this);
        // The callback carries its own id because the selection may have moved on by the time the
        // review completes, and a guarded pointer because the page may be gone.
        workspace_ = new MacAdminReview(*chosen, [self, id] {
            if (self)
                self->reviewCompleted(id);
        });
        right_->addWidget(workspace_);
    }
    right_->setCurrentWidget(workspace_ ? static_cast<QWidget*>(workspace_) : placeholder_);
}

// ---- actions ---------------------------------------------------------------------------------

void MacAdminPhotos::reviewCompleted(qint64 photoID) {
    // The selection moves over the rows the table lists: a photo of another queue, hidden from the
    // table, must not be picked (its workspace would take its lock).
    qsizetype position = 0;
    for (qsizetype i = 0; i < listed_.size(); ++i) {
        if (photos_.at(listed_.at(i)).id == photoID) {
            position = i;
            break;
        }
    }
    // The rows point into the list about to change.
    model_->setRows(nullptr, {});
    const qsizetype before = photos_.size();
    // Walking backwards keeps the indexes still to be visited valid after a removal. The folded
    // texts lose the same index, which keeps them parallel to photos_ without folding the list
    // again.
    for (qsizetype i = photos_.size() - 1; i >= 0; --i) {
        if (photos_.at(i).id == photoID) {
            photos_.removeAt(i);
            if (foldedTitles_.size() > i) {
                foldedTitles_.removeAt(i);
                foldedNames_.removeAt(i);
                idTexts_.removeAt(i);
            }
        }
    }
    // If another photo has been selected meanwhile, the finished one only leaves the list and the
    // selection stays where it is.
    const bool wasSelected = selection_ == photoID;
    if (wasSelected)
        selection_.reset(); // the finished workspace goes with the recompute below
    // Until this runs, visible_ and listed_ still hold indexes from before the removal; `position`
    // was therefore taken first and is used only on the new rows.
    recompute();
    // The row that moved up into the gap is selected, or the last one if the gap was at the end.
    // With 7, 8, 9 listed, finishing 8 (position 1) selects 9, and finishing 9 (position 2,
    // limited to 1) selects 8. When no row is left, the signal is sent by hand, since selection_
    // was cleared without setSelection().
    if (wasSelected && !listed_.isEmpty())
        setSelection(photos_.at(listed_.at(std::min(position, listed_.size() - 1))).id);
    else if (wasSelected)
        Q_EMIT selectionChanged();
    if (photos_.size() != before)
        Q_EMIT photosChanged();
}

void MacAdminPhotos::copyPhotoNumber(qint64 photoID) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::number(photoID));
}

void MacAdminPhotos::selectAdjacent(int step) {
    if (listed_.isEmpty())
        return;
    // A selection the table does not list counts as none: down then starts at the first row and up
    // at the last. Otherwise the step stops at the ends without wrapping, so in a table of 3 rows
    // a step down from row 2 stays on row 2.
    int row = selection_ ? model_->rowOf(*selection_) : -1;
    row = row < 0 ? (step > 0 ? 0 : int(listed_.size()) - 1)
                  : std::clamp(row + step, 0, int(listed_.size()) - 1);
    setSelection(photos_.at(listed_.at(row)).id);
}

void MacAdminPhotos::showContextMenu(const QPoint& position) {
    const QModelIndex index = table_->indexAt(position);
    if (!index.isValid())
        return;
    // The id is read before the menu opens, as exec() runs its own event loop in which a reload
    // can change the rows. The copy action then still uses the photo that was clicked.
    const qint64 id = model_->photoAt(index.row()).id;
    QMenu menu(this);
    QAction* copy = menu.addAction(localizedLabel(QStringLiteral("复制照片编号")));
    copy->setObjectName(QStringLiteral("copyPhotoNumber"));
    connect(copy, &QAction::triggered, this, [id] { copyPhotoNumber(id); });
    menu.exec(table_->viewport()->mapToGlobal(position));
}

void MacAdminPhotos::retranslate() {
    title_->setText(pageTitle());
    search_->setPlaceholderText(localizedText(QStringLiteral("搜索照片或摄影师")));
    search_->setToolTip(consoleToolTip(QStringLiteral("搜索照片或摄影师"), QStringLiteral("Ctrl+F")));
    refresh_->setText(localizedLabel(QStringLiteral("刷新")));
    refresh_->setToolTip(consoleToolTip(QStringLiteral("刷新"), QStringLiteral("F5 / Ctrl+R")));
    // Needs no recompute(): the language changes the wording, not the count.
    footer_->setText(localizedFormat(QStringLiteral("共 %d 张作品"), qlonglong(visible_.size())));
}

bool MacAdminPhotos::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        if (selection_)
            copyPhotoNumber(*selection_);
        // The key press is consumed even without a selection, so the table's own copying of the
        // current cell does not run.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MacAdminPhotos::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

} // namespace skyvane
