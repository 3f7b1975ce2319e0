/*
 * Draws a pannable, zoomable Mercator map of airports without background imagery: grid, markers,
 * north arrow and scale bar. The camera is centre_, in world units from 0 to 1 per axis, and
 * scale_, the pixels one world is wide; fitNow(), zoomAt() and panBy() change it and finish in
 * clampCamera(). They emit nothing themselves: the input handlers report cameraChanged, a drag on
 * release and the wheel after it settles. Airports are projected once in setAirports(), while
 * icons, label widths and static texts are cached and must be renewed when palette, font or
 * language change.
 */
#include "browse/MapCanvas.h"

#include "net/Clock.h"
#include "net/Errors.h"
#include "net/Localization.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QToolButton>
#include <QWheelEvent>

#include <array>
#include <cmath>

namespace skyvane {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEarthCircumferenceMetres = 40075016.686;
// One world is then about 537 million pixels wide, or some 7.5 cm per pixel at the equator.
constexpr double kMaximumScale = 256.0 * (1 << 21); // about street level
// Lower bound of the scale; zoomAt() and clampCamera() raise it to the canvas height when that is
// larger.
constexpr double kMinimumWorldPixels = 256.0;
constexpr int kIconSize = 18;
// Wider than half an icon (9 pixels), so a near miss still selects.
constexpr double kHitRadius = 14.0;
constexpr double kMarkerMargin = 120.0; // a marker this far outside still draws its label in view
constexpr int kEdgeInset = 12;
constexpr double kParallelLabelSpace = 44;
constexpr QSize kNorthArrowSize(40, 58);
constexpr int kButtonSize = 30;
constexpr double kGridMinimumSpacing = 64.0;
// Must stay ascending: gridStep() takes the first step that is wide enough. As divisors of 360,
// they also make the meridians coincide from one copy of the world to the next.
constexpr std::array<double, 5> kGridSteps{1, 2, 5, 10, 30};

double mapCanvasClamp(double value, double low, double high) {
    return value < low ? low : (value > high ? high : value);
}

// Longitude within −180…180 (180 itself reads as −180, the same meridian).
double normalisedLongitude(double longitude) {
    // fmod keeps the sign of its first argument, hence the correction below: 190 becomes 10 and
    // then −170, while −190 becomes −10, then 350, then 170.
    double wrapped = std::fmod(longitude + 180.0, 360.0);
    if (wrapped < 0)
        wrapped += 360.0;
    return wrapped - 180.0;
}

QString degreeLabel(double degrees, QChar positive, QChar negative) {
    // Rounding removes the error that builds up as the grid loops add steps, so a value a hair off
    // zero still reads 0°. Zero and 180 carry no letter; −30 with E and W gives 30°W.
    const double rounded = std::round(degrees * 1000.0) / 1000.0;
    if (rounded == 0 || std::fabs(rounded) == 180.0)
        return QString::number(std::fabs(rounded)) + u'°';
    return QString::number(std::fabs(rounded)) + u'°' + (rounded > 0 ? positive : negative);
}

// The grid step in degrees that leaves lines at least kGridMinimumSpacing pixels apart.
double gridStep(double pixelsPerDegree) {
    // At 10 pixels per degree the steps 1, 2 and 5 give 10, 20 and 50 pixels, so 10° with 100 is
    // chosen. If even 30° is too narrow, 30 is used all the same.
    for (double step : kGridSteps) {
        if (step * pixelsPerDegree >= kGridMinimumSpacing)
            return step;
    }
    return kGridSteps.back();
}

// A plain airplane seen from above, nose up, in a 24 × 24 box: the marker when no icon is set.
QPainterPath airplaneGlyph() {
    QPainterPath path;
    path.addRoundedRect(QRectF(10.8, 1.5, 2.4, 21), 1.2, 1.2);
    QPolygonF wings;
    wings << QPointF(1.5, 13.5) << QPointF(12, 8) << QPointF(22.5, 13.5) << QPointF(22.5, 15.5)
          << QPointF(12, 12.5) << QPointF(1.5, 15.5);
    path.addPolygon(wings);
    QPolygonF tail;
    tail << QPointF(7.5, 21.5) << QPointF(12, 18.5) << QPointF(16.5, 21.5) << QPointF(16.5, 22.8)
         << QPointF(7.5, 22.8);
    path.addPolygon(tail);
    // Under the default odd-even rule the places where wings and tail cross the fuselage would
    // become holes.
    path.setFillRule(Qt::WindingFill);
    return path;
}

} // namespace

