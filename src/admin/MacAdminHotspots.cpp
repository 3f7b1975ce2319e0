/*
 * Shows a list of hotspots in a sortable table with the chosen one in detail beside it, and sends
 * publish, unpublish and swap requests for it. A server reply holds the whole list, which
 * applyItems() puts in the model, sorts through the proxy and announces with itemsChanged. The
 * selection is kept as an id, not as a row, so after each new list or order it is looked up again
 * and the table, detail and toolbar are brought in line. Loads and changes run through one action
 * state, whose busy flag disables the toolbar. Code that outlives a call copies the hotspot, as
 * the list may be replaced meanwhile.
 */
#include "admin/MacAdminHotspots.h"

#include "admin/AdminConfirmation.h"
#include "admin/AdminHotspotsAPI.h"
#include "admin/MacHotspotEditor.h"
#include "net/CodePointOrder.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "ui/ColumnTitles.h"
#include "ui/KeyedLoad.h"
#include "ui/MacActionState.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacRemoteImage.h"
#include "ui/MacTextTone.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QCollator>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace skyvane {

namespace {

constexpr int kHotspotsTableMinimum = 380;
constexpr int kHotspotsDetailMinimum = 320;
constexpr int kHotspotsDetailIdeal = 400;
constexpr int kHotspotsDetailMaximum = 580;
constexpr int kHotspotsStatusWidth = 80;

// A null symbol gives a button with text only. The text itself is set later, by retranslate() or
// syncChrome().
QToolButton* makeHotspotsToolButton(QWidget* parent, const char* objectName, const char* symbol) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    if (symbol) {
        button->setIcon(symbolIcon(QString::fromLatin1(symbol)));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    return button;
}

} // namespace

// This is a lookup key, not display text: data() translates it on each read, so a language change
// needs no new list.
QString hotspotStatusKey(const MacHotspot& topic) {
    return topic.slot ? QStringLiteral("已上架") : QStringLiteral("已下架");
}

// Later photos are not tried when the first one has neither picture.
std::optional<QUrl> hotspotCoverURL(const MacHotspot& topic) {
    if (topic.photos.isEmpty())
        return std::nullopt;
    const PhotoItem& photo = topic.photos.first();
    if (auto thumbnail = photo.variantURL(photo.thumbnailURL))
        return thumbnail;
    return photo.variantURL(photo.mediumURL);
}

// With slots held by A and B, selecting A counts 2 and offers the swap. If C held one too the
// count would be 3, and nobody would know which one to swap with.
bool hotspotSwapOffered(const QList<MacHotspot>& items, const MacHotspot* selected) {
    if (!selected || !selected->slot)
        return false;
    return std::count_if(items.cbegin(), items.cend(),
                         [](const MacHotspot& item) { return item.slot.has_value(); }) == 2;
}

// ---- model ---------------------------------------------------------------------------------

void AdminHotspotsModel::setHotspots(QList<MacHotspot> hotspots) {
    // The reset makes the views drop their indexes and selection, which is why applyItems()
    // selects the row again by id afterwards.
    beginResetModel();
    hotspots_ = std::move(hotspots);
    endResetModel();
}

void AdminHotspotsModel::retranslate() {
    // An empty list has no last row: size 0 would give row -1 and an invalid index.
    if (!hotspots_.isEmpty())
        Q_EMIT dataChanged(index(0, StatusColumn), index(int(hotspots_.size()) - 1, StatusColumn));
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

int AdminHotspotsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(hotspots_.size());
}

int AdminHotspotsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AdminHotspotsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= hotspots_.size())
        return {};
    const MacHotspot& topic = hotspots_.at(index.row());
    // The id is answered for every column, so the selection can be read from whichever cell is
    // current.
    if (role == kHotspotIDRole)
        return topic.id;
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
        case TitleColumn:
            return topic.title;
        case RegistrationsColumn:
            return hotspotRegistrationsText(topic);
        case StatusColumn:
            return localizedText(hotspotStatusKey(topic));
        default:
            return {};
        }
    }
    // Cells do not wrap, so the tooltip carries the full title or registrations when the column is
    // too narrow for them.
    if (role == Qt::ToolTipRole && index.column() != StatusColumn)
        return plainToolTip(index.column() == TitleColumn ? topic.title : hotspotRegistrationsText(topic));
    return {};
}

QVariant AdminHotspotsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (const auto title = localizedColumnTitle({"标题", "注册号", "状态"}, section, orientation, role))
        return *title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- sorting -------------------------------------------------------------------------------

