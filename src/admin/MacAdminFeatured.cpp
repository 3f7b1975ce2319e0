/*
 * Runs the featured-photos page: a searchable, paged table of candidates beside the list already
 * published. Typing changes the query and its generation number, a keyed load pauses and fetches
 * the first page, and "加载更多" appends further ones. The page's own set of photo ids is the real
 * selection; the table reports the user's edits to it and is told which rows to show, so a choice
 * outlives a search that no longer lists it. Publishing and removing each pass through a
 * confirmation and then the action state, and finish by reloading the published list.
 */
#include "admin/MacAdminFeatured.h"

#include "admin/AdminConfirmation.h"
#include "net/Clock.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "net/Roles.h"
#include "review/AdminAPI.h"
#include "ui/ColumnTitles.h"
#include "ui/KeyedLoad.h"
#include "ui/MacActionState.h"
#include "ui/MacRemoteImage.h"
#include "ui/MacTextTone.h"
#include "ui/PageParts.h"
#include "ui/RowImageCache.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/WindowHooks.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace skyvane {

namespace {

constexpr int kFeaturedLeftMinimum = 460;
constexpr int kFeaturedRightMinimum = 250;
constexpr int kFeaturedRightIdeal = 300;
constexpr int kFeaturedRightMaximum = 380;
constexpr int kFeaturedEntryThumbWidth = 88;
constexpr int kFeaturedEntryThumbHeight = 64;
constexpr qreal kFeaturedThumbRadius = 4;

QPainterPath featuredRoundedPath(const QRectF& frame) {
    QPainterPath path;
    path.addRoundedRect(frame, kFeaturedThumbRadius, kFeaturedThumbRadius);
    return path;
}

// The picture column: a painted row's thumbnail comes through the image store the first time the
// row is drawn, filling its frame.
class FeaturedThumbnailDelegate : public QStyledItemDelegate {
public:
    explicit FeaturedThumbnailDelegate(QTableView* view)
        : QStyledItemDelegate(view), images_(view, MacAdminFeatured::kImageLimit) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        plain.icon = QIcon();
        // The base class paints the cell's background and selection. The model gives this column
        // no display text, so nothing is written where the picture goes.
        QStyledItemDelegate::paint(painter, plain, index);
        // QRect::center() names a pixel, and the added 0.5 moves to that pixel's middle: a cell
        // 101 wide starting at 0 has center() 50, while its true centre is 50.5.
        const QRectF frame(option.rect.center().x() - MacFeaturedCandidateTable::kThumbnailWidth / 2.0 + 0.5,
                           option.rect.center().y() - MacFeaturedCandidateTable::kThumbnailHeight / 2.0 + 0.5,
                           MacFeaturedCandidateTable::kThumbnailWidth,
                           MacFeaturedCandidateTable::kThumbnailHeight);
        const QVariant url = index.data(FeaturedCandidateModel::kThumbnailURLRole);
        // The saved state keeps the rounded clip and antialiasing from leaking into the cells
        // painted next.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setClipPath(featuredRoundedPath(frame));
        // A photo without a usable address is drawn in the failed state directly, with no loader
        // asked for.
        if (url.isValid()) {
            const RemoteImageLoader& loader = images_.loader(url.toUrl());
            MacRemoteImage::paintPicture(*painter, frame, loader.state(), loader.pixmap(), false,
                                         option.palette, false);
        } else {
            MacRemoteImage::paintPicture(*painter, frame, RemoteImageLoader::State::Failed, {}, false,
                                         option.palette, false);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {MacFeaturedCandidateTable::kPhotoColumnWidth,
                MacFeaturedCandidateTable::kThumbnailHeight + 8};
    }

private:
    // Mutable because paint() is const yet has to obtain loaders from the cache.
    mutable RowImageCache images_;
};

QString featuredCountText(qsizetype count) {
    return localizedFormat(QStringLiteral("已选择 %d 张照片"), count);
}

} // namespace