MapCanvas::MapCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mapCanvas"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    // Tells Qt not to clear the background first, so paintMap() has to cover the whole widget; its
    // opening fillRect() does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 160);

    // steps counts doublings: 1 doubles the scale, −1 halves it. The buttons take no focus, so the
    // arrow keys keep reaching the canvas after a click.
    const auto makeButton = [this](const QString& text, const char* name, double steps) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(text);
        button->setFixedSize(kButtonSize, kButtonSize);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, steps] { zoomBy(steps); });
        return button;
    };
    zoomInButton_ = makeButton(QStringLiteral("+"), "mapZoomIn", 1);
    zoomOutButton_ = makeButton(QStringLiteral("−"), "mapZoomOut", -1);
    placedLabels_.reserve(256);
    renderIcons();
    retranslate();
}

void MapCanvas::retranslate() {
    zoomInButton_->setToolTip(localizedText(QStringLiteral("放大")));
    zoomOutButton_->setToolTip(localizedText(QStringLiteral("缩小")));
}

MapCanvas::~MapCanvas() = default;

// Web Mercator: x runs from 0 at −180° to 1 at 180°, y from the north down with 0.5 at the
// equator; latitude 60 gives y of about 0.29. Latitude is clamped because the logarithm is
// infinite at the poles. Longitude is not, so a value past 180 lands in the neighbouring copy of
// the world.
QPointF MapCanvas::project(double latitude, double longitude) {
    const double lat = mapCanvasClamp(latitude, -kMaximumLatitude, kMaximumLatitude) * kPi / 180.0;
    const double s = std::sin(lat);
    return {(longitude + 180.0) / 360.0, 0.5 - std::log((1.0 + s) / (1.0 - s)) / (4.0 * kPi)};
}

// Inverse of project(). For x outside 0 to 1 the longitude leaves −180 to 180, and callers that
// show it normalise it.
void MapCanvas::unproject(QPointF world, double& latitude, double& longitude) {
    longitude = world.x() * 360.0 - 180.0;
    latitude = std::atan(std::sinh(kPi * (1.0 - 2.0 * world.y()))) * 180.0 / kPi;
}

void MapCanvas::fitRegion(const CoordinateRegion& region) {
    // A hidden canvas has no final size yet: the fit waits for the first resize.
    if (!isVisible() || width() <= 0 || height() <= 0) {
        // A further call before that resize replaces the waiting region.
        pendingFit_ = region;
        return;
    }
    fitNow(region);
}

void MapCanvas::fitNow(const CoordinateRegion& region) {
    pendingFit_.reset();
    centre_ = project(region.latitude, region.longitude);
    const double top = project(region.latitude + region.latitudeDelta * 0.5, region.longitude).y();
    const double bottom = project(region.latitude - region.latitudeDelta * 0.5, region.longitude).y();
    // Mercator stretches the pole side: the taller half decides so the whole region shows.
    const double halfHeight = std::max(centre_.y() - top, bottom - centre_.y());
    const double worldWidth = std::fabs(region.longitudeDelta) / 360.0;
    // Starts at the closest zoom and lets width and height lower it; a zero extent sets no limit
    // and avoids a division by zero. For a 900 × 600 canvas, 36° of longitude allow 9000 and a
    // half height of 0.04 allows 7500, so 7500 wins and the width shows about 43°.
    double fit = kMaximumScale;
    if (worldWidth > 0)
        fit = std::min(fit, width() / worldWidth);
    if (halfHeight > 0)
        fit = std::min(fit, height() / (2.0 * halfHeight));
    scale_ = fit;
    // May still raise the scale to its minimum or move the centre off the world's top or bottom
    // edge.
    clampCamera();
    update();
}