void AdminHotspotsSortProxy::titleHeaderClicked() {
    // The first click gives ascending although the rows already stand ascending, because it
    // changes the comparison. The second finds localized_ set and ascending, so it gives
    // descending, and the third ascending again.
    const Qt::SortOrder order =
        !localized_ || sortOrder() == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
    // Must be set before sort(), since lessThan() reads it to pick the comparison.
    localized_ = true;
    sort(AdminHotspotsModel::TitleColumn, order);
}

void AdminHotspotsSortProxy::resort() {
    // A new list or language: sort again in the order chosen.
    const Qt::SortOrder order = sortOrder();
    // lessThan() depends on the current locale as well as on the rows, so the proxy's cached
    // mapping is dropped before sorting.
    invalidate();
    sort(AdminHotspotsModel::TitleColumn, order);
}

// Titles are compared whatever column the indexes come from. For a descending sort Qt calls this
// with the two rows swapped, and the tie rule allows for that: for equal titles in source rows 2
// and 5 it is asked about left 5, right 2; both comparisons are false, so they match, the answer
// is true and row 2 stays first.
bool AdminHotspotsSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QString a = left.siblingAtColumn(AdminHotspotsModel::TitleColumn).data().toString();
    const QString b = right.siblingAtColumn(AdminHotspotsModel::TitleColumn).data().toString();
    int order = 0;
    if (localized_) {
        // Built for each comparison, so it follows the language in force. Numeric mode puts "Gate
        // 9" before "Gate 10", and titles that differ only in case count as equal and fall to the
        // tie rule.
        QCollator collator(currentLocale());
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(true);
        order = collator.compare(a, b);
    } else {
        order = compareCodePoints(a, b);
    }
    // Equal titles keep the server's order either way up.
    return order != 0 ? order < 0 : (sortOrder() == Qt::AscendingOrder) == (left.row() < right.row());
}

// ---- page ----------------------------------------------------------------------------------

