/*
 * Shows the photo gallery as a grid or a table over one shared item model, with a type filter
 * above and a count and load-more footer below. The view model signals its changes and the slots
 * here copy that state into widgets, while scrolling, resizing and mode switches lead back to a
 * request for the next page. The mode lives in Preferences: a click writes the key, and the change
 * signal switches the page. The delegates share one thumbnail store and keep pixmaps of what they
 * drew, checked against what they depend on. A keyed load follows the window phase and runs
 * activation, catch-up and polling through guarded model pointers.
 */
#include "browse/MacGalleryView.h"

#include "browse/GalleryPhotoModel.h"
#include "net/AppEvents.h"
#include "net/Clock.h"
#include "net/Localization.h"
#include "net/Preferences.h"
#include "ui/MacErrorView.h"
#include "ui/MacPhotoTile.h"
#include "ui/MacRemoteImage.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/WindowHooks.h"
#include "ui/WindowPhaseWatcher.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QButtonGroup>
#include <QCache>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace skyvane {

namespace {

constexpr int kGalleryThumbWidth = 72;
constexpr int kGalleryThumbHeight = 54;
// Leaves 4 pixels on either side of the 72-pixel frame, which the cell delegate centres.
constexpr int kGalleryThumbColumnWidth = 80;
constexpr qreal kGalleryThumbRadius = 4;
constexpr int kGalleryFooterPadding = 10;
constexpr int kGalleryPickerWidth = 80;

// Asks the store in device pixels and hands the picture back in logical ones. A 72 × 54 frame with
// radius 4 at ratio 2 asks for 144 × 108 with radius 8, and the returned pixmap draws at 72 × 54
// again. The loading state comes back through the reference parameter, so callers can choose
// between the picture and a placeholder.
QPixmap galleryPixmapFor(GalleryThumbnails& thumbnails, const QModelIndex& index, QSize logical, qreal ratio,
                         RemoteImageLoader::State& state, qreal cornerRadius = 0) {
    const qint64 id = index.data(GalleryPhotoModel::PhotoIDRole).toLongLong();
    const QVariant address = index.data(GalleryPhotoModel::ImageURLRole);
    // A missing address stays nullopt instead of becoming an empty URL, so the store can tell that
    // there is none.
    const std::optional<QUrl> url = address.isValid() ? std::optional<QUrl>(address.toUrl()) : std::nullopt;
    GalleryThumbnails::Picture picture = thumbnails.picture(id, url, logical * ratio, cornerRadius * ratio);
    state = picture.state;
    picture.pixmap.setDevicePixelRatio(ratio);
    return picture.pixmap;
}

// Draws exactly what a photo tile draws, for the rows the grid paints; no widget per photo. A tile
// whose picture has arrived is drawn once into a pixmap and then copied while it scrolls, so a frame
// costs about as much as drawing as many pictures; the focused tile and loading ones are drawn live.
class GalleryTileDelegate : public QStyledItemDelegate {
public:
    // Tiles are inserted at the default cost of 1, so this limit is a number of tiles; beyond it
    // the least recently used ones go.
    static constexpr int kCachedTiles = 120;

    GalleryTileDelegate(GalleryThumbnails* thumbnails, QObject* parent)
        : QStyledItemDelegate(parent), thumbnails_(thumbnails), tiles_(kCachedTiles) {}

    // Kept tiles are drawn at the tile's own origin, so a change of cell size alone leaves them
    // valid; a new tile width does not.
    void setCell(QSize cell, int tileWidth) {
        if (tileWidth != tileWidth_)
            tiles_.clear();
        cell_ = cell;
        tileWidth_ = tileWidth;
    }
    // Needed when a photo's picture changes: paint() compares title, state, background and ratio,
    // but not the picture's pixels, so it would go on copying the old tile.
    void forget(qint64 photoID) { tiles_.remove(photoID); }
    void forgetAll() { tiles_.clear(); }
    // The same size for each index, which the grid's uniform item sizes depend on.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return cell_; }
    // The tile inside its grid cell: centred across, half the row gap above.
    QRect tileRect(const QRect& cell) const {
        const int height = MacPhotoTile::heightForWidthOfTile(tileWidth_);
        // A 200-wide tile in a 230-wide cell starts 15 pixels in.
        return QRect(cell.left() + (cell.width() - tileWidth_) / 2,
                     cell.top() + MacGalleryView::kRowSpacing / 2, tileWidth_, height);
    }