// Joins two lists by photo id, keeping the first occurrence. Held 5, 3 and received 3, 8 give 5,
// 3, 8, with the held copy of 3. When the held list has no repeats it stays an unchanged prefix,
// which loadCandidates() relies on to cut out the new rows.
QList<PhotoItem> mergeFeaturedCandidates(const QList<PhotoItem>& held, const QList<PhotoItem>& received) {
    QList<PhotoItem> out;
    out.reserve(held.size() + received.size());
    QSet<qint64> seen;
    for (const QList<PhotoItem>* list : {&held, &received}) {
        for (const PhotoItem& photo : *list) {
            if (!seen.contains(photo.id)) {
                seen.insert(photo.id);
                out.append(photo);
            }
        }
    }
    return out;
}

// Falls back to the medium size when the thumbnail gives no address; the result is empty when
// neither does.
std::optional<QUrl> featuredCandidateThumbnailURL(const PhotoItem& photo) {
    if (auto thumbnail = photo.variantURL(photo.thumbnailURL))
        return thumbnail;
    return photo.variantURL(photo.mediumURL);
}

// The id sent to remove an entry from the featured list. It can differ from the photo's id, so the
// two helpers must not be swapped: this one serves removal, featuredPhotoID() serves opening the
// photo.
qint64 featuredRemovalID(const FeaturedItem& entry) {
    return entry.featuredID.value_or(entry.id);
}

qint64 featuredPhotoID(const FeaturedItem& entry) {
    return entry.photoID.value_or(entry.id);
}

// ---- candidate model -----------------------------------------------------------------------

void FeaturedCandidateModel::replacePhotos(QList<PhotoItem> photos) {
    // A model reset clears the view's selection, which is why loadCandidates() calls
    // showSelection() after replacing the rows.
    beginResetModel();
    photos_ = std::move(photos);
    endResetModel();
}

void FeaturedCandidateModel::appendPhotos(const QList<PhotoItem>& photos) {
    // An empty insertion would announce a last row before the first, which Qt does not accept.
    // With 3 rows held, adding 2 announces rows 3 to 4, while adding none would announce 3 to 2.
    if (photos.isEmpty())
        return;
    beginInsertRows({}, int(photos_.size()), int(photos_.size() + photos.size()) - 1);
    photos_.append(photos);
    endInsertRows();
}

void FeaturedCandidateModel::retranslate() {
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

int FeaturedCandidateModel::rowCount(const QModelIndex& parent) const {
    // The table is flat, so a valid parent, meaning a cell, has no children.
    return parent.isValid() ? 0 : int(photos_.size());
}

int FeaturedCandidateModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FeaturedCandidateModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= photos_.size())
        return {};
    const PhotoItem& photo = photos_.at(index.row());
    if (role == kPhotoIDRole)
        return photo.id;
    if (role == kThumbnailURLRole) {
        const std::optional<QUrl> url = featuredCandidateThumbnailURL(photo);
        // The invalid QVariant is the delegate's sign that there is no picture to load.
        return url ? QVariant(*url) : QVariant();
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
        case PhotoColumn:
            // The picture column shows no text but hands the photo's title to assistive tools.
            return role == Qt::AccessibleTextRole ? QVariant(photo.title) : QVariant();
        case TitleColumn:
            return photo.title;
        case RegistrationColumn:
            return photo.registrationNumber.value_or(QString());
        case PhotographerColumn:
            return photo.username.value_or(QString());
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole && index.column() == TitleColumn)
        return plainToolTip(photo.title);
    return {};
}

QVariant FeaturedCandidateModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The titles stand in column order, so a new or moved column needs the same change here.
    // Whatever the helper does not answer goes to the base class.
    if (const auto title =
            localizedColumnTitle({"照片", "标题", "注册号", "摄影师"}, section, orientation, role))
        return *title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- candidate table -----------------------------------------------------------------------