MacAdminHotspots::MacAdminHotspots(QWidget* parent)
    : QWidget(parent), action_(new MacActionState(this)), model_(new AdminHotspotsModel(this)),
      proxy_(new AdminHotspotsSortProxy(this)), title_(new QLabel(this)),
      new_(makeHotspotsToolButton(this, "hotspotsNew", "plus")),
      edit_(makeHotspotsToolButton(this, "hotspotsEdit", nullptr)),
      publication_(makeHotspotsToolButton(this, "hotspotsPublication", nullptr)),
      swap_(makeHotspotsToolButton(this, "hotspotsSwap", nullptr)),
      refresh_(makeHotspotsToolButton(this, "hotspotsRefresh", "arrow.clockwise")),
      splitter_(new QSplitter(Qt::Horizontal, this)), table_(new QTableView()),
      detailStack_(new QStackedWidget()),
      emptyDetail_(new MacContentUnavailableView(QStringLiteral("选择热点"), QStringLiteral("newspaper"))),
      detailScroll_(new QScrollArea()), detail_(new QWidget()), detailLayout_(new QVBoxLayout(detail_)) {
    setObjectName(QStringLiteral("MacAdminHotspots"));
    new ActionAlert(this, action_);

    applyTextStyle(title_, TextStyle::Title2, QFont::DemiBold);
    connect(new_, &QToolButton::clicked, this, [this] { openEditor(std::nullopt); });
    connect(edit_, &QToolButton::clicked, this, [this] {
        // The topic is looked up at click time and copied into the editor's route, so a later
        // reload cannot change what is being edited.
        if (const MacHotspot* topic = selectedTopic())
            openEditor(*topic);
    });
    connect(publication_, &QToolButton::clicked, this, &MacAdminHotspots::togglePublication);
    connect(swap_, &QToolButton::clicked, this, &MacAdminHotspots::swapSelected);
    connect(refresh_, &QToolButton::clicked, this, &MacAdminHotspots::refresh);
    auto* barHost = new QWidget(this);
    auto* bar = new QHBoxLayout(barHost);
    bar->setContentsMargins(16, 10, 16, 10);
    bar->addWidget(title_);
    bar->addStretch(1);
    for (QToolButton* button : {new_, edit_, publication_, swap_, refresh_})
        bar->addWidget(button);

    proxy_->setSourceModel(model_);
    // With dynamic sorting on, Qt skips a sort() whose column and order are unchanged. The first
    // header click asks for just that, title ascending again, and would do nothing.
    proxy_->setDynamicSortFilter(false);
    table_->setObjectName(QStringLiteral("hotspotsTable"));
    table_->setModel(proxy_);
    table_->setMinimumWidth(kHotspotsTableMinimum);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    auto* header = table_->horizontalHeader();
    header->setSectionResizeMode(AdminHotspotsModel::TitleColumn, QHeaderView::Stretch);
    header->resizeSection(AdminHotspotsModel::RegistrationsColumn, 160);
    header->setSectionResizeMode(AdminHotspotsModel::StatusColumn, QHeaderView::Fixed);
    header->resizeSection(AdminHotspotsModel::StatusColumn, kHotspotsStatusWidth);
    header->setSortIndicatorClearable(false);
    // The view's own sorting stays off; the click handler below drives the proxy instead.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(AdminHotspotsModel::TitleColumn, Qt::AscendingOrder);
    // Only the title sorts: clicks on the other headers leave the order as it is.
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int section) {
        if (section == AdminHotspotsModel::TitleColumn)
            proxy_->titleHeaderClicked();
        // By now the header has already moved its arrow to the clicked section, so it is put back
        // on the title with the proxy's real order. The blocker keeps that correction from being
        // signalled as a change.
        const QSignalBlocker blocker(header);
        header->setSortIndicator(AdminHotspotsModel::TitleColumn, proxy_->sortOrder());
        // Sorting moves rows, so the selected hotspot is found again by its id.
        syncTableSelection();
    });
    // Done while the list is still empty, to give the proxy the column and order that resort()
    // later reads back.
    proxy_->sort(AdminHotspotsModel::TitleColumn, Qt::AscendingOrder);
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // An invalid current row is ignored, so losing the table's current row does not
                // clear the selected id.
                if (current.isValid())
                    setSelection(current.data(AdminHotspotsModel::kHotspotIDRole).toLongLong());
            });

    detail_->setObjectName(QStringLiteral("hotspotsDetail"));
    detailLayout_->setContentsMargins(20, 20, 20, 20);
    detailLayout_->setSpacing(18);
    detailScroll_->setWidget(detail_);
    detailScroll_->setWidgetResizable(true);
    detailScroll_->setFrameShape(QFrame::NoFrame);
    detailScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detailStack_->setObjectName(QStringLiteral("hotspotsDetailPane"));
    detailStack_->addWidget(emptyDetail_);
    detailStack_->addWidget(detailScroll_);
    detailStack_->setMinimumWidth(kHotspotsDetailMinimum);
    detailStack_->setMaximumWidth(kHotspotsDetailMaximum);
    splitter_->addWidget(table_);
    splitter_->addWidget(detailStack_);
    // Extra width goes to the table; the detail pane keeps its size, within its minimum and
    // maximum.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    splitter_->setChildrenCollapsible(false);
    splitter_->setSizes({700, kHotspotsDetailIdeal});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(barHost);
    layout->addWidget(makeDivider(this));
    layout->addWidget(splitter_, 1);

    connect(action_, &MacActionState::busyChanged, this, &MacAdminHotspots::syncChrome);
    // The run's token is copied into the inner lambda and reaches load(), which drops a reply that
    // arrives after the run was cancelled.
    load_ = new KeyedLoad(this, [this](KeyedLoad::Run run) {
        return action_->run([this, token = run.token()] { return load(token); });
    });

    // Comes last because it fills in the texts of widgets and reads the model, the proxy and the
    // action state, all of which must exist.
    retranslate();
    rebuildDetail();
}

MacAdminHotspots::~MacAdminHotspots() = default;

// The pointer leads into the model's own list and is good only until the next setHotspots(). Copy
// the hotspot before any asynchronous work.
const MacHotspot* MacAdminHotspots::selectedTopic() const {
    if (!selection_)
        return nullptr;
    for (const MacHotspot& topic : model_->hotspots()) {
        if (topic.id == *selection_)
            return &topic;
    }
    return nullptr;
}

// The id is not checked against the list: one that is not listed is kept and shows the empty
// detail. It is stored before the three calls below because they all read it.
void MacAdminHotspots::setSelection(std::optional<qint64> id) {
    if (selection_ == id)
        return;
    selection_ = id;
    syncTableSelection();
    rebuildDetail();
    syncChrome();
}