    // Looks up the picture first, since its state decides the path: focused or loading tiles are
    // painted straight to the view, others are copied from the cache, which is refilled when the
    // kept tile no longer matches.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect tile = tileRect(option.rect);
        const QRect picture = MacPhotoTile::pictureRect(tile);
        const qreal ratio = painter->device()->devicePixelRatioF();
        const qint64 id = index.data(GalleryPhotoModel::PhotoIDRole).toLongLong();
        MacPhotoTile::Look look;
        look.title = index.siblingAtColumn(GalleryPhotoModel::TitleColumn).data().toString();
        // Asked on each paint, even when a kept tile will be copied, because the current state is
        // part of the cache check below.
        look.pixmap = galleryPixmapFor(*thumbnails_, index, picture.size(), ratio, look.imageState);
        look.focused = (option.state & QStyle::State_HasFocus) != 0;
        // Focus is not part of the cache check, so a focused tile that was kept would still show
        // its focus after it had moved on.
        if (look.focused || look.imageState == RemoteImageLoader::State::Loading) {
            MacPhotoTile::paint(*painter, tile, look, option.palette);
            return;
        }
        const QColor background = option.palette.color(QPalette::Base);
        // The check covers what can change without notice to this delegate. Tile width, new
        // pictures and style changes are handled by setCell(), forget() and forgetAll(), which
        // must be called for them.
        const CachedTile* cached = tiles_.object(id);
        if (!cached || cached->title != look.title || cached->state != look.imageState ||
            cached->background != background || cached->image.devicePixelRatio() != ratio) {
            // Sized in device pixels: a 200 × 180 tile at ratio 2 gets a 400 × 360 pixmap, and the
            // ratio set next lets it be painted in logical coordinates.
            auto* drawn =
                new CachedTile{QPixmap(tile.size() * ratio), look.title, look.imageState, background};
            drawn->image.setDevicePixelRatio(ratio);
            drawn->image.fill(background); // opaque, so it is copied rather than blended
            QPainter tilePainter(&drawn->image);
            // Painted at the origin instead of at the tile's place in the view, so the same pixmap
            // serves at any scroll position.
            MacPhotoTile::paint(tilePainter, QRect(QPoint(0, 0), tile.size()), look, option.palette);
            tilePainter.end();
            // The cache takes ownership and deletes an older tile under the same id. A cost of 1
            // always fits the limit, so the pointer is still good for the copy below.
            tiles_.insert(id, drawn);
            cached = drawn;
        }
        painter->drawPixmap(tile.topLeft(), cached->image);
    }

private:
    // A drawn tile together with the values it was drawn from, which paint() compares before
    // reusing it.
    struct CachedTile {
        QPixmap image;
        QString title;
        RemoteImageLoader::State state;
        QColor background;
    };
    GalleryThumbnails* thumbnails_;
    // Mutable because paint() is const and fills the cache as it goes.
    mutable QCache<qint64, CachedTile> tiles_;
    // Stands until the first setCell() call brings the measured size.
    QSize cell_{MacGalleryView::kMinimumColumnWidth, MacGalleryView::kMinimumColumnWidth};
    int tileWidth_ = MacGalleryView::kMinimumColumnWidth;
};

// The table's "照片" cell: a 72 × 54 thumbnail filling a rounded frame.
class GalleryThumbnailCellDelegate : public QStyledItemDelegate {
public:
    GalleryThumbnailCellDelegate(GalleryThumbnails* thumbnails, QObject* parent)
        : QStyledItemDelegate(parent), thumbnails_(thumbnails) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // 54 + 8 = 62 pixels, the same height the table's vertical header gives its rows.
        return QSize(kGalleryThumbColumnWidth, kGalleryThumbHeight + 8);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The row's backdrop (selection, alternate colour) as the style draws it, without a text.
        QStyleOptionViewItem background = option;
        // Works on a copy, as the option is const and belongs to the view.
        background.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
        const QWidget* widget = option.widget;
        (widget ? widget->style() : QApplication::style())
            ->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
        QRect frame(0, 0, kGalleryThumbWidth, kGalleryThumbHeight);
        // The frame is built at the origin and then moved, which keeps its 72 × 54 size whatever
        // the cell measures.
        frame.moveCenter(option.rect.center());
        RemoteImageLoader::State state = RemoteImageLoader::State::Loading;
        const QPixmap pixmap =
            galleryPixmapFor(*thumbnails_, index, frame.size(), painter->device()->devicePixelRatioF(), state,
                             kGalleryThumbRadius);
        // A loaded picture needs no clip, because the store was given the corner radius; a plain
        // copy is enough. The other states go through the clipped path below.
        if (state == RemoteImageLoader::State::Loaded && !pixmap.isNull()) {
            // Already cut to the rounded frame.
            painter->drawPixmap(frame.topLeft(), pixmap);
            return;
        }
        // The view uses one painter for many cells, so the clip and render hint set here must not
        // carry over to the next one.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(frame), kGalleryThumbRadius, kGalleryThumbRadius);
        // Intersecting keeps a clip that the view may already have set; replacing it could paint
        // outside the exposed region.
        painter->setClipPath(rounded, Qt::IntersectClip);
        MacRemoteImage::paintPicture(*painter, frame, state, pixmap, false, option.palette, false);
        painter->restore();
    }

private:
    GalleryThumbnails* thumbnails_;
};

// The table's text cells: the row backdrop of the style, then the text on one line, elided at the
// end. The laid-out line is kept per cell, so scrolling does not lay the same texts out again; and
// the band of the cell the text covers is kept drawn, backdrop included, so a scrolled frame copies
// it instead of blending every glyph again.
class GalleryTextCellDelegate : public QStyledItemDelegate {
public:
    // Counted in cells, at cost 1 each. With title, registration and photographer filled in, 600
    // lines are 200 rows.
    static constexpr int kCachedCells = 600;
    // Counted in KiB, so 8 MiB in total, because bands differ in size with column width and pixel
    // ratio.
    static constexpr int kCachedBandKiB = 8 * 1024;
    using QStyledItemDelegate::QStyledItemDelegate;