MacFeaturedCandidateTable::MacFeaturedCandidateTable(FeaturedCandidateModel* model, QWidget* parent)
    : QTableView(parent), model_(model) {
    setObjectName(QStringLiteral("featuredCandidates"));
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kThumbnailHeight + 8);
    setItemDelegateForColumn(FeaturedCandidateModel::PhotoColumn, new FeaturedThumbnailDelegate(this));
    auto* header = horizontalHeader();
    header->setSectionsClickable(false);
    header->setSortIndicatorShown(false);
    header->setMinimumSectionSize(60);
    header->setSectionResizeMode(FeaturedCandidateModel::PhotoColumn, QHeaderView::Fixed);
    header->resizeSection(FeaturedCandidateModel::PhotoColumn, kPhotoColumnWidth);
    header->setSectionResizeMode(FeaturedCandidateModel::TitleColumn, QHeaderView::Stretch);
    header->resizeSection(FeaturedCandidateModel::RegistrationColumn, 110);
    header->resizeSection(FeaturedCandidateModel::PhotographerColumn, 120);
    // This has to follow setModel(), which gives the view a new selection model. While showing_ is
    // set the change comes from showSelection(), and reporting it as a user's edit would have the
    // page rewrite its own selection.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!showing_)
            Q_EMIT selectionEdited();
    });
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        const QSet<qint64> selected = selectedListedIDs();
        QList<qint64> ids(selected.cbegin(), selected.cend());
        // The clicked row is added in case it is not among the selected ones. A repeated id does
        // no harm, since the smallest is what gets opened: with 12 and 30 selected, a double click
        // on 30 opens 12.
        ids.append(index.data(FeaturedCandidateModel::kPhotoIDRole).toLongLong());
        openSmallest(ids);
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QTableView::customContextMenuRequested, this, &MacFeaturedCandidateTable::showMenu);
}

// Covers rows now in the table; chosen photos that are not listed are known to the page's
// selected_ set alone.
QSet<qint64> MacFeaturedCandidateTable::selectedListedIDs() const {
    QSet<qint64> out;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        out.insert(index.data(FeaturedCandidateModel::kPhotoIDRole).toLongLong());
    return out;
}

// Makes the table show the given ids without emitting selectionEdited. Ids that have no row are
// passed over, and the caller keeps them.
void MacFeaturedCandidateTable::showSelection(const QSet<qint64>& ids) {
    showing_ = true;
    QItemSelection selection;
    const int rows = model_->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (ids.contains(model_->photos().at(row).id))
            selection.select(model_->index(row, 0),
                             model_->index(row, FeaturedCandidateModel::ColumnCount - 1));
    }
    // The ranges are gathered first and applied in one step, which also deselects the rows whose
    // ids were not given.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    showing_ = false;
}

QList<qint64> MacFeaturedCandidateTable::menuIDs(const QPoint& viewportPos) const {
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid())
        return {};
    // A right click on a selected row stands for the whole selection, one on another row for that
    // row alone. An empty result, from a click below the rows, means no menu.
    if (selectionModel()->isRowSelected(index.row(), {})) {
        const QSet<qint64> ids = selectedListedIDs();
        return QList<qint64>(ids.cbegin(), ids.cend());
    }
    return {index.data(FeaturedCandidateModel::kPhotoIDRole).toLongLong()};
}

// Opens a single window even for several photos: 31, 12 and 20 open 12. Ids taken from a QSet come
// in no fixed order, so choosing the minimum makes the outcome repeatable.
void MacFeaturedCandidateTable::openSmallest(const QList<qint64>& ids) {
    if (ids.isEmpty())
        return;
    openWindow(scene::kPhoto, *std::min_element(ids.cbegin(), ids.cend()));
}