CoordinateRegion MapCanvas::visibleRegion() const {
    CoordinateRegion region;
    double lng = 0;
    unproject(centre_, region.latitude, lng);
    region.longitude = normalisedLongitude(lng);
    // Exceeds 360 when the canvas is wider than one world.
    region.longitudeDelta = width() / scale_ * 360.0;
    const double half = height() / 2.0 / scale_;
    double topLat = 0;
    double bottomLat = 0;
    double ignored = 0;
    unproject(QPointF(0, std::max(0.0, centre_.y() - half)), topLat, ignored);
    unproject(QPointF(0, std::min(1.0, centre_.y() + half)), bottomLat, ignored);
    // The edges were held within the world above. Away from the equator the reported latitude,
    // that of the screen's centre, is not midway between them, because Mercator stretches towards
    // the poles.
    region.latitudeDelta = topLat - bottomLat;
    return region;
}

void MapCanvas::setAirports(const QList<AirportMapItem>& airports) {
    airports_ = airports;
    markers_.clear();
    markers_.reserve(size_t(airports.size()));
    for (const AirportMapItem& airport : airports) {
        // Such an airport stays in airports_ but gets no marker, so it can be neither painted nor
        // clicked.
        if (!airport.hasMapPosition())
            continue;
        markers_.push_back(
            {airport.id, project(*airport.latitude, *airport.longitude), airport.displayName(), 0});
    }
    // The markers were created with a label width of 0; this measures them before the next paint.
    // The selection is kept even if its airport is not in the new list.
    rebuildLabels();
    update();
}

std::optional<QPointF> MapCanvas::markerPosition(qint64 airportID) const {
    for (const Marker& marker : markers_) {
        if (marker.id != airportID)
            continue;
        // With a scale of 1000, a base x of −250 is shifted by one world to 750. An airport
        // outside the view, or an unknown id, yields nullopt.
        const QPointF base = worldToScreen(marker.world);
        double x = base.x() - std::floor(base.x() / scale_) * scale_; // first copy right of 0
        if (x <= width() && base.y() >= 0 && base.y() <= height())
            return QPointF(x, base.y());
    }
    return std::nullopt;
}

void MapCanvas::setSelected(std::optional<qint64> airportID) {
    // Ends the round trip with a listener that answers selectedChanged by setting the same id
    // again.
    if (selected_ == airportID)
        return;
    selected_ = airportID;
    update();
    Q_EMIT selectedChanged(selected_);
}

void MapCanvas::setMarkerIcon(const QIcon& icon) {
    // The icon supplies just the shape; renderIcons() replaces its colours with those of the
    // palette.
    markerIcon_ = icon;
    renderIcons();
    update();
}

void MapCanvas::setLabelsVisible(bool visible) {
    labelsVisible_ = visible;
    update();
}

void MapCanvas::zoomBy(double steps) {
    zoomAt(QPointF(width() / 2.0, height() / 2.0), std::pow(2.0, steps));
    Q_EMIT cameraChanged();
}

QPointF MapCanvas::worldToScreen(QPointF world) const {
    // Gives the position in one copy of the world; callers add multiples of scale_ to reach the
    // others.
    return (world - centre_) * scale_ + QPointF(width() / 2.0, height() / 2.0);
}

QPointF MapCanvas::screenToWorld(QPointF screen) const {
    return (screen - QPointF(width() / 2.0, height() / 2.0)) / scale_ + centre_;
}

void MapCanvas::zoomAt(QPointF anchor, double factor) {
    // Must be read before scale_ changes. Example along x: on a canvas 800 wide, centre 0.5 and
    // scale 1000, an anchor at 600 lies over 0.7; doubling the scale gives centre 0.7 − 200 / 2000
    // = 0.6, and 0.7 is at 600 again.
    const QPointF before = screenToWorld(anchor);
    const double minimum = std::max(kMinimumWorldPixels, double(height()));
    // Clamped before the centre is worked out, so at a zoom limit the scale and with it the centre
    // stay put instead of creeping towards the anchor.
    scale_ = mapCanvasClamp(scale_ * factor, minimum, kMaximumScale);
    // Keep the anchor's world point under the anchor.
    centre_ = before - (anchor - QPointF(width() / 2.0, height() / 2.0)) / scale_;
    clampCamera();
    update();
}

void MapCanvas::panBy(QPointF screenDelta) {
    // Subtracted because the map follows the pointer: dragging right moves the centre west.
    centre_ -= screenDelta / scale_;
    clampCamera();
    update();
}