    // Works in three steps: the backdrop of the whole cell, the laid-out line from lines_, and
    // then the band from bands_ copied over the backdrop. Where a band cannot be used, the text is
    // drawn straight onto the backdrop already painted.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Only the backdrop comes from the style; the cells hold plain text and nothing else.
        const QStyleOptionViewItem& cell = option;
        const QWidget* widget = cell.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QString text = index.data(Qt::DisplayRole).toString();
        // Comes before the early return so that cells without text still show selection and
        // alternate colour, and because the band covers just the strip around the text.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, widget);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 5;
        const QRect textRect = cell.rect.adjusted(margin, 0, -margin, 0);
        if (text.isEmpty() || textRect.width() <= 0)
            return;
        // Unique per photo and column, since the column is always below ColumnCount. If there were
        // 4 columns, photo 10 would use keys 40 to 43 and photo 11 would start at 44. Using the
        // photo's id instead of its row keeps entries valid when rows move.
        const qint64 key =
            index.data(GalleryPhotoModel::PhotoIDRole).toLongLong() * GalleryPhotoModel::ColumnCount +
            index.column();
        Line* line = lines_.object(key);
        // Text, width and font together decide the elided line. The comparison uses the full text
        // from the model, not the shortened one.
        if (!line || line->text != text || line->width != textRect.width() || line->font != cell.font) {
            const QString elided = QFontMetrics(cell.font).elidedText(text, Qt::ElideRight, textRect.width());
            line = new Line{text, textRect.width(), cell.font, QStaticText(elided)};
            // Set explicitly because QStaticText otherwise guesses the format, and a title with
            // markup in it would be shown as rich text.
            line->layout.setTextFormat(Qt::PlainText);
            // Lays the line out with the cell's font now, so that size() below measures in that
            // font and drawing with it can reuse the layout.
            line->layout.prepare(QTransform(), cell.font);
            lines_.insert(key, line);
            // The band's own check does not compare text or font, so a band showing the replaced
            // line has to be removed here.
            bands_.remove(key);
        }
        const QPalette::ColorGroup group =
            (cell.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        const QColor pen = cell.palette.color(
            group, (cell.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
        const QSizeF size = line->layout.size();
        // Centres the line vertically and may land on a fraction: a 17-high line in a 62-high cell
        // starts 22.5 pixels down.
        const QPointF origin(textRect.left(), textRect.top() + (textRect.height() - size.height()) / 2);
        // Draws in the view's coordinates for both targets; the band's painter is translated to
        // fit.
        const auto drawText = [&](QPainter& target) {
            target.save();
            target.setFont(cell.font);
            target.setPen(pen);
            target.drawStaticText(origin, line->layout);
            target.restore();
        };
        const std::optional<QColor> viewBackground = solidViewBackground(widget);
        const qreal ratio = painter->device()->devicePixelRatioF();
        // Under scaling or rotation a copied pixmap would be resampled, so only plain translation
        // uses bands. The backdrop is already in place, and the text alone is missing.
        if (!viewBackground || painter->transform().type() > QTransform::TxTranslate) {
            drawText(*painter);
            return;
        }
        // Rounding down and adding a pixel makes whole rows cover a fractional start. An origin at
        // 122.5 with a height of 17 gives rows 122 to 139, and the text ends at 139.5. The
        // intersection keeps the band inside cells shorter than the line.
        const QRect area = QRect(textRect.left(), int(std::floor(origin.y())), textRect.width(),
                                 int(std::ceil(size.height())) + 1)
                               .intersected(cell.rect);
        // Describes the wanted band without its image. The offset is relative to the band's top,
        // so scrolling by whole pixels does not change it: an origin at 122.5 over a top of 122
        // gives 7840 - 7808 = 32, half a pixel. State and features carry selection and alternate
        // rows, so a row that changes colour misses the cache.
        const Band look{area.size(),
                        cell.rect.height(),
                        int(origin.y() * 64) - area.top() * 64,
                        cell.state,
                        cell.features,
                        cell.palette.cacheKey(),
                        *viewBackground,
                        pen,
                        ratio};
        const Band* band = bands_.object(key);
        if (!band || !band->sameLook(look)) {
            // The backdrop as the view lays it under a cell: its own background, the row's, the
            // cell's; the style draws the last two from the cell's rectangle, so the band matches.
            auto* drawn = new Band(look);
            // Allocated in device pixels; the ratio set next lets the calls below use logical
            // coordinates.
            drawn->image = QPixmap(area.size() * ratio);
            drawn->image.setDevicePixelRatio(ratio);
            drawn->image.fill(*viewBackground);
            QPainter bandPainter(&drawn->image);
            // Moves the band's top-left corner to the pixmap's origin, so the style and the text
            // can be given the same rectangles as in the view. For a band at (300, 122), that
            // point lands on (0, 0).
            bandPainter.translate(-area.topLeft());
            // The order matters: view background, row, cell, then text, each painted over the one
            // before. The row panel is normally painted by the table itself before it calls the
            // delegate, so it has to be repeated here.
            style->drawPrimitive(QStyle::PE_PanelItemViewRow, &cell, &bandPainter, widget);
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, &bandPainter, widget);
            drawText(bandPainter);
            bandPainter.end();
            // Four bytes a pixel, in KiB, plus one so that a tiny band still counts. A 200 × 17
            // band at ratio 2 is 400 × 34 pixels: 54400 bytes, 53 KiB after division, cost 54.
            const int cost = int(drawn->image.width() * drawn->image.height() * 4 / 1024) + 1;
            // QCache deletes an object whose cost exceeds the whole limit and returns false. The
            // pointer must not be used after that, so the text is drawn directly instead.
            if (!bands_.insert(key, drawn, cost)) {
                drawText(*painter);
                return;
            }
            band = drawn;
        }
        painter->drawPixmap(area.topLeft(), band->image);
    }

private:
    struct Line {
        // The full text as the model gave it; the layout holds the elided form.
        QString text;
        int width;
        QFont font;
        QStaticText layout;
    };
    // What a kept band was drawn for; any change draws it again.
    struct Band {
        QSize size;
        // Compared because the style paints the backdrop from the full cell rectangle, of which
        // the band is a slice.
        int cellHeight;
        int textOffset; // in 1/64 pixel
        QStyle::State state;
        QStyleOptionViewItem::ViewItemFeatures features;
        // The palette's cache key, a cheap comparison that changes when the palette is modified.
        qint64 palette;
        QColor background;
        QColor pen;
        qreal ratio;
        QPixmap image;
        // Leaves out the image, which is the result and not an input, and the text, whose change
        // removes the band in paint().
        bool sameLook(const Band& other) const {
            return size == other.size && cellHeight == other.cellHeight && textOffset == other.textOffset &&
                   state == other.state && features == other.features && palette == other.palette &&
                   background == other.background && pen == other.pen && ratio == other.ratio;
        }
    };
    // The colour the view's viewport fills its background with, when it fills it with one colour;
    // otherwise the band could not be drawn the same apart from the view, and the text is drawn live.
    static std::optional<QColor> solidViewBackground(const QWidget* widget) {
        // The option's widget is the view; its viewport is what fills the background. A null
        // widget, or one that is no scroll area, casts to null and ends in nullopt.
        const auto* area = qobject_cast<const QAbstractScrollArea*>(widget);
        const QWidget* viewport = area ? area->viewport() : nullptr;
        if (!viewport || !viewport->autoFillBackground())
            return std::nullopt;
        const QBrush brush = viewport->palette().brush(viewport->backgroundRole());
        // Gradients and textures vary with position, and a translucent colour lets something else
        // through, so none of these can be reproduced in a separate pixmap.
        if (brush.style() != Qt::SolidPattern || !brush.color().isValid() || brush.color().alpha() != 255)
            return std::nullopt;
        return brush.color();
    }
    // Two limits in different units: lines by count, bands by KiB. A band can be evicted while its
    // line stays, and is then redrawn from that line.
    mutable QCache<qint64, Line> lines_{kCachedCells};
    mutable QCache<qint64, Band> bands_{kCachedBandKiB};
};

// The grid's list view, inset so the tiles keep the page's padding from its edges.
class GalleryGridView : public QListView {
public:
    explicit GalleryGridView(QWidget* parent) : QListView(parent) {
        // Half the spacing already sits inside each cell, so the margin supplies the rest of the
        // padding: with a padding of 20 and a spacing of 16, 12 of margin and 8 in the cell.
        // setViewportMargins() is protected, so it takes a subclass to call it.
        setViewportMargins(MacGalleryView::kGridPadding - MacGalleryView::kColumnSpacing / 2,
                           MacGalleryView::kGridPadding - MacGalleryView::kRowSpacing / 2,
                           MacGalleryView::kGridPadding - MacGalleryView::kColumnSpacing / 2, 0);
    }
};

// Whether the photo's row shows in the view's viewport now.
bool galleryRowOnScreen(const QAbstractItemView* view, const GalleryPhotoModel* photos, qint64 photoID) {
    // A negative row means the photo is no longer listed. The view must also be visible, so the
    // page hidden in the stack does not count as showing its rows.
    const int row = photos->rowOf(photoID);
    return row >= 0 && view->isVisible() &&
           view->visualRect(photos->index(row, GalleryPhotoModel::PhotoColumn))
               .intersects(view->viewport()->rect());
}

// Takes a guarded pointer by value, which is copied into the coroutine, so a view model destroyed
// before the call is seen as null. Serves the error view's retry and the content-changed event.
QCoro::Task<void> forceGalleryRefresh(QPointer<GalleryViewModel> model) {
    if (!model)
        co_return;
    auto refreshing = model->refresh(true);
    co_await std::move(refreshing);
}

// The view model decides whether there is a page to load; this only guards against its being gone.
QCoro::Task<void> loadNextGalleryPage(QPointer<GalleryViewModel> model) {
    if (!model)
        co_return;
    auto loading = model->loadMore();
    co_await std::move(loading);
}

// One run of the page's lifecycle: activate, catch up, then poll every 30 s while the window is in
// front. Touches only the model, and only while the run is current.
QCoro::Task<void> runGalleryLifecycle(QPointer<GalleryViewModel> model, ScenePhase phase,
                                      KeyedLoad::Run run) {
    // In any other phase the run ends at once. The phase is the load's key, so a return to the
    // front can start a new run.
    if (phase != ScenePhase::Active || !model)
        co_return;
    // Read before activation, which may itself load and so change the answer. It becomes the
    // argument of the catch-up refresh.
    const bool hadLoaded = model->hasLoaded();
    auto activating = model->activate(run.memberID(), run.token());
    co_await std::move(activating);
    // The member or phase may have changed, or the model may have been destroyed, during the wait.
    // The same test follows each suspension before the model is touched again.
    if (!run.isCurrent() || !model)
        co_return;
    // Back in front, or another member: a model that had loaded catches up at once.
    auto catchingUp = model->refresh(hadLoaded, run.token());
    co_await std::move(catchingUp);
    // Has no exit of its own: a superseded run, a destroyed model or a cancelled wait ends it. The
    // interval starts after the previous refresh has finished, so polls within one run do not
    // overlap; a refresh taking 2 s puts 32 s between two starts.
    for (;;) {
        if (!run.isCurrent() || !model)
            co_return;
        auto sleeping = Clock::shared().wait(MacGalleryView::kPollIntervalMs, run.token());
        co_await std::move(sleeping); // a cancelled wait ends the run quietly
        if (!run.isCurrent() || !model)
            co_return;
        auto polling = model->refresh(false, run.token());
        co_await std::move(polling);
    }
}

} // namespace