void MacAdminHotspots::syncTableSelection() {
    // Without the blocker, setCurrentIndex() would report back through currentRowChanged as if the
    // user had chosen the row.
    const QSignalBlocker blocker(table_->selectionModel());
    table_->selectionModel()->clearSelection();
    if (!selection_)
        return;
    // Walks the proxy's rows, not the model's, because the table needs an index in sorted order.
    for (int row = 0; row < proxy_->rowCount(); ++row) {
        const QModelIndex index = proxy_->index(row, AdminHotspotsModel::TitleColumn);
        if (index.data(AdminHotspotsModel::kHotspotIDRole).toLongLong() == *selection_) {
            table_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
            return;
        }
    }
}

QStringList MacAdminHotspots::shownTitles() const {
    QStringList out;
    for (int row = 0; row < proxy_->rowCount(); ++row)
        out << proxy_->index(row, AdminHotspotsModel::TitleColumn).data().toString();
    return out;
}

void MacAdminHotspots::applyItems(QList<MacHotspot> items) {
    // From here on, pointers obtained earlier from selectedTopic() are dead.
    model_->setHotspots(std::move(items));
    proxy_->resort();
    // The selection is kept by id; a hotspot no longer listed leaves the detail empty.
    syncTableSelection();
    rebuildDetail();
    syncChrome();
    // Emitted last, so listeners find the list, selection, detail and buttons already in
    // agreement.
    Q_EMIT itemsChanged();
}

QCoro::Task<void> MacAdminHotspots::load(CancellationToken cancel) {
    // The page may be deleted while the request is pending. The coroutine's locals live on, but
    // `this` may not, so it is checked through this pointer after the wait.
    QPointer<MacAdminHotspots> self(this);
    MacHotspots reply;
    try {
        auto fetching = AdminHotspotsAPI::list(cancel);
        reply = co_await std::move(fetching);
    } catch (const CancelledError&) {
        co_return; // the page went away or another member signed in
    }
    if (!reply.success)
        throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("加载失败"))));
    // A reply can still arrive for a cancelled run, so the token is checked as well as the page.
    // Success without data counts as an empty list.
    if (self && !cancel.isCancelled())
        self->applyItems(reply.data.value_or(QList<MacHotspot>()));
}

// The hotspot is taken by value because the list may be replaced during the request. Its id and
// version go to the server as they stood when it was loaded.
QCoro::Task<void> MacAdminHotspots::update(QString action, MacHotspot topic) {
    QPointer<MacAdminHotspots> self(this);
    auto posting = AdminHotspotsAPI::update(std::move(action), topic.id, topic.version);
    MacHotspots reply = co_await std::move(posting);
    if (!reply.success)
        throw APIError::server(reply.message.value_or(localizedText(QStringLiteral("操作失败"))));
    if (self)
        self->applyItems(reply.data.value_or(QList<MacHotspot>()));
}

void MacAdminHotspots::runAction(std::function<QCoro::Task<void>()> work) {
    // QCoro tasks start at once and keep running after their handle is dropped, so the handle need
    // not be stored.
    auto running = action_->run(std::move(work));
    Q_UNUSED(running);
}