void MacFeaturedCandidateTable::showMenu(const QPoint& pos) {
    const QList<qint64> ids = menuIDs(pos);
    if (ids.isEmpty())
        return;
    QMenu menu(this);
    menu.addAction(localizedLabel(QStringLiteral("在新窗口中打开")), this, [ids] { openSmallest(ids); });
    // For a scroll area the requested position is in viewport coordinates, so it is mapped through
    // the viewport and not the table, whose header would shift it.
    menu.exec(viewport()->mapToGlobal(pos));
}

// ---- page ----------------------------------------------------------------------------------

MacAdminFeatured::MacAdminFeatured(QWidget* parent)
    : QWidget(parent), action_(new MacActionState(this)), model_(new FeaturedCandidateModel(this)),
      title_(new QLabel(this)), search_(new QLineEdit(this)), append_(new QPushButton(this)),
      replace_(new QPushButton(this)), splitter_(new QSplitter(Qt::Horizontal, this)),
      table_(new MacFeaturedCandidateTable(model_)), selectionCount_(new QLabel()),
      loadMore_(new QPushButton()), featuredHeading_(new QLabel()), featuredScroll_(new QScrollArea()),
      featuredList_(new QWidget()), featuredLayout_(new QVBoxLayout(featuredList_)) {
    setObjectName(QStringLiteral("MacAdminFeatured"));
    new ActionAlert(this, action_);

    applyTextStyle(title_, TextStyle::Title2, QFont::DemiBold);
    search_->setObjectName(QStringLiteral("featuredSearch"));
    search_->setClearButtonEnabled(true);
    search_->addAction(symbolIcon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    search_->setMinimumWidth(220);
    connect(search_, &QLineEdit::textChanged, this, &MacAdminFeatured::setQuery);
    append_->setObjectName(QStringLiteral("featuredAppend"));
    replace_->setObjectName(QStringLiteral("featuredReplace"));
    // Both buttons share one path and differ in the mode string, which is kept until the
    // confirmation and then sent to the server.
    connect(append_, &QPushButton::clicked, this, [this] { requestPublish(QStringLiteral("append")); });
    connect(replace_, &QPushButton::clicked, this, [this] { requestPublish(QStringLiteral("replace")); });

    auto* barHost = new QWidget(this);
    auto* bar = new QHBoxLayout(barHost);
    bar->setContentsMargins(16, 10, 16, 10);
    bar->addWidget(title_);
    bar->addStretch(1);
    bar->addWidget(search_);
    bar->addSpacing(8);
    bar->addWidget(append_);
    bar->addWidget(replace_);

    connect(table_, &MacFeaturedCandidateTable::selectionEdited, this, &MacAdminFeatured::takeTableSelection);

    selectionCount_->setObjectName(QStringLiteral("featuredSelectionCount"));
    applyTextStyle(selectionCount_, TextStyle::Caption);
    applyTextTone(selectionCount_, TextTone::Secondary);
    loadMore_->setObjectName(QStringLiteral("featuredLoadMore"));
    connect(loadMore_, &QPushButton::clicked, this, &MacAdminFeatured::loadMore);
    auto* left = new QWidget();
    left->setMinimumWidth(kFeaturedLeftMinimum);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    leftLayout->addWidget(table_, 1);
    leftLayout->addWidget(makeDivider(left));
    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(10, 10, 10, 10);
    footer->addWidget(selectionCount_);
    footer->addStretch(1);
    footer->addWidget(loadMore_);
    leftLayout->addLayout(footer);

    auto* right = new QWidget();
    right->setObjectName(QStringLiteral("featuredPublishedPane"));
    right->setMinimumWidth(kFeaturedRightMinimum);
    right->setMaximumWidth(kFeaturedRightMaximum);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    applyTextStyle(featuredHeading_, TextStyle::Headline);
    featuredHeading_->setContentsMargins(14, 14, 14, 14);
    rightLayout->addWidget(featuredHeading_);
    rightLayout->addWidget(makeDivider(right));
    featuredList_->setObjectName(QStringLiteral("featuredPublished"));
    featuredLayout_->setContentsMargins(12, 6, 12, 6);
    featuredLayout_->setSpacing(0);
    // The scroll area takes ownership of the list widget, whose layout was already created in the
    // initialiser list.
    featuredScroll_->setWidget(featuredList_);
    featuredScroll_->setWidgetResizable(true);
    featuredScroll_->setFrameShape(QFrame::NoFrame);
    featuredScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rightLayout->addWidget(featuredScroll_, 1);

    splitter_->addWidget(left);
    splitter_->addWidget(right);
    // Extra window width goes to the candidates; the published pane keeps its width, within its
    // minimum and maximum, until the divider is dragged.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    splitter_->setChildrenCollapsible(false);
    splitter_->setSizes({800, kFeaturedRightIdeal});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(barHost);
    layout->addWidget(makeDivider(this));
    layout->addWidget(splitter_, 1);

    connect(action_, &MacActionState::busyChanged, this, &MacAdminFeatured::syncChrome);
    // Another member may have other rights. The publish buttons follow through syncChrome(), but
    // the removal buttons exist in the rows themselves, so the list is built again.
    connect(&MacSession::shared(), &MacSession::userChanged, this, [this] {
        syncChrome();
        rebuildFeaturedList();
    });
    // The search load is keyed by the query text, which setQuery() has it look at again after a
    // change. The published load has no key.
    searchLoad_ = new KeyedLoad(
        this, [this](KeyedLoad::Run run) { return pausedSearch(run.token()); }, [this] { return query_; });
    publishedLoad_ = new KeyedLoad(this, [this](KeyedLoad::Run run) { return loadPublished(run.token()); });

    // These calls touch the widgets, the model and the action state, so they come after everything
    // has been created.
    retranslate();
    rebuildFeaturedList();
}

MacAdminFeatured::~MacAdminFeatured() = default;

bool MacAdminFeatured::canManage() const {
    // With nobody signed in the answer is no. The same test decides whether removal buttons are
    // built and whether publishing is enabled, and requestRemoval() repeats it.
    const auto& user = MacSession::shared().user();
    return user && canAccessModule(QStringLiteral("featured.manage"), user->role);
}

void MacAdminFeatured::setSelected(QSet<qint64> ids) {
    // The set is stored first, then shown. showSelection() is silent, so this does not come back
    // through takeTableSelection().
    selected_ = std::move(ids);
    table_->showSelection(selected_);
    syncChrome();
}

void MacAdminFeatured::takeTableSelection() {
    // Rows no longer listed keep their place in the selection; the listed ones follow the table.
    QSet<qint64> next;
    QSet<qint64> listed;
    for (const PhotoItem& photo : model_->photos())
        listed.insert(photo.id);
    for (qint64 id : std::as_const(selected_)) {
        if (!listed.contains(id))
            next.insert(id);
    }
    // With 4 and 9 chosen, 9 and 11 listed and the table now selecting just 11, the 4 is kept as
    // unlisted, the 9 is dropped and the result is 4 and 11.
    next.unite(table_->selectedListedIDs());
    selected_ = std::move(next);
    syncChrome();
}

void MacAdminFeatured::setQuery(const QString& query) {
    if (query_ == query)
        return;
    query_ = query;
    // Lets loadCandidates() recognise a reply to an earlier text, including a "加载更多" request that
    // the search does not cancel.
    ++queryGeneration_;
    // When the user types, the field already holds this text. A call from code has to update it,
    // and the blocked signals keep setText() from calling back into this method.
    if (search_->text() != query) {
        const QSignalBlocker blocker(search_);
        search_->setText(query);
    }
    searchLoad_->keyMayHaveChanged();
}

QCoro::Task<void> MacAdminFeatured::pausedSearch(CancellationToken cancel) {
    QPointer<MacAdminFeatured> self(this);
    // Waiting before the fetch means that a run cancelled during the pause sends no request at
    // all.
    auto pausing = Clock::shared().wait(kSearchPauseMs, cancel);
    co_await std::move(pausing); // a pause cut short throws, which the keyed load swallows
    if (!self || cancel.isCancelled())
        co_return;
    auto loading = self->loadCandidates(true, cancel);
    co_await std::move(loading);
}

// Fetches one page of candidates, from the start on reset or else from the number of rows held:
// with 40 rows it asks from offset 40. The query, offset and generation are taken before
// suspending, since typing can change them while the reply is awaited.
QCoro::Task<void> MacAdminFeatured::loadCandidates(bool reset, CancellationToken cancel) {
    QPointer<MacAdminFeatured> self(this);
    const qint64 offset = reset ? 0 : qint64(model_->photos().size());
    const QString query = query_;
    const quint64 generation = queryGeneration_;
    // After a cancelled fetch both of these remain empty, and the method then ends without a
    // message.
    std::optional<GalleryResponse> reply;
    std::optional<QString> failure;
    try {
        auto fetching = AdminAPI::featuredCandidates(query, offset, kPageSize, cancel);
        reply = co_await std::move(fetching);
    } catch (const CancelledError&) {
    } catch (...) {
        // The error is kept as text and shown after the checks below, so a request that has been
        // cancelled or overtaken by a new search stays silent.
        failure = describeError(std::current_exception());
    }
    if (!self || cancel.isCancelled())
        co_return;
    // The rows and total of an earlier search text have been replaced: its pages are dropped too.
    if (self->queryGeneration_ != generation)
        co_return;
    if (failure) {
        self->action_->setMessage(*failure);
        co_return;
    }
    if (!reply)
        co_return;
    if (!reply->success) {
        self->action_->setMessage(reply->message.value_or(localizedText(QStringLiteral("加载失败"))));
        co_return;
    }
    // The rows can arrive in either of two fields; "photos" wins when present, and a reply with
    // neither counts as an empty page.
    const QList<PhotoItem> received =
        reply->photos ? *reply->photos : reply->data.value_or(QList<PhotoItem>());
    if (reset) {
        // Merging with an empty list removes repeats within the page itself, so the model starts
        // with unique ids.
        self->model_->replacePhotos(mergeFeaturedCandidates({}, received));
    } else {
        const QList<PhotoItem> merged = mergeFeaturedCandidates(self->model_->photos(), received);
        // The merged list begins with the rows already held, so the rest is what is new. With 40
        // held and a page of 30 containing 2 repeats, 68 are merged and 28 appended, and the
        // existing rows keep their place and scroll position.
        self->model_->appendPhotos(merged.mid(self->model_->photos().size()));
    }
    // Without a total from the server the rows held count as the whole, which hides "加载更多".
    self->total_ = reply->total.value_or(qint64(self->model_->photos().size()));
    // New rows may include photos chosen earlier, and a reset has cleared the highlighting, so the
    // selection is shown again from selected_.
    self->table_->showSelection(self->selected_);
    self->syncChrome();
    Q_EMIT self->candidatesChanged();
}

void MacAdminFeatured::loadMore() {
    // Not tied to the search: later typing does not cancel it, and merging by id absorbs repeats.
    auto loading = loadCandidates(false);
    Q_UNUSED(loading);
}

QCoro::Task<void> MacAdminFeatured::loadPublished(CancellationToken cancel) {
    QPointer<MacAdminFeatured> self(this);
    std::optional<FeaturedAdminResponse> reply;
    std::optional<QString> failure;
    try {
        auto fetching = AdminAPI::publishedFeatured(cancel);
        reply = co_await std::move(fetching);
    } catch (const CancelledError&) {
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!self || cancel.isCancelled())
        co_return;
    // On an error or refusal published_ and its rows stay as they were, and just the message is
    // set.
    if (failure) {
        self->action_->setMessage(*failure);
    } else if (reply && reply->success) {
        self->published_ = reply->data.value_or(QList<FeaturedItem>());
        self->rebuildFeaturedList();
        Q_EMIT self->publishedChanged();
    } else if (reply) {
        self->action_->setMessage(reply->message.value_or(localizedText(QStringLiteral("加载失败"))));
    }
}

void MacAdminFeatured::requestPublish(const QString& mode) {
    // The button's enabled state already stands for a selection, an idle action state and the
    // right to publish. The second test keeps another question from opening over one still held.
    if (!append_->isEnabled() || confirmation_)
        return;
    operation_ = mode;
    const QString question =
        mode == u"replace" ? QStringLiteral("替换全部精选照片？") : QStringLiteral("追加发布精选照片？");
    // The mode waits in operation_ while the question is open: confirming hands it to
    // confirmPublish(), and the other callback clears it.
    confirmation_ = openAdminConfirmation(
        this, question, QStringLiteral("发布"), false, [this] { confirmPublish(); },
        [this] { operation_.reset(); });
}

void MacAdminFeatured::confirmPublish() {
    if (!operation_)
        return;
    // Taking the mode out of operation_ at once means that a second call finds nothing to publish.
    const QString mode = *std::exchange(operation_, std::nullopt);
    // A QSet has no fixed order, so sorting sends the same selection as the same list. The copy
    // also keeps later clicks in the table out of this request.
    QList<qint64> ids(selected_.cbegin(), selected_.cend());
    std::sort(ids.begin(), ids.end());
    auto running = action_->run([this, ids, mode]() { return publishSelection(ids, mode); });
    Q_UNUSED(running);
}

QCoro::Task<void> MacAdminFeatured::publishSelection(QList<qint64> ids, QString mode) {
    QPointer<MacAdminFeatured> self(this);
    auto posting = AdminAPI::publishFeatured(std::move(ids), std::move(mode));
    const ActionMessageResponse reply = co_await std::move(posting);
    if (!reply.success)
        throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("操作失败"))));
    if (!self)
        co_return;
    // Reached after success alone: a refusal throws above and leaves the selection in place for
    // another try. Choices made while the request was running are cleared too.
    self->setSelected({});
    // Awaited as part of the action, so the action does not finish before the published list has
    // been fetched again.
    auto reloading = self->loadPublished();
    co_await std::move(reloading);
}

