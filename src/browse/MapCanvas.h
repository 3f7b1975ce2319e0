#pragma once

#include "browse/AirportMapItem.h"
#include "browse/CoordinateRegion.h"
#include "net/CancellationToken.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QStaticText>
#include <QVector>
#include <QWidget>

#include <optional>
#include <vector>

class QToolButton;

namespace skyvane {

// The map surface of the airport map: a Web-Mercator view with a graticule, airport markers, a
// north arrow, a scale bar and zoom buttons. It carries no imagery: the client has no map data and
// fetches none. North is always up (no rotation, no pitch). Longitude pans without end (the world
// repeats side by side); latitude stops at the projection's limit.
//
// Movements are reported once each through cameraChanged(): on release after a drag, 200 ms after
// the last wheel step, after each key, button or double-click step; never while a drag goes on.
class MapCanvas : public QWidget {
    Q_OBJECT
public:
    // Web Mercator's latitude limit: the square world's top and bottom edge.
    static constexpr double kMaximumLatitude = 85.05112877980659;
    static constexpr int kWheelSettleMs = 200;

    explicit MapCanvas(QWidget* parent = nullptr);
    ~MapCanvas() override;

    // World coordinates: x from 0 (180° W) to 1 (180° E), y from 0 (top limit) to 1 (bottom limit).
    static QPointF project(double latitude, double longitude);
    // Longitude as the world's x says, not normalised (x 1.25 is 270°).
    static void unproject(QPointF world, double& latitude, double& longitude);

    // Shows the region whole, centred, as large as the view allows. Before the view has a size the
    // fit waits for the first one.
    void fitRegion(const CoordinateRegion& region);
    // What the view shows: its centre (longitude within −180…180) and the spans between its edges.
    CoordinateRegion visibleRegion() const;

    // Keeps the airports that have a place on the map (AirportMapItem::hasMapPosition) as markers.
    void setAirports(const QList<AirportMapItem>& airports);
    int markerCount() const { return int(markers_.size()); }
    // The screen point of a marker's first copy in the view; none when it has no marker or is off
    // screen.
    std::optional<QPointF> markerPosition(qint64 airportID) const;

    std::optional<qint64> selected() const { return selected_; }
    void setSelected(std::optional<qint64> airportID);

    void setMarkerIcon(const QIcon& icon);
    // The marker as drawn (the icon in the accent colour, at the device's pixel ratio).
    const QPixmap& markerPixmap() const { return iconPixmap_; }
    // Labels are drawn by default; the benchmark turns them off.
    void setLabelsVisible(bool visible);

    // Zooms about the view's centre by a power of two (1 in, −1 out) and reports the movement.
    void zoomBy(double steps);
    double scale() const { return scale_; } // pixels across the whole world

    // Draws everything but the child buttons; paintEvent calls it, the benchmark too.
    void paintMap(QPainter& painter);

Q_SIGNALS:
    // One camera movement has ended; visibleRegion() tells where the view now is.
    void cameraChanged();
    // The user picked a marker or clicked empty map (none).
    void selectedChanged(std::optional<qint64> airportID);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Marker {
        qint64 id = 0;
        QPointF world;
        QString label;
        double labelWidth = 0;
    };

    QPointF worldToScreen(QPointF world) const;
    QPointF screenToWorld(QPointF screen) const;
    // Sets the scale (kept between the whole world filling the view's height and street level)
    // keeping the world point under `anchor` where it is.
    void zoomAt(QPointF anchor, double factor);
    void panBy(QPointF screenDelta);
    void clampCamera();
    void fitNow(const CoordinateRegion& region);
    std::optional<qint64> markerAt(QPointF screen) const;
    void rebuildLabels();
    void renderIcons();
    void scheduleWheelReport();

    void paintGraticule(QPainter& painter);
    void paintMarkers(QPainter& painter);
    void renderNorthArrow();
    const QStaticText& staticLabel(const QString& text);
    void paintScaleBar(QPainter& painter, QPointF origin);
    void placeButtons();
    void retranslate();

    QPointF centre_{0.5, 0.5}; // world coordinates; x is not wrapped
    double scale_ = 512;
    std::optional<CoordinateRegion> pendingFit_;

    QList<AirportMapItem> airports_;
    std::vector<Marker> markers_;
    std::optional<qint64> selected_;
    bool labelsVisible_ = true;
    QIcon markerIcon_;
    QPixmap iconPixmap_;
    QPixmap selectedIconPixmap_;
    QVector<QRectF> placedLabels_; // reused across paints
    QPixmap northArrow_;
    QHash<QString, QStaticText> staticLabels_; // graticule and scale texts

    QPointF pressPosition_;
    QPointF lastDragPosition_;
    bool pressed_ = false;
    bool dragging_ = false;
    CancellationSource wheelSettle_;
    bool wheelPending_ = false;

    QToolButton* zoomInButton_;
    QToolButton* zoomOutButton_;
};

} // namespace skyvane