void MacAdminHotspots::openEditor(std::optional<MacHotspot> topic) {
    // One sheet at a time: the pointer clears itself when the closed sheet is deleted, and only
    // then can another open.
    if (editorSheet_)
        return;
    editor_ = HotspotEditorRoute{QUuid::createUuid(), std::move(topic)};
    QPointer<MacAdminHotspots> self(this);
    auto* sheet = new MacHotspotEditor(
        editor_->topic,
        [self](QList<MacHotspot> items) {
            if (self)
                self->applyItems(std::move(items));
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // QDialog emits finished for both accepting and rejecting, so the route is cleared either way.
    connect(sheet, &QDialog::finished, this, [this] { editor_.reset(); });
    editorSheet_ = sheet;
    // open() returns without waiting; a saved list comes back through the callback above.
    sheet->open();
}

void MacAdminHotspots::togglePublication() {
    const MacHotspot* topic = selectedTopic();
    if (!topic || action_->busy())
        return;
    // Publishing is sent at once, while unpublishing first asks for confirmation.
    if (!topic->slot) {
        runAction([this, chosen = *topic] { return update(QStringLiteral("publish"), chosen); });
        return;
    }
    if (confirmation_)
        return;
    // Keeps the hotspot the question is about, so the answer still applies to it if the selection
    // or list changes while the question is open.
    removal_ = *topic;
    confirmation_ = openAdminConfirmation(
        this, QStringLiteral("下架此热点？"), QStringLiteral("下架"), true, [this] { confirmUnpublish(); },
        [this] { removal_.reset(); });
}

void MacAdminHotspots::confirmUnpublish() {
    if (!removal_)
        return;
    // Emptying removal_ before the request starts means a second call finds nothing and sends
    // nothing.
    const MacHotspot topic = *std::exchange(removal_, std::nullopt);
    runAction([this, topic] { return update(QStringLiteral("unpublish"), topic); });
}

void MacAdminHotspots::swapSelected() {
    const MacHotspot* topic = selectedTopic();
    // Also covers no selection, for which the offer is false, so the dereference below is sound.
    // The request names only the selected hotspot; the other is the one remaining published one.
    if (!hotspotSwapOffered(model_->hotspots(), topic))
        return;
    runAction([this, chosen = *topic] { return update(QStringLiteral("swap"), chosen); });
}

void MacAdminHotspots::refresh() {
    // Uses a default token, so it is not tied to a run of load_.
    runAction([this] { return load(); });
}

void MacAdminHotspots::rebuildDetail() {
    const MacHotspot* topic = selectedTopic();
    // Cleared before the check, so the previous hotspot's widgets do not linger behind the empty
    // page.
    discardLayoutItems(detailLayout_);
    if (!topic) {
        detailStack_->setCurrentWidget(emptyDetail_);
        return;
    }
    auto* image = new MacRemoteImage(hotspotCoverURL(*topic), true, kImageLimit);
    image->setObjectName(QStringLiteral("hotspotsDetailImage"));
    image->setFixedHeight(kImageHeight);
    detailLayout_->addWidget(image);
    const auto text = [](const QString& value, const char* name) {
        auto* label = new QLabel(value);
        label->setObjectName(QString::fromLatin1(name));
        // Server text is shown literally; otherwise QLabel could take a title containing tags for
        // rich text.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        return label;
    };
    QLabel* heading = text(topic->title, "hotspotsDetailTitle");
    applyTextStyle(heading, TextStyle::Title, QFont::DemiBold);
    detailLayout_->addWidget(heading);
    QLabel* registrations = text(hotspotRegistrationsText(*topic), "hotspotsDetailRegistrations");
    applyTextTone(registrations, TextTone::Secondary);
    detailLayout_->addWidget(registrations);
    QLabel* date =
        text(formatServerDate(topic->published_at, DateStyle::Medium, DateStyle::None).value_or(QString()),
             "hotspotsDetailDate");
    applyTextStyle(date, TextStyle::Caption);
    applyTextTone(date, TextTone::Secondary);
    detailLayout_->addWidget(date);
    detailLayout_->addWidget(makeDivider());
    QLabel* body = text(topic->body, "hotspotsDetailBody");
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    detailLayout_->addWidget(body);
    // Takes up spare height, so a short hotspot stays at the top of the pane.
    detailLayout_->addStretch(1);
    detailStack_->setCurrentWidget(detailScroll_);
}

void MacAdminHotspots::syncChrome() {
    const bool busy = action_->busy();
    const MacHotspot* topic = selectedTopic();
    new_->setEnabled(!busy);
    edit_->setEnabled(topic && !busy);
    // Without a topic this button is hidden, while edit_ stays visible but disabled.
    publication_->setVisible(topic);
    publication_->setEnabled(!busy);
    if (topic)
        publication_->setText(localizedLabel(topic->slot ? QStringLiteral("下架") : QStringLiteral("上架")));
    swap_->setVisible(hotspotSwapOffered(model_->hotspots(), topic));
    swap_->setEnabled(!busy);
    refresh_->setEnabled(!busy);
}

void MacAdminHotspots::retranslate() {
    title_->setText(localizedText(QStringLiteral("热点管理")));
    new_->setText(localizedLabel(QStringLiteral("新建热点")));
    edit_->setText(localizedLabel(QStringLiteral("编辑")));
    swap_->setText(localizedLabel(QStringLiteral("交换位置")));
    refresh_->setText(localizedLabel(QStringLiteral("刷新")));
    model_->retranslate();
    // Code point order is the same in every language, so only the localised order needs sorting
    // again.
    if (proxy_->localized())
        proxy_->resort();
    syncTableSelection();
    // Also renews the text of publication_, which depends on the selected topic and so is not set
    // above.
    syncChrome();
}

void MacAdminHotspots::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The detail's labels hold text formatted when they were built, such as the date, so they
        // are rebuilt for the new language.
        rebuildDetail();
    }
}

} // namespace skyvane