void MapCanvas::clampCamera() {
    // A world at least as tall as the canvas leaves no empty band above or below it.
    const double minimum = std::max(kMinimumWorldPixels, double(height()));
    scale_ = mapCanvasClamp(scale_, minimum, kMaximumScale);
    // x repeats: keep it in one world so it never loses precision.
    centre_.setX(centre_.x() - std::floor(centre_.x()));
    // Half the view's height in world units: 600 pixels at scale 2400 give 0.125, so the centre
    // may lie between 0.125 and 0.875. At the smallest scale the whole height is in view and 0.5
    // is the one position left.
    const double half = height() / 2.0 / scale_;
    centre_.setY(half >= 0.5 ? 0.5 : mapCanvasClamp(centre_.y(), half, 1.0 - half));
}

std::optional<qint64> MapCanvas::markerAt(QPointF screen) const {
    std::optional<qint64> best;
    double bestDistance = kHitRadius * kHitRadius;
    for (const Marker& marker : markers_) {
        const QPointF base = worldToScreen(marker.world);
        // The copy of the marker nearest to the click.
        const double dx0 = screen.x() - base.x();
        const double dx = dx0 - std::round(dx0 / scale_) * scale_;
        const double dy = screen.y() - base.y();
        const double distance = dx * dx + dy * dy;
        // Distances stay squared, which saves the root. On a tie the later marker wins, the one
        // painted on top; the selected marker within reach also displaces a nearer one found
        // before it.
        if (distance <= bestDistance || (distance <= kHitRadius * kHitRadius && marker.id == selected_)) {
            bestDistance = distance;
            best = marker.id;
        }
    }
    return best;
}

// Measures with the font at 0.9 of its size, the factor paintMarkers() draws with; the two have to
// change together, or label boxes no longer fit their text.
void MapCanvas::rebuildLabels() {
    QFont labelFont = font();
    labelFont.setPointSizeF(labelFont.pointSizeF() * 0.9);
    const QFontMetricsF metrics(labelFont);
    for (Marker& marker : markers_)
        marker.labelWidth = metrics.horizontalAdvance(marker.label);
}

void MapCanvas::renderIcons() {
    const double ratio = devicePixelRatioF();
    // The pixmap is made in device pixels: 18 at ratio 2 gives 36.
    const int pixels = int(std::ceil(kIconSize * ratio));
    const QColor accent = palette().color(QPalette::Highlight);
    const auto render = [&](const QColor& colour) {
        QPixmap pixmap(pixels, pixels);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        if (markerIcon_.isNull()) {
            painter.scale(pixels / 24.0, pixels / 24.0);
            painter.fillPath(airplaneGlyph(), colour);
        } else {
            markerIcon_.paint(&painter, QRect(0, 0, pixels, pixels));
            // The symbol's shape in the marker's colour.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(QRect(0, 0, pixels, pixels), colour);
        }
        painter.end();
        // Set after painting, since the drawing above works in raw pixels; set earlier, it would
        // scale them a second time.
        pixmap.setDevicePixelRatio(ratio);
        return pixmap;
    };
    iconPixmap_ = render(accent);
    selectedIconPixmap_ = render(palette().color(QPalette::HighlightedText));
    renderNorthArrow();
}

void MapCanvas::scheduleWheelReport() {
    // Renewing the token cancels the wait of the previous wheel step, so a burst of steps ends in
    // one cameraChanged.
    wheelPending_ = true;
    CancellationToken token = wheelSettle_.renew();
    // Canvas and token are passed as parameters, which the coroutine copies into its own frame.
    // Captures would live in the lambda object, which is gone when this function returns while the
    // coroutine still waits.
    auto settle = [](MapCanvas* self, CancellationToken token) -> QCoro::Task<void> {
        try {
            auto waiting = Clock::shared().wait(kWheelSettleMs, token);
            co_await std::move(waiting);
        } catch (const CancelledError&) {
            co_return; // a newer step, a drag or the canvas going away took over
        }
        // Reached just when the wait was not cancelled; the cancelled path above leaves without
        // touching self, which may no longer exist. A drag in progress reports on its release.
        self->wheelPending_ = false;
        if (self->dragging_)
            co_return;
        Q_EMIT self->cameraChanged();
    };
    auto waiting = settle(this, token);
    Q_UNUSED(waiting);
}

// Painting.

void MapCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintMap(painter);
}