// Binds the view model to the default fetch. The caller receives sole ownership and passes it on
// to the view's constructor.
std::unique_ptr<GalleryViewModel> makeGalleryViewModel() {
    return std::make_unique<GalleryViewModel>(nullptr, [](QueryItems query, CancellationToken request) {
        return defaultGalleryFetch(std::move(query), std::move(request));
    });
}

// Builds the widgets from top to bottom, connects them, and then copies the current state into
// them. Several steps depend on this order: the models before the views, the views before their
// selection model and scroll bars, and the phase watcher before the load that reads it.
MacGalleryView::MacGalleryView(std::unique_ptr<GalleryViewModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("galleryView"));
    // Created before the delegates, which keep a plain pointer to it. Grid and table share it, so
    // a picture fetched for one can serve the other.
    thumbnails_ = new GalleryThumbnails(this);
    photos_ = new GalleryPhotoModel(model_.get(), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("galleryToolbar"));
    buildToolbar(bar);
    layout->addWidget(bar);

    errorHost_ = new QWidget(this);
    errorHost_->setObjectName(QStringLiteral("galleryErrorHost"));
    auto* errorLayout = new QVBoxLayout(errorHost_);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    // Hidden while there is no error, so it takes no room in the layout; syncError() shows it.
    errorHost_->hide();
    layout->addWidget(errorHost_);

    content_ = new QStackedWidget(this);
    grid_ = new GalleryGridView(content_);
    grid_->setObjectName(QStringLiteral("galleryGrid"));
    // Grid and table use the same item model, so rows and photo ids agree between them.
    grid_->setModel(photos_);
    grid_->setViewMode(QListView::IconMode);
    grid_->setFlow(QListView::LeftToRight);
    grid_->setWrapping(true);
    grid_->setResizeMode(QListView::Adjust);
    // Icon mode lets items be dragged about by default; Static keeps the tiles on their grid.
    grid_->setMovement(QListView::Static);
    grid_->setUniformItemSizes(true);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A bar that came and went would change the viewport's width, and with it the column count and
    // cell size that layoutGrid() derives from it.
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setMouseTracking(false);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The same palette role with which the tile delegate fills its opaque pixmaps, so their edges
    // do not show.
    grid_->viewport()->setBackgroundRole(QPalette::Base);
    grid_->setItemDelegate(new GalleryTileDelegate(thumbnails_, grid_));
    // The viewport reports resizes, the view itself receives key presses; eventFilter() handles
    // both. The tile delegate must already be set, because a resize reaches layoutGrid(), which
    // uses it.
    grid_->viewport()->installEventFilter(this);
    grid_->installEventFilter(this);
    content_->addWidget(grid_);

    table_ = new QTableView(content_);
    table_->setObjectName(QStringLiteral("galleryTable"));
    table_->setModel(photos_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(kGalleryThumbHeight + 8);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Per-section settings need sections that exist, so they have to follow setModel().
    table_->horizontalHeader()->setSectionResizeMode(GalleryPhotoModel::PhotoColumn, QHeaderView::Fixed);
    table_->horizontalHeader()->resizeSection(GalleryPhotoModel::PhotoColumn, kGalleryThumbColumnWidth);
    // The title takes the width left over by the fixed picture column and the two columns the user
    // can resize.
    table_->horizontalHeader()->setSectionResizeMode(GalleryPhotoModel::TitleColumn, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(GalleryPhotoModel::RegistrationColumn,
                                                     QHeaderView::Interactive);
    table_->horizontalHeader()->setSectionResizeMode(GalleryPhotoModel::PhotographerColumn,
                                                     QHeaderView::Interactive);
    table_->horizontalHeader()->resizeSection(GalleryPhotoModel::RegistrationColumn, 140);
    table_->horizontalHeader()->resizeSection(GalleryPhotoModel::PhotographerColumn, 160);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->setItemDelegate(new GalleryTextCellDelegate(table_));
    // A column delegate takes precedence over the view's general one, so the text delegate paints
    // the remaining columns.
    table_->setItemDelegateForColumn(GalleryPhotoModel::PhotoColumn,
                                     new GalleryThumbnailCellDelegate(thumbnails_, table_));
    content_->addWidget(table_);
    layout->addWidget(content_, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("galleryFooter"));
    footer->setAutoFillBackground(true);
    footer->setBackgroundRole(QPalette::AlternateBase);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(kGalleryFooterPadding, kGalleryFooterPadding, kGalleryFooterPadding,
                                     kGalleryFooterPadding);
    count_ = new QLabel(footer);
    count_->setObjectName(QStringLiteral("galleryCount"));
    count_->setTextFormat(Qt::PlainText);
    applyTextStyle(count_, TextStyle::Caption);
    QPalette secondary = count_->palette();
    QColor grey = secondary.color(QPalette::WindowText);
    grey.setAlphaF(0.6f);
    secondary.setColor(QPalette::WindowText, grey);
    count_->setPalette(secondary);
    progress_ = new QProgressBar(footer);
    progress_->setObjectName(QStringLiteral("galleryProgress"));
    // An empty range turns the bar into a busy indicator, as the length of a load is not known.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(48, 8);
    loadMore_ = new QPushButton(footer);
    loadMore_->setObjectName(QStringLiteral("galleryLoadMore"));
    applyTextStyle(loadMore_, TextStyle::Caption);
    footerLayout->addWidget(count_);
    footerLayout->addStretch(1);
    footerLayout->addWidget(progress_);
    footerLayout->addWidget(loadMore_);
    layout->addWidget(footer);

    connect(loadMore_, &QPushButton::clicked, this, &MacGalleryView::startLoadMore);
    // In the grid a plain click opens the photo; the table opens on activation, since a click
    // there selects.
    connect(grid_, &QListView::clicked, this, [](const QModelIndex& index) {
        openWindow(scene::kPhoto, index.data(GalleryPhotoModel::PhotoIDRole).toLongLong());
    });
    connect(grid_, &QWidget::customContextMenuRequested, this, &MacGalleryView::showGridMenu);
    // Works on the selection as a whole, of which openFirstPhoto() takes the lowest id.
    connect(table_, &QTableView::activated, this, [this] { openFirstPhoto(selection_); });
    connect(table_, &QWidget::customContextMenuRequested, this, &MacGalleryView::showTableMenu);
    // setModel() gives the table a new selection model, so this connection has to come after it.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MacGalleryView::selectionEdited);
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(grid_), static_cast<QAbstractItemView*>(table_)}) {
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this,
                &MacGalleryView::loadMoreIfLastVisible);
        // Scrolling moves the value, while added rows or a new layout change the range without any
        // scrolling; either can bring the last row into view.
        connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                &MacGalleryView::loadMoreIfLastVisible);
        // A picture that failed is asked again once its row has left the view and comes back.
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, view] {
            thumbnails_->retryFailedWhenAskedAgain(
                [this, view](qint64 id) { return galleryRowOnScreen(view, photos_, id); });
        });
    }
    connect(thumbnails_, &GalleryThumbnails::changed, this, [this](qint64 id) {
        // The kept tile goes first, otherwise the repaint below would copy the old picture. The
        // cast relies on the delegate set on the grid above.
        static_cast<GalleryTileDelegate*>(grid_->itemDelegate())->forget(id);
        // A picture can arrive after its photo has left the list; then there is nothing to
        // repaint.
        const int row = photos_->rowOf(id);
        if (row < 0)
            return;
        grid_->update(photos_->index(row, GalleryPhotoModel::PhotoColumn));
        table_->update(photos_->index(row, GalleryPhotoModel::PhotoColumn));
    });

    GalleryViewModel* vm = model_.get();
    connect(vm, &GalleryViewModel::photosChanged, this, &MacGalleryView::photosChanged);
    connect(vm, &GalleryViewModel::isLoadingChanged, this, &MacGalleryView::syncFooter);
    connect(vm, &GalleryViewModel::totalCountChanged, this, &MacGalleryView::syncFooter);
    connect(vm, &GalleryViewModel::errorMessageChanged, this, &MacGalleryView::syncError);
    connect(vm, &GalleryViewModel::selectedTypesChanged, this, &MacGalleryView::syncFilterChecks);
    connect(&AppEvents::shared(), &AppEvents::galleryContentChanged, this, [this] {
        // A QCoro task starts running when it is called and goes on after its handle is dropped,
        // so nothing has to wait for it here.
        auto refreshing = forceGalleryRefresh(model_.get());
        Q_UNUSED(refreshing);
    });
    // Switches the page whoever wrote the key, so galleries in several windows follow one setting.
    connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString& key) {
        if (key == QLatin1String(kGalleryModeKey))
            applyMode();
    });

    // Must exist before the load, whose key function and lifecycle both read the phase from it.
    phase_ = new WindowPhaseWatcher(this);
    load_ = new KeyedLoad(
        this, [this](KeyedLoad::Run run) { return lifecycle(std::move(run)); },
        [this] { return rawValue(phase_->phase()); });
    connect(phase_, &WindowPhaseWatcher::phaseChanged, load_, &KeyedLoad::keyMayHaveChanged);

    // The signals connected above report later changes only, so the state at this moment is copied
    // in by hand.
    retranslate();
    applyMode();
    syncFooter();
    syncError();
    syncFilterChecks();
    layoutGrid();
}

