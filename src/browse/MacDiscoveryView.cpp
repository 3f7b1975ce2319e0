/*
 * Loads the discovery page's parts and draws them as one column, and also builds the page of a
 * single hotspot. A load clears the stored results, fetches, stores what arrived and calls
 * render(), which rebuilds the column from the members alone; loadFinished() follows once that is
 * done. In aircraft-only mode there is one request, with a loading indicator, an empty state and
 * the error's own description. Otherwise three requests are gathered, and the parts that arrived
 * are shown even if others failed. The section builders are free functions that take their data as
 * arguments.
 */
#include "browse/MacDiscoveryView.h"

#include "browse/DiscoveryEndpoints.h"
#include "net/Errors.h"
#include "net/Localization.h"
#include "net/MacSession.h"
#include "ui/KeyedView.h"
#include "ui/MacAdaptiveGridLayout.h"
#include "ui/MacContentUnavailableView.h"
#include "ui/MacErrorView.h"
#include "ui/MacNavigationStack.h"
#include "ui/MacPhotoTile.h"
#include "ui/MacRemoteImage.h"
#include "ui/MacViewFactory.h"
#include "ui/MonospacedFont.h"
#include "ui/PageParts.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace skyvane {

namespace {

// Upper limits, not fixed counts. Hotspots and recommendations are cut when a reply is stored, the
// photographer's photos only when drawn, so daily_ keeps that list whole.
constexpr qsizetype kShownHotspots = 2;
constexpr qsizetype kShownRecommendations = 12;
constexpr qsizetype kShownPhotographerPhotos = 3;

// The key is read as UTF-8 because the callers pass Chinese literals. It is translated once, here,
// so a language change needs a new render.
QLabel* discoveryHeading(const char* key, QWidget* parent) {
    return makeStyledLabel(localizedText(QString::fromUtf8(key)), TextStyle::Title2, parent, QFont::DemiBold);
}

// Server text on one line that never widens its row: long lines wrap anywhere.
QLabel* wrappingServerText(const QString& text, TextStyle style, QWidget* parent) {
    auto* label = makeStyledLabel(text, style, parent);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// The mask is computed from the widget's size at this moment and does not follow later resizes, so
// give the widget its final size first.
void clipRounded(QWidget* widget, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(widget->size())), radius, radius);
    widget->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// Tiles keep the order of the list; an empty list gives a host without tiles.
QWidget* photoGrid(const QList<PhotoItem>& photos, QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* grid = new MacAdaptiveGridLayout(220, 420, 20, 20, host);
    for (const PhotoItem& photo : photos)
        grid->addWidget(new MacPhotoTile(photo.id, photo.title, MacDiscoveryView::tileImageURL(photo), host));
    return host;
}

QWidget* hotspotRow(const MacHotspot& hotspot, QWidget* parent) {
    // The lambda holds its own copy of the hotspot, so opening the page does not depend on
    // hotspots_, which the next load clears.
    auto* link = new MacNavigationLink([hotspot] { return new MacHotspotPage(hotspot); }, hotspot.title,
                                       parent, false);
    link->setObjectName(QStringLiteral("hotspotRow"));
    link->setProperty("hotspotID", hotspot.id);
    auto* row = new QHBoxLayout(link);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    // Without photos there is no URL, but the image widget is still created at its fixed size, so
    // the titles of all rows line up.
    const std::optional<QUrl> cover =
        hotspot.photos.isEmpty() ? std::nullopt : MacDiscoveryView::tileImageURL(hotspot.photos.constFirst());
    auto* image = new MacRemoteImage(cover, false, 960, link);
    image->setObjectName(QStringLiteral("hotspotCover"));
    image->setFixedSize(220, 124);
    clipRounded(image, 8);
    row->addWidget(image);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(8);
    auto* title = new MacElidedLabel(hotspot.title, link);
    applyTextStyle(title, TextStyle::Title2);
    title->setObjectName(QStringLiteral("hotspotTitle"));
    texts->addWidget(title);
    // A missing date leaves an empty label instead of removing the line.
    auto* published = makeStyledLabel(hotspot.published_at.value_or(QString()), TextStyle::Caption, link);
    applySecondaryTextColor(published, published->parentWidget()->palette());
    texts->addWidget(published);
    // The texts take all the spare width, which pushes the chevron to the right edge.
    row->addLayout(texts, 1);
    auto* chevron = new QLabel(link);
    showSymbol(chevron, QStringLiteral("chevron.right"), 16);
    row->addWidget(chevron);
    return link;
}

// A heading with the registration above a strip of photos that scrolls sideways. render() calls it
// only when there is at least one photo.
QWidget* dailyAircraftSection(const MacDailyAircraft& aircraft, QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("dailyAircraft"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* header = new QHBoxLayout();
    header->addWidget(discoveryHeading("每日飞机", section));
    auto* registration = makeStyledLabel(aircraft.registrationNumber, TextStyle::Title3, section);
    registration->setObjectName(QStringLiteral("dailyRegistration"));
    // Derived from the label's present font, so the text style has to be applied before this line.
    registration->setFont(monospacedFont(registration->font()));
    applySecondaryTextColor(registration, registration->parentWidget()->palette());
    header->addWidget(registration);
    header->addStretch(1);
    layout->addLayout(header);

    auto* scroll = new QScrollArea(section);
    scroll->setObjectName(QStringLiteral("dailyAircraftRow"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* strip = new QWidget();
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(16);
    int tallest = 0;
    for (const PhotoItem& photo : aircraft.photos) {
        auto* tile = new MacPhotoTile(photo.id, photo.title, MacDiscoveryView::tileImageURL(photo), strip);
        tile->setFixedWidth(320);
        // The strip does not scroll vertically, so each tile gets its full height for a width of
        // 320 up front, or its size hint if its height does not depend on the width.
        const int height = tile->hasHeightForWidth() ? tile->heightForWidth(320) : tile->sizeHint().height();
        tile->setFixedHeight(height);
        tallest = std::max(tallest, height);
        row->addWidget(tile);
    }
    // The strip is stretched to the viewport when the tiles do not fill it; this takes up the rest
    // and keeps them at the left.
    row->addStretch(1);
    scroll->setWidget(strip);
    scroll->setWidgetResizable(true);
    // The 8 is the strip's bottom margin, and room for the scroll bar is kept even while it is not
    // needed. With a tallest tile of 280 and a bar of 15, the height is 280 + 8 + 15 = 303, so
    // nothing is cut off when the bar appears.
    scroll->setFixedHeight(tallest + 8 + scroll->horizontalScrollBar()->sizeHint().height());
    layout->addWidget(scroll);
    return section;
}

QWidget* photographerSection(const MacDailyPhotographer& photographer, QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("dailyPhotographer"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(discoveryHeading("每日摄影师", section));

    // Only the id goes into the link's lambda, so it does not refer to the reply, which the next
    // load discards.
    const qint64 userID = photographer.user.id;
    auto* link =
        new MacNavigationLink([userID] { return MacViewFactory::shared().makePublicProfile(userID); },
                              QStringLiteral("摄影师"), section);
    link->setObjectName(QStringLiteral("photographerLink"));
    auto* row = new QHBoxLayout(link);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* avatar = new MacRemoteImage(photographer.user.avatarImageURL(), false, 960, link);
    avatar->setFixedSize(56, 56);
    // The ellipse has the same 56 by 56 as the fixed size above, which makes the picture a circle;
    // change them together.
    avatar->setMask(QRegion(0, 0, 56, 56, QRegion::Ellipse));
    row->addWidget(avatar);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(5);
    auto* name = new MacElidedLabel(photographer.user.username, link);
    applyTextStyle(name, TextStyle::Headline);
    texts->addWidget(name);
    if (photographer.user.bio && !photographer.user.bio->isEmpty()) {
        auto* bio = wrappingServerText(*photographer.user.bio, TextStyle::Body, link);
        bio->setObjectName(QStringLiteral("photographerBio"));
        // At most two lines; the rest is cut.
        bio->setMaximumHeight(2 * bio->fontMetrics().lineSpacing());
        // With the height capped, top alignment keeps the first two lines in view; centred text
        // would lose its beginning as well.
        bio->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        applySecondaryTextColor(bio, bio->parentWidget()->palette());
        texts->addWidget(bio);
    }
    if (photographer.user.city && !photographer.user.city->isEmpty()) {
        auto* city = wrappingServerText(*photographer.user.city, TextStyle::Caption, link);
        city->setObjectName(QStringLiteral("photographerCity"));
        applySecondaryTextColor(city, city->parentWidget()->palette());
        texts->addWidget(city);
    }
    row->addLayout(texts, 1);
    layout->addWidget(link);
    // mid() copes with shorter lists: two photos give two tiles, none gives an empty grid.
    layout->addWidget(photoGrid(photographer.photos.mid(0, kShownPhotographerPhotos), section));
    return section;
}

} // namespace

MacDiscoveryView::MacDiscoveryView(bool aircraftOnly, QWidget* parent)
    : QWidget(parent), aircraftOnly_(aircraftOnly) {
    setObjectName(QStringLiteral("discovery"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(24);
    load_ = new KeyedLoad(this, [this](KeyedLoad::Run run) { return load(std::move(run)); });
    // Draws the state before any reply: the loading indicator in aircraft-only mode, otherwise an
    // empty column.
    render();
}

void MacDiscoveryView::reload() {
    load_->reload();
}

// Prefers the thumbnail and falls back to the medium size. It never turns to the full picture, so
// the result can be empty.
std::optional<QUrl> MacDiscoveryView::tileImageURL(const PhotoItem& photo) {
    if (auto thumbnail = photo.variantURL(photo.thumbnailURL))
        return thumbnail;
    return photo.variantURL(photo.mediumURL);
}

// Everything render() draws from goes at once, so results of an earlier load never stand beside
// those of a new one.
void MacDiscoveryView::clear() {
    daily_.reset();
    hotspots_.clear();
    recommendations_.clear();
    error_.reset();
}

// Every co_await may resume after the page is gone or a newer run has started, so run.isCurrent()
// must be asked before members are touched again. A run that is no longer current returns without
// drawing or emitting loadFinished().
QCoro::Task<void> MacDiscoveryView::load(KeyedLoad::Run run) {
    clear();
    render();
    if (aircraftOnly_) {
        try {
            auto fetching = fetchDailyDiscovery(run.token());
            MacDailyDiscovery reply = co_await std::move(fetching);
            if (!run.isCurrent())
                co_return;
            if (reply.success)
                daily_ = std::move(reply);
            else
                error_ = localizedText(QStringLiteral("加载失败"));
        } catch (...) {
            if (!run.isCurrent())
                co_return;
            // The exception is available through current_exception() only inside the handler, so
            // it is described here and not after the block.
            error_ = describeError(std::current_exception());
        }
        render();
        Q_EMIT loadFinished();
        co_return;
    }

    // These two do not depend on the preference, so they are created before it is awaited. The
    // recommendations need its answer and come after it.
    auto dailyRequest = fetchDailyDiscovery(run.token());
    auto hotspotRequest = fetchHotspots(run.token());
    auto preference = loadRecommendationPreference();
    const bool personalized = co_await std::move(preference);
    if (!run.isCurrent())
        co_return;
    auto recommendationRequest = fetchRecommendations(personalized, run.memberID(), run.token());

    std::optional<MacDailyDiscovery> daily;
    std::optional<MacHotspots> hotspots;
    std::optional<MacRecommendations> recommendations;
    // Each reply has its own try block, so one failure does not cost the others; it shows only as
    // an optional left empty. Nothing here touches a member, so a single isCurrent() check after
    // the three waits is enough.
    try {
        daily = co_await std::move(dailyRequest);
    } catch (...) {
    }
    try {
        hotspots = co_await std::move(hotspotRequest);
    } catch (...) {
    }
    try {
        recommendations = co_await std::move(recommendationRequest);
    } catch (...) {
    }
    if (!run.isCurrent())
        co_return;
    // Moving the value out leaves the optional engaged, so the check for missing replies further
    // down still counts this one as arrived.
    if (daily && daily->success)
        daily_ = std::move(*daily);
    // Missing data counts as an empty list. Of five hotspots the first two are kept; a single one
    // is kept as it is.
    if (hotspots && hotspots->success)
        hotspots_ = hotspots->data.value_or(QList<MacHotspot>{}).mid(0, kShownHotspots);
    if (recommendations && recommendations->success)
        recommendations_ = recommendations->data.value_or(QList<PhotoItem>{}).mid(0, kShownRecommendations);
    // A reply with "success" false hides its part; only a missing reply is a failure.
    if (!daily || !hotspots || !recommendations)
        error_ = localizedText(QStringLiteral("部分内容加载失败，请重试"));
    render();
    // Comes after render(), so a listener finds the finished column.
    Q_EMIT loadFinished();
}

// Appends the parts in their order on the page: hotspots, recommendations, daily aircraft,
// photographer, then a state view or error. It only reads the members, so it can run at any time,
// also during a load.
void MacDiscoveryView::render() {
    // Everything below appends, so without this a second render would show the page twice.
    discardLayoutItems(column_);
    if (!aircraftOnly_) {
        for (const MacHotspot& hotspot : hotspots_)
            column_->addWidget(hotspotRow(hotspot, this));
        if (!recommendations_.isEmpty()) {
            auto* section = new QWidget(this);
            section->setObjectName(QStringLiteral("recommendations"));
            auto* layout = new QVBoxLayout(section);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(12);
            layout->addWidget(discoveryHeading("猜你喜欢", section));
            layout->addWidget(photoGrid(recommendations_, section));
            column_->addWidget(section);
        }
    }
    // A daily reply may lack the aircraft or carry no photos for it; the section is then left out.
    // Aircraft-only mode puts the empty state further down in its place.
    if (daily_ && daily_->aircraft && !daily_->aircraft->photos.isEmpty())
        column_->addWidget(dailyAircraftSection(*daily_->aircraft, this));
    if (!aircraftOnly_ && daily_ && daily_->photographer)
        column_->addWidget(photographerSection(*daily_->photographer, this));
    // Neither a reply nor an error means that the load is still running. The full page shows no
    // indicator and simply stays without its sections.
    if (aircraftOnly_ && !daily_ && !error_) {
        column_->addWidget(makeLoadingIndicator(QStringLiteral("discoveryLoading")));
    }
    if (aircraftOnly_ && daily_ && (!daily_->aircraft || daily_->aircraft->photos.isEmpty())) {
        auto* empty =
            new MacContentUnavailableView(QStringLiteral("暂无每日飞机"), QStringLiteral("airplane"), this);
        empty->setObjectName(QStringLiteral("dailyAircraftEmpty"));
        column_->addWidget(empty);
    }
    // Comes last, so after a partial failure the retry stands below the parts that did arrive.
    if (error_) {
        // Use no captures after reload(): the render it leads to discards this error view, and the
        // action belongs to that view.
        auto* errorView = new MacErrorView(*error_, [this]() -> QCoro::Task<void> {
            reload();
            co_return;
        });
        errorView->setObjectName(QStringLiteral("discoveryError"));
        column_->addWidget(errorView);
    }
    // Spare height stays below the content; only the empty state is centred in it.
    if (!column_->itemAt(0) || !qobject_cast<MacContentUnavailableView*>(column_->itemAt(0)->widget()))
        column_->addStretch(1);
}

// Headings are translated when they are built, so the column is built anew from the stored
// results, without a fetch.
void MacDiscoveryView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        render();
}

// The page owns its copy of the hotspot and is built once, here; it has no load and no render of
// its own. The column is put together first and handed to the scroll area complete.
MacHotspotPage::MacHotspotPage(MacHotspot hotspot, QWidget* parent)
    : QWidget(parent), hotspot_(std::move(hotspot)) {
    setObjectName(QStringLiteral("hotspotPage"));
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(24);
    auto* title = wrappingServerText(hotspot_.title, TextStyle::LargeTitle, column);
    title->setObjectName(QStringLiteral("hotspotPageTitle"));
    // Starts from the font the label already has, so the large title size stays and only the
    // weight changes.
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    layout->addWidget(title);
    auto* published = wrappingServerText(hotspot_.published_at.value_or(QString()), TextStyle::Body, column);
    applySecondaryTextColor(published, palette());
    layout->addWidget(published);
    auto* body = wrappingServerText(hotspot_.body, TextStyle::Body, column);
    body->setObjectName(QStringLiteral("hotspotBody"));
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(body);
    // These tiles take the photo's imageURL(), unlike the grids and strips above, which go through
    // tileImageURL() and its smaller variants.
    for (const PhotoItem& photo : hotspot_.photos)
        layout->addWidget(new MacPhotoTile(photo.id, photo.title, photo.imageURL(), column));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(makeCentredScrollArea(column, 1100));
}

} // namespace skyvane