void MapCanvas::paintMap(QPainter& painter) {
    painter.fillRect(rect(), palette().color(QPalette::Base));
    paintGraticule(painter);
    paintMarkers(painter);
    // Arrow and scale bar share the bottom leading corner, mirrored for right-to-left layouts;
    // placeButtons() uses the opposite one.
    const double leading = layoutDirection() == Qt::RightToLeft ? width() - kEdgeInset - 120 : kEdgeInset;
    painter.drawPixmap(QPointF(leading - 2, height() - kEdgeInset - 82), northArrow_);
    paintScaleBar(painter, QPointF(leading, height() - kEdgeInset - 16));
}

void MapCanvas::paintGraticule(QPainter& painter) {
    const double w = width();
    const double h = height();
    // The lines are opaque, mixed from the base and text colours: Qt's raster engine fills an
    // opaque rectangle in one pass but blends a translucent one span by span.
    const QColor base = palette().color(QPalette::Base);
    const QColor ink = palette().color(QPalette::Text);
    // Moves 13 % of the way from base to text: 255 towards 0 gives 222.
    const auto mix = [&](int from, int to) { return int(std::lround(from + (to - from) * 0.13)); };
    const QColor line(mix(base.red(), ink.red()), mix(base.green(), ink.green()),
                      mix(base.blue(), ink.blue()));
    QColor text = palette().color(QPalette::Text);
    text.setAlphaF(0.55f);
    QFont labelFont = font();
    labelFont.setPointSizeF(labelFont.pointSizeF() * 0.8);
    painter.setFont(labelFont);
    const QFontMetricsF metrics(labelFont);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Meridians, repeating with the world; labelled along the top edge.
    const double pixelsPerDegreeX = scale_ / 360.0;
    const double stepX = gridStep(pixelsPerDegreeX);
    // May lie beyond −180, as the view can reach into the next copy; the labels are normalised
    // further down.
    const double leftLongitude = screenToWorld(QPointF(0, 0)).x() * 360.0 - 180.0;
    const double rightLongitude = leftLongitude + w / pixelsPerDegreeX;
    // Begins at the first multiple of the step inside the view, so lines stay on round degrees
    // while panning: a left edge at −193 with step 10 starts at −190, labelled 170°E.
    for (double lng = std::ceil(leftLongitude / stepX) * stepX; lng <= rightLongitude; lng += stepX) {
        const double x = (lng - leftLongitude) * pixelsPerDegreeX;
        painter.fillRect(QRect(int(std::lround(x)), 0, 1, int(h)), line);
        // The leading corner belongs to the parallels' labels.
        const bool clear = rtl ? x < w - kParallelLabelSpace : x > kParallelLabelSpace;
        if (!clear)
            continue;
        painter.setPen(text);
        painter.drawStaticText(QPointF(x + 3, 3),
                               staticLabel(degreeLabel(normalisedLongitude(lng), u'E', u'W')));
    }

    // Parallels within the projection's limit; labelled along the leading edge.
    double centreLatitude = 0;
    double ignored = 0;
    unproject(centre_, centreLatitude, ignored);
    // Mercator stretches a degree of latitude by 1 / cos(latitude), so at 60° it is twice as tall
    // as at the equator. The centre's value sets one step for the whole view.
    const double pixelsPerDegreeY = scale_ / 360.0 / std::cos(centreLatitude * kPi / 180.0);
    const double stepY = gridStep(pixelsPerDegreeY);
    double topLatitude = 0;
    double bottomLatitude = 0;
    unproject(QPointF(0, std::max(0.0, screenToWorld(QPointF(0, 0)).y())), topLatitude, ignored);
    unproject(QPointF(0, std::min(1.0, screenToWorld(QPointF(0, h)).y())), bottomLatitude, ignored);
    for (double lat = std::ceil(bottomLatitude / stepY) * stepY; lat <= topLatitude; lat += stepY) {
        // y does not depend on longitude, so 0 serves as well as another value.
        const double y = worldToScreen(project(lat, 0)).y();
        painter.fillRect(QRect(0, int(std::lround(y)), int(w), 1), line);
        painter.setPen(text);
        const QString label = degreeLabel(lat, u'N', u'S');
        const double x = rtl ? w - 4 - metrics.horizontalAdvance(label) : 4;
        // Static text is placed by its top edge; taking off the ascent puts the baseline 3 pixels
        // above the line.
        painter.drawStaticText(QPointF(x, y - 3 - metrics.ascent()), staticLabel(label));
    }
}