void MacAdminFeatured::requestRemoval(const FeaturedItem& entry) {
    if (!canManage() || confirmation_)
        return;
    // A copy of the entry is kept, because a reload may replace published_ while the question is
    // open.
    deleting_ = entry;
    confirmation_ = openAdminConfirmation(
        this, QStringLiteral("移除精选照片？"), QStringLiteral("移除"), true, [this] { confirmRemoval(); },
        [this] { deleting_.reset(); });
}

void MacAdminFeatured::confirmRemoval() {
    if (!deleting_)
        return;
    // Moving the entry out of deleting_ makes the removal run once per confirmation, and the copy
    // in the lambda no longer depends on that member.
    const FeaturedItem entry = *std::exchange(deleting_, std::nullopt);
    auto running = action_->run([this, entry]() { return removeFeaturedItem(entry); });
    Q_UNUSED(running);
}

QCoro::Task<void> MacAdminFeatured::removeFeaturedItem(FeaturedItem entry) {
    QPointer<MacAdminFeatured> self(this);
    auto posting = AdminAPI::removeFeatured(featuredRemovalID(entry));
    const ActionMessageResponse reply = co_await std::move(posting);
    if (!reply.success)
        throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("操作失败"))));
    if (!self)
        co_return;
    // The row is not taken out locally; the list is fetched again, so it shows what the server now
    // holds.
    auto reloading = self->loadPublished();
    co_await std::move(reloading);
}