MacGalleryView::~MacGalleryView() = default;

// Not a coroutine itself: it reads the phase now and passes on the model, so no pointer to this
// widget is held while the run waits.
QCoro::Task<void> MacGalleryView::lifecycle(KeyedLoad::Run run) {
    return runGalleryLifecycle(model_.get(), phase_->phase(), std::move(run));
}

// Creates the controls without their texts, except for the filter names; retranslate() supplies
// the rest once all widgets exist.
void MacGalleryView::buildToolbar(QWidget* bar) {
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(kGridPadding, 8, kGridPadding, 8);
    row->addStretch(1);

    filterButton_ = new QToolButton(bar);
    filterButton_->setObjectName(QStringLiteral("galleryFilter"));
    filterButton_->setIcon(symbolIcon(QStringLiteral("line.3.horizontal.decrease")));
    filterButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    filterButton_->setPopupMode(QToolButton::InstantPopup);
    filterMenu_ = new QMenu(filterButton_);
    filterMenu_->setObjectName(QStringLiteral("galleryFilterMenu"));
    for (const UploadPhotoType type : allUploadPhotoTypes()) {
        QAction* action = filterMenu_->addAction(displayName(type));
        action->setObjectName(QStringLiteral("filter-") + rawValue(type));
        action->setCheckable(true);
        // The raw value ties the action to its type, so syncFilterChecks() and retranslate() can
        // find the type again from the action alone.
        action->setData(rawValue(type));
        connect(action, &QAction::toggled, this, [this, type](bool on) {
            // Only a real change of membership reaches the model.
            if (on != model_->selectedTypes().contains(type))
                model_->toggle(type);
        });
    }
    filterButton_->setMenu(filterMenu_);
    row->addWidget(filterButton_);

    row->addSpacing(12);
    picker_ = new QWidget(bar);
    QWidget* picker = picker_;
    picker->setObjectName(QStringLiteral("galleryViewPicker"));
    picker->setFixedWidth(kGalleryPickerWidth);
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    modeGroup_ = new QButtonGroup(picker);
    // Lets checking one mode button uncheck the other, so applyMode() sets just one of them.
    modeGroup_->setExclusive(true);
    gridButton_ = new QToolButton(picker);
    gridButton_->setObjectName(QStringLiteral("galleryGridMode"));
    gridButton_->setIcon(symbolIcon(QStringLiteral("square.grid.2x2")));
    listButton_ = new QToolButton(picker);
    listButton_->setObjectName(QStringLiteral("galleryListMode"));
    listButton_->setIcon(symbolIcon(QStringLiteral("list.bullet")));
    for (QToolButton* button : {gridButton_, listButton_}) {
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        modeGroup_->addButton(button);
        segments->addWidget(button);
    }
    // Uses clicked, which setChecked() does not emit, so applyMode() can set the button without
    // writing the preference again.
    connect(gridButton_, &QToolButton::clicked, this, [] { setMode(QStringLiteral("grid")); });
    connect(listButton_, &QToolButton::clicked, this, [] { setMode(QStringLiteral("list")); });
    row->addWidget(picker);
}