// Labels are placed greedily in list order: one that would overlap an earlier label is left out
// while its icon stays. The selected marker reserves its place first and is painted last, above
// the others.
void MapCanvas::paintMarkers(QPainter& painter) {
    const double w = width();
    const double h = height();
    const double half = kIconSize / 2.0;
    const double margin = labelsVisible_ ? kMarkerMargin : half;
    QFont labelFont = font();
    labelFont.setPointSizeF(labelFont.pointSizeF() * 0.9);
    const QFontMetricsF metrics(labelFont);
    const double labelHeight = metrics.height() + 2;
    const QColor halo = [&] {
        QColor c = palette().color(QPalette::Base);
        c.setAlphaF(0.78f);
        return c;
    }();
    const QColor textColour = palette().color(QPalette::Text);
    // The constant part of worldToScreen(), taken out of the loop so that a marker costs one
    // multiplication and one addition per axis.
    const QPointF offset(w / 2.0 - centre_.x() * scale_, h / 2.0 - centre_.y() * scale_);

    const auto labelRect = [&](const Marker& marker, double x, double y) {
        return QRectF(x - marker.labelWidth / 2.0 - 4, y + half + 1, marker.labelWidth + 8, labelHeight);
    };
    const auto drawLabel = [&](const Marker& marker, const QRectF& box, bool bold) {
        QFont f = labelFont;
        f.setBold(bold);
        painter.setFont(f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(halo);
        painter.drawRoundedRect(box, 4, 4);
        painter.setPen(textColour);
        painter.drawText(box, Qt::AlignCenter, marker.label);
    };
    // Calls `draw` for each copy of the marker that falls in view (the world repeats sideways).
    const auto forEachCopy = [&](const Marker& marker, auto&& draw) {
        const double y = marker.world.y() * scale_ + offset.y();
        if (y < -margin || y > h + margin)
            return;
        double x = marker.world.x() * scale_ + offset.x();
        // Shifts x by whole worlds to the first copy at or right of −margin, in either direction.
        // With scale 1000 and margin 120, 1300 becomes 300 and −500 becomes 500; the loop then
        // steps right copy by copy.
        x += std::ceil((-margin - x) / scale_) * scale_;
        for (; x <= w + margin; x += scale_)
            draw(x, y);
    };

    placedLabels_.clear();
    const Marker* selected = nullptr;
    if (selected_) {
        for (const Marker& marker : markers_) {
            if (marker.id == *selected_) {
                selected = &marker;
                break;
            }
        }
    }
    // The selected marker's label always shows: it claims its place first.
    if (selected && labelsVisible_)
        forEachCopy(*selected, [&](double x, double y) { placedLabels_.append(labelRect(*selected, x, y)); });

    if (labelsVisible_)
        painter.setRenderHint(QPainter::Antialiasing);
    for (const Marker& marker : markers_) {
        // Compared by address, so a second marker with the same id is still painted as an ordinary
        // one.
        if (&marker == selected)
            continue;
        forEachCopy(marker, [&](double x, double y) {
            // With labels on, the margin lets in markers far outside the view for their text;
            // their icons are skipped here.
            if (x >= -half && x <= w + half && y >= -half && y <= h + half)
                painter.drawPixmap(QPointF(x - half, y - half), iconPixmap_);
            if (!labelsVisible_)
                return;
            const QRectF box = labelRect(marker, x, y);
            if (!box.intersects(QRectF(0, 0, w, h)))
                return;
            for (const QRectF& placed : placedLabels_) {
                if (placed.intersects(box))
                    return;
            }
            placedLabels_.append(box);
            drawLabel(marker, box, false);
        });
    }
    // The disc is 5 pixels larger than the icon on each side, and the label moves down by the same
    // 5 to clear it.
    if (selected) {
        painter.setRenderHint(QPainter::Antialiasing);
        forEachCopy(*selected, [&](double x, double y) {
            painter.setPen(QPen(palette().color(QPalette::Base), 2));
            painter.setBrush(palette().color(QPalette::Highlight));
            painter.drawEllipse(QPointF(x, y), half + 5, half + 5);
            painter.drawPixmap(QPointF(x - half, y - half), selectedIconPixmap_);
            if (labelsVisible_)
                drawLabel(*selected, labelRect(*selected, x, y).translated(0, 5), true);
        });
    }
}

// The north arrow never turns, so it is drawn once per palette and font into a pixmap.
void MapCanvas::renderNorthArrow() {
    const double ratio = devicePixelRatioF();
    QPixmap pixmap(QSize(kNorthArrowSize.width() * ratio, kNorthArrowSize.height() * ratio));
    // Set before painting, unlike in renderIcons(), so the coordinates below are logical pixels of
    // the 40 × 58 box.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(20, 38);
    QColor disc = palette().color(QPalette::Window);
    disc.setAlphaF(0.85f);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(disc);
    painter.drawEllipse(centre, 18, 18);
    QPolygonF north;
    north << centre + QPointF(0, -13) << centre + QPointF(6, 2) << centre + QPointF(-6, 2);
    QPolygonF south;
    south << centre + QPointF(0, 13) << centre + QPointF(6, 2) << centre + QPointF(-6, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd0, 0x3b, 0x2f));
    painter.drawPolygon(north);
    painter.setBrush(palette().color(QPalette::Mid));
    painter.drawPolygon(south);
    QFont f = font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 0.8);
    painter.setFont(f);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRectF(centre.x() - 10, 0, 20, 16), Qt::AlignCenter, QStringLiteral("N"));
    painter.end();
    northArrow_ = pixmap;
}

