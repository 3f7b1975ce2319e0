/*
 * Shows search results as a column of slots, where the widget of a hit is made late. present()
 * turns the newest state into the slot list and makes the fixed items at once; relayout() gives
 * each slot a rectangle, and buildVisible() makes the widgets of hits whose rectangles meet the
 * viewport. Scrolling leads to buildVisible() alone, while a new viewport width leads to a full
 * relayout(). A photo, user or event slot holds just an index into result_, so the slots and
 * result_ must be replaced together.
 */
#include "intents/MacSearchResultsView.h"

#include "activities/MacActivityDetail.h"
#include "net/APIClient.h"
#include "net/Localization.h"
#include "ui/KeyedView.h"
#include "ui/MacAdaptiveGridLayout.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacNavigationStack.h"
#include "ui/MacPhotoTile.h"
#include "ui/MacRemoteImage.h"
#include "ui/MacTextTone.h"
#include "ui/MacViewFactory.h"
#include "ui/PageParts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QRegion>
#include <QScrollBar>

#include <algorithm>

namespace skyvane {

namespace {

constexpr int kSearchEventRowPadding = 6;
constexpr int kSearchRowInset = 6;

// An absent or empty address is no address: an empty one would ask the API base for an image.
std::optional<QUrl> searchImageAddress(const std::optional<QString>& path) {
    if (!path || path->trimmed().isEmpty())
        return std::nullopt;
    return apiURL(*path);
}

int searchBodyLineHeight() {
    return QFontMetrics(textStyleFont(TextStyle::Body)).height();
}

} // namespace

MacSearchResultsView::MacSearchResultsView(QWidget* parent)
    : QScrollArea(parent),
      grid_(std::make_unique<MacAdaptiveGridLayout>(kMinimumTileWidth, 0, kTileSpacing, kTileSpacing)) {
    setObjectName(QStringLiteral("searchResults"));
    setFrameShape(QFrame::NoFrame);
    // The column has no layout of its own; relayout() sizes it by hand, so the scroll area must
    // not resize it.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* column = new QWidget();
    column->setObjectName(QStringLiteral("searchResultsColumn"));
    setWidget(column);
}

// Defined here because grid_ points to a type the header only declares, and deleting it needs the
// full class.
MacSearchResultsView::~MacSearchResultsView() = default;

// A name other than "photo" or "user" counts the events. The widget pointer is a QPointer, so a
// widget destroyed elsewhere no longer counts.
int MacSearchResultsView::builtCount(const QString& group) const {
    const Kind kind = group == u"photo" ? Kind::photo : group == u"user" ? Kind::user : Kind::event;
    return int(std::count_if(slots_.begin(), slots_.end(),
                             [kind](const Slot& slot) { return slot.kind == kind && slot.widget; }));
}

// Replaces the whole content. The parts are independent: an error and a result given together both
// appear, in the order progress, error, groups. A call with nothing set leaves an empty column of
// height 0.
void MacSearchResultsView::present(bool loading, std::optional<QString> error,
                                   std::optional<MacSearchResult> result) {
    result_ = std::move(result);
    for (const Slot& slot : std::as_const(slots_))
        discardWidget(slot.widget);
    slots_.clear();

    if (loading)
        slots_.append({Kind::progress, 0, {}, {}, {}});
    if (error)
        slots_.append({Kind::error, 0, *error, {}, {}});
    if (result_) {
        const auto addGroup = [this](const std::optional<QList<MacSearchEntry>>& group, const char* titleKey,
                                     Kind kind) {
            if (!group || group->isEmpty())
                return;
            slots_.append({Kind::title, 0, QString::fromUtf8(titleKey), {}, {}});
            for (qsizetype i = 0; i < group->size(); ++i)
                slots_.append({kind, i, {}, {}, {}});
        };
        addGroup(result_->photos, "照片", Kind::photo);
        addGroup(result_->users, "摄影师", Kind::user);
        addGroup(result_->events, "活动", Kind::event);
        if (result_->isEmpty())
            slots_.append({Kind::empty, 0, {}, {}, {}});
    }
    // The few fixed items are made now; the hits wait until they are on screen.
    for (Slot& slot : slots_) {
        if (slot.kind != Kind::photo && slot.kind != Kind::user && slot.kind != Kind::event)
            slot.widget = build(slot);
    }
    laidOutWidth_ = -1;
    // If this moves the scroll bar, scrollContentsBy() runs buildVisible() at once. The new slots
    // still have null rectangles, which intersect nothing, so no hit is built before relayout()
    // has placed it.
    verticalScrollBar()->setValue(0);
    relayout();
}

// Hits get their height from constants and font metrics, so they can be placed without a widget.
// With a body line of 17, a user row is max(32, 17) + 2 * 4 = 40 high and an event row 17 + 2 * 6
// = 29. These sums must match the margins and avatar size set in build(), or the rows would be cut
// or gain gaps.
int MacSearchResultsView::slotHeight(const Slot& slot, int width) const {
    switch (slot.kind) {
    case Kind::user:
        return std::max(kAvatarSide, searchBodyLineHeight()) + 2 * kUserRowPadding;
    case Kind::event:
        return searchBodyLineHeight() + 2 * kSearchEventRowPadding;
    case Kind::photo:
        return MacPhotoTile::heightForWidthOfTile(grid_->columnWidth(width));
    default:
        break;
    }
    if (!slot.widget)
        return 0;
    // The wrapping error text grows taller as the column narrows, so its height depends on the
    // width; the size hint serves widgets without that dependence.
    return slot.widget->hasHeightForWidth() ? slot.widget->heightForWidth(width)
                                            : slot.widget->sizeHint().height();
}

void MacSearchResultsView::relayout() {
    const int width = viewport()->width();
    // The floor of 1 keeps the width positive for the column arithmetic when the viewport is 44
    // wide or less.
    const int inner = std::max(1, width - 2 * kPadding);
    laidOutWidth_ = width;
    int y = kPadding;
    const int columns = grid_->columnCount(inner);
    const int tileWidth = grid_->columnWidth(inner);
    // Centres the pixels that the columns leave over. With an inner width of 756 and 4 columns of
    // 178, the grid is 4 * 178 + 3 * 14 = 754 wide, so it starts at 22 + 1 = 23.
    const int gridWidth = columns * tileWidth + (columns - 1) * kTileSpacing;
    const int gridLeft = kPadding + std::max(0, (inner - gridWidth) / 2);
    for (qsizetype i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        if (slot.kind == Kind::photo) {
            // The whole grid is one item of the column.
            const int tileHeight = slotHeight(slot, inner);
            // Photo slots are consecutive, since present() appends a group in one go, so this run
            // covers the whole group.
            qsizetype last = i;
            while (last + 1 < slots_.size() && slots_[last + 1].kind == Kind::photo)
                ++last;
            for (qsizetype t = i; t <= last; ++t) {
                // The index within the group gives the cell: with 4 columns, index 6 lands in row
                // 1, column 2.
                const int position = int(slots_[t].index);
                const int row = position / columns;
                const int column = position % columns;
                slots_[t].rect = QRect(gridLeft + column * (tileWidth + kTileSpacing),
                                       y + row * (tileHeight + kTileSpacing), tileWidth, tileHeight);
            }
            // Rows are rounded up: 9 photos in 4 columns give (9 - 1) / 4 + 1 = 3.
            const int rows = int((last - i) / columns + 1);
            y += rows * tileHeight + (rows - 1) * kTileSpacing + kSpacing;
            // The loop's own increment then moves on to the first slot after the photos.
            i = last;
            continue;
        }
        const int height = slotHeight(slot, inner);
        slot.rect = QRect(kPadding, y, inner, height);
        y += height + kSpacing;
    }
    // The spacing after the last item is swapped for the bottom padding. A single item of height
    // 40 leaves y at 22 + 40 + 20 = 82, and the total is 82 - 20 + 22 = 84.
    const int total = slots_.isEmpty() ? 0 : y - kSpacing + kPadding;
    // The new height can show or hide the vertical scroll bar and so change the viewport's width.
    // resizeEvent() then finds a width other than laidOutWidth_ and lays out again, which is why
    // that field is set before this call.
    widget()->resize(width, total);
    for (const Slot& slot : std::as_const(slots_)) {
        if (slot.widget)
            slot.widget->setGeometry(slot.rect);
    }
    buildVisible();
}

void MacSearchResultsView::buildVisible() {
    // The visible part in the column's own coordinates, the same ones the slot rectangles use.
    const QRect band(0, verticalScrollBar()->value(), viewport()->width(), viewport()->height());
    for (Slot& slot : slots_) {
        if (slot.widget || !slot.rect.intersects(band))
            continue;
        slot.widget = build(slot);
        slot.widget->setGeometry(slot.rect);
        // A child added to a parent that is already visible stays hidden until it is shown.
        slot.widget->show();
    }
}

// Makes the widget for one slot as a child of the column. For a hit, result_ must hold the slot's
// group, which present() ensures by adding slots just for groups with entries. Hit widgets are
// returned without being shown, as buildVisible() places them first.
QWidget* MacSearchResultsView::build(const Slot& slot) {
    QWidget* column = widget();
    switch (slot.kind) {
    case Kind::progress: {
        auto* bar = new QProgressBar(column);
        bar->setObjectName(QStringLiteral("searchProgress"));
        // Equal bounds make Qt draw a busy indicator instead of a percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->show();
        return bar;
    }
    case Kind::error: {
        auto* label = new QLabel(slot.text, column);
        label->setObjectName(QStringLiteral("searchError"));
        // The text can come from the server's reply, and a QLabel would otherwise render anything
        // that looks like markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        applyTextTone(label, TextTone::Secondary);
        label->show();
        return label;
    }
    case Kind::title: {
        QLabel* label = makeStyledLabel(localizedText(slot.text), TextStyle::Headline, column);
        label->setObjectName(QStringLiteral("searchSectionTitle"));
        // Keeps the untranslated key on the label, whose own text depends on the language.
        label->setProperty("titleKey", slot.text);
        label->show();
        return label;
    }
    case Kind::empty: {
        auto* empty = new MacContentUnavailableView(QStringLiteral("没有找到相关结果"),
                                                    QStringLiteral("magnifyingglass"), column);
        empty->setObjectName(QStringLiteral("searchEmpty"));
        empty->show();
        return empty;
    }
    case Kind::photo: {
        const MacSearchEntry& entry = result_->photos->at(slot.index);
        auto* tile = new MacPhotoTile(entry.id, entry.title.value_or(QString()),
                                      searchImageAddress(entry.mediumURL), column);
        tile->setObjectName(QStringLiteral("searchPhotoTile"));
        return tile;
    }
    case Kind::user: {
        const MacSearchEntry& entry = result_->users->at(slot.index);
        // The link's closure captures the id by value, so opening the profile does not depend on
        // result_.
        const qint64 userID = entry.id;
        auto* link =
            new MacNavigationLink([userID] { return MacViewFactory::shared().makePublicProfile(userID); },
                                  QStringLiteral("摄影师"), column);
        link->setObjectName(QStringLiteral("searchUserRow"));
        link->setProperty("userID", userID);
        auto* row = new QHBoxLayout(link);
        row->setContentsMargins(kSearchRowInset, kUserRowPadding, kSearchRowInset, kUserRowPadding);
        auto* avatar = new MacRemoteImage(searchImageAddress(entry.avatar), false, kAvatarLimit, link);
        avatar->setObjectName(QStringLiteral("searchAvatar"));
        avatar->setFixedSize(kAvatarSide, kAvatarSide);
        // Clips the square image to a circle.
        avatar->setMask(QRegion(0, 0, kAvatarSide, kAvatarSide, QRegion::Ellipse));
        row->addWidget(avatar);
        auto* name = new MacElidedLabel(entry.username.value_or(QString()), link);
        name->setObjectName(QStringLiteral("searchUsername"));
        applyTextStyle(name, TextStyle::Body);
        // The stretch hands the spare width to the name and leaves the city at the right edge.
        row->addWidget(name, 1);
        QLabel* city = makeStyledLabel(entry.city.value_or(QString()), TextStyle::Body, link);
        city->setObjectName(QStringLiteral("searchCity"));
        applyTextTone(city, TextTone::Secondary);
        row->addWidget(city);
        return link;
    }
    case Kind::event: {
        const MacSearchEntry& entry = result_->events->at(slot.index);
        const qint64 activityID = entry.id;
        auto* link = new MacNavigationLink([activityID] { return new MacActivityDetail(activityID); },
                                           QStringLiteral("活动"), column);
        link->setObjectName(QStringLiteral("searchEventRow"));
        link->setProperty("activityID", activityID);
        auto* row = new QHBoxLayout(link);
        row->setContentsMargins(kSearchRowInset, kSearchEventRowPadding, kSearchRowInset,
                                kSearchEventRowPadding);
        auto* title = new MacElidedLabel(entry.title.value_or(QString()), link);
        title->setObjectName(QStringLiteral("searchEventTitle"));
        applyTextStyle(title, TextStyle::Body);
        row->addWidget(title, 1);
        return link;
    }
    }
    return nullptr;
}

// A change in height alone keeps the rectangles valid but can uncover more slots, so building the
// newly visible ones is enough.
void MacSearchResultsView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    if (viewport()->width() != laidOutWidth_)
        relayout();
    else
        buildVisible();
}

void MacSearchResultsView::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    buildVisible();
}

void MacSearchResultsView::changeEvent(QEvent* event) {
    QScrollArea::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // Titles keep their key in slot.text and can be translated again in place. The cast holds
    // because build() makes a QLabel for each title slot.
    for (const Slot& slot : std::as_const(slots_)) {
        if (slot.kind == Kind::title && slot.widget)
            static_cast<QLabel*>(slot.widget.data())->setText(localizedText(slot.text));
    }
}

} // namespace skyvane