// Read from the preferences on each call and not kept in the view; grid applies until a mode has
// been stored.
QString MacGalleryView::mode() {
    return Preferences::shared().text(QString::fromLatin1(kGalleryModeKey), QStringLiteral("grid"));
}

// Changes no widget itself. The preference's change signal leads to applyMode() in the open
// galleries.
void MacGalleryView::setMode(const QString& mode) {
    Preferences::shared().setValue(QString::fromLatin1(kGalleryModeKey), mode);
}

bool MacGalleryView::isTableMode() const {
    // Anything other than "list" counts as grid, an unknown stored text included.
    return mode() == u"list";
}

void MacGalleryView::applyMode() {
    const bool table = isTableMode();
    content_->setCurrentWidget(table ? static_cast<QWidget*>(table_) : grid_);
    (table ? listButton_ : gridButton_)->setChecked(true);
    if (table)
        pushSelectionToTable();
    // Deferred to the next turn of the event loop, so that the page just shown can be laid out
    // before the last row's position is asked for.
    QTimer::singleShot(0, this, &MacGalleryView::loadMoreIfLastVisible);
}

// Fits as many minimum-width columns as possible and shares the width among them. With a minimum
// of 180, a spacing of 20 and a viewport of 900, 900 / 200 gives 4 columns, cells of 225 and tiles
// of 205.
void MacGalleryView::layoutGrid() {
    const int width = std::max(1, grid_->viewport()->width());
    const int cellMinimum = kMinimumColumnWidth + kColumnSpacing;
    // At least one column, so a viewport narrower than the minimum neither divides by zero nor
    // empties the grid.
    columns_ = std::max(1, width / cellMinimum);
    const int cellWidth = width / columns_;
    // Beyond the maximum, the tile stops growing and the delegate centres it in its wider cell.
    tileWidth_ = std::clamp(cellWidth - kColumnSpacing, 1, kMaximumColumnWidth);
    const QSize cell(cellWidth, MacPhotoTile::heightForWidthOfTile(tileWidth_) + kRowSpacing);
    // The delegate learns the new size before setGridSize() makes the view lay out and repaint
    // with it.
    static_cast<GalleryTileDelegate*>(grid_->itemDelegate())->setCell(cell, tileWidth_);
    // Setting the grid size triggers a full layout, so an unchanged size is left alone.
    if (grid_->gridSize() != cell)
        grid_->setGridSize(cell);
    grid_->verticalScrollBar()->setSingleStep(cell.height() / 4);
}