// The reference is meant for immediate use: the next call may clear the cache or move its entries.
// Callers draw with it at once.
const QStaticText& MapCanvas::staticLabel(const QString& text) {
    auto it = staticLabels_.find(text);
    if (it == staticLabels_.end()) {
        // Labels repeat as the map moves; the cache only has to stay bounded.
        if (staticLabels_.size() > 512)
            staticLabels_.clear();
        QStaticText label(text);
        label.setTextFormat(Qt::PlainText);
        label.setPerformanceHint(QStaticText::AggressiveCaching);
        it = staticLabels_.insert(text, label);
    }
    return *it;
}

void MapCanvas::paintScaleBar(QPainter& painter, QPointF origin) {
    double latitude = 0;
    double ignored = 0;
    unproject(centre_, latitude, ignored);
    // Metres per pixel shrink with the cosine of the latitude, so the bar is true for the middle
    // of the view.
    const double metresPerPixel = std::cos(latitude * kPi / 180.0) * kEarthCircumferenceMetres / scale_;
    const double longest = 110.0 * metresPerPixel;
    // Picks the largest 1, 2 or 5 times a power of ten that fits in 110 pixels. For 7300 m the
    // power is 1000 and 5 fits, giving 5 km and a bar of about 75 pixels. Factor 1 fits by
    // construction, so the loop finds a value.
    double nice = std::pow(10.0, std::floor(std::log10(longest)));
    for (double factor : {5.0, 2.0, 1.0}) {
        if (nice * factor <= longest) {
            nice *= factor;
            break;
        }
    }
    const double length = nice / metresPerPixel;
    const QString label = nice >= 1000 ? QString::number(nice / 1000.0) + QStringLiteral(" km")
                                       : QString::number(nice) + QStringLiteral(" m");

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.8);
    painter.setFont(f);
    const QFontMetricsF metrics(f);
    QColor back = palette().color(QPalette::Window);
    back.setAlphaF(0.8f);
    const QRectF box(origin.x() - 4, origin.y() - metrics.height() - 2,
                     std::max(length, metrics.horizontalAdvance(label)) + 8, metrics.height() + 12);
    painter.fillRect(box.toAlignedRect(), back);
    const QColor ink = palette().color(QPalette::Text);
    const double y = std::round(origin.y() + 5);
    const double x = std::round(origin.x());
    painter.fillRect(QRectF(x, y, std::round(length), 2), ink);
    painter.fillRect(QRectF(x, y - 4, 2, 4), ink);
    painter.fillRect(QRectF(x + std::round(length) - 2, y - 4, 2, 4), ink);
    painter.setPen(ink);
    painter.drawStaticText(QPointF(origin.x(), origin.y() - 2 - metrics.ascent()), staticLabel(label));
    painter.restore();
}