// Builds the rows anew from published_, so it has to run after that list, the member's rights or
// the language change. With nothing published, just the closing stretch remains.
void MacAdminFeatured::rebuildFeaturedList() {
    discardLayoutItems(featuredLayout_);
    const bool manage = canManage();
    for (const FeaturedItem& entry : std::as_const(published_)) {
        auto* row = new QWidget();
        row->setObjectName(QStringLiteral("featuredEntry"));
        // The photo's id is left on the row as a dynamic property, which lets the row be
        // identified from outside.
        row->setProperty("photoID", featuredPhotoID(entry));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 5, 0, 5);
        rowLayout->setSpacing(10);
        auto* thumb = new MacRemoteImage(entry.imageURL(), false, kImageLimit);
        thumb->setFixedSize(kFeaturedEntryThumbWidth, kFeaturedEntryThumbHeight);
        // The picture is a widget of its own here, so its corners are rounded by a mask with the
        // same path the table's delegate uses as a clip.
        thumb->setMask(
            QRegion(featuredRoundedPath(QRectF(0, 0, kFeaturedEntryThumbWidth, kFeaturedEntryThumbHeight))
                        .toFillPolygon()
                        .toPolygon()));
        rowLayout->addWidget(thumb, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout();
        column->setSpacing(6);
        auto* title = new QLabel(entry.title.value_or(QString()));
        title->setObjectName(QStringLiteral("featuredEntryTitle"));
        // Without this a title containing markup would be rendered as rich text by QLabel.
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        // At most two lines.
        title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
        title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        column->addWidget(title);
        if (manage) {
            auto* remove = new QPushButton(localizedLabel(QStringLiteral("移除")));
            remove->setObjectName(QStringLiteral("featuredRemove"));
            applyTextStyle(remove, TextStyle::Footnote);
            applyDestructiveTone(remove);
            // The entry is captured by value, so the button does not depend on published_, which a
            // reload replaces.
            connect(remove, &QPushButton::clicked, this, [this, entry] { requestRemoval(entry); });
            column->addWidget(remove, 0, Qt::AlignLeft);
        }
        column->addStretch(1);
        rowLayout->addLayout(column, 1);
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        const qint64 photoID = featuredPhotoID(entry);
        connect(row, &QWidget::customContextMenuRequested, this, [this, row, photoID](const QPoint& pos) {
            QMenu menu(this);
            menu.addAction(localizedLabel(QStringLiteral("在新窗口中打开")), this,
                           [photoID] { openWindow(scene::kPhoto, photoID); });
            // The position is relative to the row that sent the signal, so that row does the
            // mapping.
            menu.exec(row->mapToGlobal(pos));
        });
        featuredLayout_->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    featuredLayout_->addStretch(1);
}

void MacAdminFeatured::syncChrome() {
    // Has to be called again whenever the selection, the busy state or the member changes, because
    // requestPublish() relies on the button state set here.
    const bool canPublish = !selected_.isEmpty() && !action_->busy() && canManage();
    append_->setEnabled(canPublish);
    replace_->setEnabled(canPublish);
    selectionCount_->setText(featuredCountText(selected_.size()));
    // With 40 rows of a total of 100 the button shows; once the rows reach the total it goes.
    loadMore_->setVisible(model_->photos().size() < total_);
}

void MacAdminFeatured::retranslate() {
    title_->setText(localizedText(QStringLiteral("编辑精选照片")));
    search_->setPlaceholderText(localizedText(QStringLiteral("搜索照片")));
    append_->setText(localizedLabel(QStringLiteral("追加发布")));
    replace_->setText(localizedLabel(QStringLiteral("替换全部")));
    loadMore_->setText(localizedLabel(QStringLiteral("加载更多")));
    featuredHeading_->setText(localizedText(QStringLiteral("当前精选")));
    model_->retranslate();
    syncChrome();
}

void MacAdminFeatured::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The removal buttons got their text when their rows were built, so a new language needs
        // new rows.
        rebuildFeaturedList();
    }
}

} // namespace skyvane