// Follows the viewport's resizes, the width layoutGrid() measures, and opens the current photo on
// Return or Enter.
bool MacGalleryView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_->viewport() && event->type() == QEvent::Resize) {
        layoutGrid();
        QTimer::singleShot(0, this, &MacGalleryView::loadMoreIfLastVisible);
    } else if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            grid_->currentIndex().isValid()) {
            openWindow(scene::kPhoto,
                       grid_->currentIndex().data(GalleryPhotoModel::PhotoIDRole).toLongLong());
            // The key has been dealt with, so the list view does not process it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MacGalleryView::syncFooter() {
    count_->setText(QString(localizedFormat(QStringLiteral("共 %d 张作品"), model_->totalCount())));
    progress_->setVisible(model_->isLoading());
    // Hidden at the end of the list, but only disabled during a load, so the button keeps its
    // place while it waits.
    loadMore_->setVisible(model_->hasMore());
    loadMore_->setEnabled(!model_->isLoading());
}

void MacGalleryView::syncError() {
    const std::optional<QString>& message = model_->errorMessage();
    if (!message) {
        if (error_) {
            // The message can clear while the error view's own retry is still running, so deletion
            // waits for the event loop. The pointer is reset at once, and a later error builds a
            // new view.
            error_->deleteLater();
            error_ = nullptr;
        }
        errorHost_->hide();
        return;
    }
    // A changed message reuses the view that is shown.
    if (error_) {
        error_->setMessage(*message);
    } else {
        // The retry captures a guarded model pointer and not this view, so it does nothing once
        // the model is gone.
        error_ = new MacErrorView(*message, [model = QPointer<GalleryViewModel>(model_.get())] {
            return forceGalleryRefresh(model);
        });
        error_->setObjectName(QStringLiteral("galleryError"));
        errorHost_->layout()->addWidget(error_);
    }
    errorHost_->show();
}

void MacGalleryView::syncFilterChecks() {
    const QSet<UploadPhotoType>& selected = model_->selectedTypes();
    for (QAction* action : filterMenu_->actions()) {
        const auto type = uploadPhotoTypeFromRawValue(action->data().toString());
        if (!type)
            continue;
        // Checking the action would emit toggled and call the filter's handler; blocking it keeps
        // this copy one-way, from model to menu.
        const QSignalBlocker quiet(action);
        action->setChecked(selected.contains(*type));
    }
}

void MacGalleryView::photosChanged() {
    syncFooter();
    // A re-sync, the server answering again: the pictures that failed are asked again as shown.
    thumbnails_->retryFailedWhenAskedAgain();
    // Rows that left the list leave the selection.
    const QList<qint64>& ids = photos_->photoIDs();
    // With nothing selected, the set of listed ids need not be built on each poll.
    if (!selection_.isEmpty()) {
        const QSet<qint64> listed(ids.cbegin(), ids.cend());
        selection_.intersect(listed);
    }
    // The table selects by row while selection_ holds ids. If a selected photo moves from row 2 to
    // row 5, row 5 has to be selected now.
    pushSelectionToTable();
    // If the new rows still leave the last one in view, the next page is requested, so a tall
    // window fills page by page.
    QTimer::singleShot(0, this, &MacGalleryView::loadMoreIfLastVisible);
}

// Ids that are not listed are kept here but select no row; the next change of the photos drops
// them.
void MacGalleryView::setSelection(const QSet<qint64>& ids) {
    selection_ = ids;
    pushSelectionToTable();
}

// Rebuilds the set from the table after a change by the user. Changes made by
// pushSelectionToTable() are ignored, since selection_ is their source.
void MacGalleryView::selectionEdited() {
    if (pushingSelection_)
        return;
    selection_.clear();
    for (const QModelIndex& row : table_->selectionModel()->selectedRows())
        selection_.insert(photos_->photoID(row.row()));
}