void MapCanvas::placeButtons() {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // No layout manages the buttons, so this runs on resizes and on a change of layout direction.
    const int x = rtl ? kEdgeInset : width() - kEdgeInset - kButtonSize;
    zoomOutButton_->move(x, height() - kEdgeInset - kButtonSize);
    zoomInButton_->move(x, height() - kEdgeInset - 2 * kButtonSize - 4);
}

// Interaction.

void MapCanvas::resizeEvent(QResizeEvent*) {
    placeButtons();
    if (pendingFit_) {
        // Copied because fitNow() resets pendingFit_ first, which would leave a reference into it
        // dangling. With no usable size yet, the fit keeps waiting.
        const CoordinateRegion region = *pendingFit_;
        if (width() > 0 && height() > 0)
            fitNow(region);
    } else {
        // A taller canvas can need a larger minimum scale. The change is not reported through
        // cameraChanged.
        clampCamera();
    }
}

void MapCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Whether this becomes a click or a drag is decided by the distance moved before the release.
    pressed_ = true;
    dragging_ = false;
    pressPosition_ = event->position();
    lastDragPosition_ = event->position();
}

void MapCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_)
        return QWidget::mouseMoveEvent(event);
    if (!dragging_ &&
        (event->position() - pressPosition_).manhattanLength() < QApplication::startDragDistance())
        return;
    if (!dragging_) {
        dragging_ = true;
        // The drag's own report covers a wheel movement still settling.
        if (wheelPending_) {
            wheelSettle_.cancel();
            wheelPending_ = false;
        }
        setCursor(Qt::ClosedHandCursor);
    }
    // On the first step past the threshold, lastDragPosition_ is still the press position, so the
    // map catches up with the whole distance.
    panBy(event->position() - lastDragPosition_);
    lastDragPosition_ = event->position();
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_)
        return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    if (dragging_) {
        dragging_ = false;
        unsetCursor();
        panBy(event->position() - lastDragPosition_);
        // A drag is reported once, here, and not for the movements in between.
        Q_EMIT cameraChanged();
        return;
    }
    // A click without a marker in reach yields nullopt and clears the selection.
    setSelected(markerAt(event->position()));
}

void MapCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    // Qt sends this in place of the second press, so pressed_ stays false and the release that
    // follows does not select again.
    zoomAt(event->position(), 2.0);
    Q_EMIT cameraChanged();
}

void MapCanvas::wheelEvent(QWheelEvent* event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0 || dragging_)
        return;
    // A notch of 120 is half a doubling, a factor of about 1.41; two notches double the scale.
    zoomAt(event->position(), std::pow(2.0, steps * 0.5));
    scheduleWheelReport();
    event->accept();
}

void MapCanvas::keyPressEvent(QKeyEvent* event) {
    const QPointF quarter(width() / 4.0, height() / 4.0);
    switch (event->key()) {
    case Qt::Key_Left:
        // The arrow keys move the view, not the map, by a quarter of the canvas: Left shifts the
        // content right.
        panBy(QPointF(quarter.x(), 0));
        break;
    case Qt::Key_Right:
        panBy(QPointF(-quarter.x(), 0));
        break;
    case Qt::Key_Up:
        panBy(QPointF(0, quarter.y()));
        break;
    case Qt::Key_Down:
        panBy(QPointF(0, -quarter.y()));
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomAt(QPointF(width() / 2.0, height() / 2.0), 2.0);
        break;
    case Qt::Key_Minus:
        zoomAt(QPointF(width() / 2.0, height() / 2.0), 0.5);
        break;
    default:
        // Returns past the report below, since an unhandled key did not move the camera.
        return QWidget::keyPressEvent(event);
    }
    Q_EMIT cameraChanged();
}

void MapCanvas::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        // The pixmaps hold palette colours; this call redraws the north arrow as well.
        renderIcons();
        break;
    case QEvent::FontChange:
        // Label widths, static texts and the arrow's letter are tied to the old font. The marker
        // icons are not and stay.
        rebuildLabels();
        staticLabels_.clear();
        renderNorthArrow();
        break;
    case QEvent::LayoutDirectionChange:
        placeButtons();
        break;
    case QEvent::LanguageChange:
        retranslate();
        // An airport without name or codes is labelled in the interface language.
        setAirports(QList<AirportMapItem>(airports_));
        break;
    default:
        break;
    }
}

} // namespace skyvane