void MacGalleryView::pushSelectionToTable() {
    // The selection model signals synchronously, so the flag covers just the call below. Without
    // it selectionEdited() would rebuild selection_ from the rows and lose ids that have none.
    pushingSelection_ = true;
    QItemSelection rows;
    for (const qint64 id : std::as_const(selection_)) {
        const int row = photos_->rowOf(id);
        if (row >= 0)
            rows.select(photos_->index(row, 0), photos_->index(row, GalleryPhotoModel::ColumnCount - 1));
    }
    // All rows go in with one call, and an empty selection clears the table.
    table_->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    pushingSelection_ = false;
}

// Called after scrolling, layout, mode and list changes, often deferred, so it checks afresh that
// there are rows and that the gallery is visible; a hidden one fetches nothing.
void MacGalleryView::loadMoreIfLastVisible() {
    const int rows = photos_->rowCount();
    if (rows == 0 || !isVisible())
        return;
    // Asks the current view alone, as positions in the hidden one say nothing about what the user
    // sees.
    QAbstractItemView* view = isTableMode() ? static_cast<QAbstractItemView*>(table_) : grid_;
    const QRect last = view->visualRect(photos_->index(rows - 1, 0));
    // The model itself ignores the call while loading, restoring or at the end.
    if (last.isValid() && view->viewport()->rect().intersects(last))
        startLoadMore();
}

void MacGalleryView::startLoadMore() {
    // Dropping the handle leaves the load running, as with the forced refresh in the constructor.
    auto loading = loadNextGalleryPage(model_.get());
    Q_UNUSED(loading);
}

// A click inside the selection stands for all of it, a click elsewhere for that photo alone. With
// 3 and 7 selected, clicking 7 gives both, clicking 9 gives just 9, and empty space gives an empty
// set. The selection itself is not changed.
QSet<qint64> MacGalleryView::menuTargets(const QModelIndex& clicked) const {
    if (!clicked.isValid())
        return {};
    const qint64 id = photos_->photoID(clicked.row());
    return selection_.contains(id) ? selection_ : QSet<qint64>{id};
}

// For an empty set, the open action is left out and the copy action disabled. The actions hold
// their own copy of the ids, so a selection that changes while the menu is open does not alter
// what they act on.
QMenu* MacGalleryView::makeTableMenu(const QSet<qint64>& ids, QWidget* parent) const {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("galleryTableMenu"));
    if (!ids.isEmpty()) {
        QAction* open = menu->addAction(localizedText(QStringLiteral("查看照片")));
        open->setObjectName(QStringLiteral("galleryOpenPhoto"));
        connect(open, &QAction::triggered, menu, [ids] { openFirstPhoto(ids); });
    }
    QAction* copy = menu->addAction(localizedText(QStringLiteral("复制照片链接")));
    copy->setObjectName(QStringLiteral("galleryCopyLinks"));
    copy->setEnabled(!ids.isEmpty());
    connect(copy, &QAction::triggered, menu, [ids] { copyLinks(ids); });
    return menu;
}

void MacGalleryView::openFirstPhoto(const QSet<qint64>& ids) {
    if (ids.isEmpty())
        return;
    // A QSet has no order, so the lowest id makes the choice repeatable: 3 from {7, 3, 9}.
    openWindow(scene::kPhoto, *std::min_element(ids.cbegin(), ids.cend()));
}

void MacGalleryView::copyLinks(const QSet<qint64>& ids) {
    // Sorted so that the links come out in ascending order of id instead of the set's arbitrary
    // one.
    QList<qint64> sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    copyPhotoLinks(sorted);
}

// Acts on the photo under the pointer, without regard to selection_; empty space shows no menu.
void MacGalleryView::showGridMenu(const QPoint& position) {
    const QModelIndex index = grid_->indexAt(position);
    if (!index.isValid())
        return;
    auto* menu = new QMenu(this);
    // popup() returns at once and the menu outlives this function, so it deletes itself on
    // closing; its parent covers the case where the view goes first.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addPhotoActions(menu, photos_->photoID(index.row()));
    menu->popup(grid_->viewport()->mapToGlobal(position));
}

// Unlike the grid, the table shows its menu over empty space too, with the copy action disabled.
void MacGalleryView::showTableMenu(const QPoint& position) {
    QMenu* menu = makeTableMenu(menuTargets(table_->indexAt(position)), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(table_->viewport()->mapToGlobal(position));
}

void MacGalleryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Failed pictures get another chance when the gallery is shown again, as they do after
    // scrolling and a change of the photos.
    thumbnails_->retryFailedWhenAskedAgain();
}

void MacGalleryView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::PaletteChange) {
        // Such events can reach the widget before the grid has been created.
        if (!grid_)
            return;
        // The tiles compare only the background colour of the palette, so a new font, style or
        // other colour would go unnoticed if they were kept.
        static_cast<GalleryTileDelegate*>(grid_->itemDelegate())->forgetAll();
        layoutGrid();
    }
}

// Sets the visible texts again after a change of language and for the first time at the end of
// construction; it needs the toolbar, the footer and photos_ to exist.
void MacGalleryView::retranslate() {
    filterButton_->setText(localizedText(QStringLiteral("筛选")));
    // The picker's title is its accessible name: the segments show only their symbols.
    picker_->setAccessibleName(localizedText(QStringLiteral("视图")));
    picker_->setToolTip(localizedText(QStringLiteral("视图")));
    gridButton_->setToolTip(localizedText(QStringLiteral("网格")));
    gridButton_->setAccessibleName(localizedText(QStringLiteral("网格")));
    listButton_->setToolTip(localizedText(QStringLiteral("列表")));
    listButton_->setAccessibleName(localizedText(QStringLiteral("列表")));
    loadMore_->setText(localizedText(QStringLiteral("加载更多")));
    for (QAction* action : filterMenu_->actions()) {
        if (const auto type = uploadPhotoTypeFromRawValue(action->data().toString()))
            action->setText(displayName(*type));
    }
    photos_->retranslate();
    // The count is a localized sentence, so it has to be formatted again as well.
    syncFooter();
}

} // namespace skyvane
