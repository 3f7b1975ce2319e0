#pragma once

#include "browse/AirportMapItem.h"
#include "browse/CoordinateRegion.h"
#include "net/CancellationToken.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QSplitter;
class QToolButton;

namespace skyvane {

class MacAirportDetail;
class MapCanvas;

// The airport map page: the search field "搜索机场" above the map, the airports of the visible
// region (or of the search) as markers, failures in a small panel at the bottom, and the selected
// airport's page in a side panel. Loads go out 0.35 s after the last camera movement or keystroke;
// only the reply of the latest scheduled load is ever shown.
class MacMapView : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kDebounceMs = 350;
    static constexpr int kInspectorMinimumWidth = 320;
    static constexpr int kInspectorIdealWidth = 380;
    static constexpr int kInspectorMaximumWidth = 520;

    explicit MacMapView(QWidget* parent = nullptr);
    ~MacMapView() override;

    // Cancels the load in flight and schedules a new one for the current region and search text.
    void scheduleLoad();

    const QList<AirportMapItem>& airports() const { return airports_; }
    std::optional<qint64> selected() const { return selected_; }
    void setSelected(std::optional<qint64> airportID);
    const QString& search() const { return search_; }
    const CoordinateRegion& region() const { return region_; }
    const std::optional<QString>& error() const { return error_; }
    QUuid generation() const { return generation_; }

    MapCanvas* canvas() const { return canvas_; }
    QLineEdit* searchField() const { return searchField_; }
    QLabel* errorPanel() const { return errorPanel_; }
    QWidget* inspector() const { return inspector_; }
    QToolButton* inspectorCloseButton() const { return closeButton_; }
    // The airport page in the side panel; none while nothing is selected.
    MacAirportDetail* airportDetail() const { return detail_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> load(QUuid token, CoordinateRegion region, QString text, CancellationToken cancel);
    void cameraMoved();
    void reportFittedCamera();
    void setError(std::optional<QString> error);
    void syncInspector();
    void placeErrorPanel();
    void retranslate();

    QList<AirportMapItem> airports_;
    std::optional<qint64> selected_;
    QString search_;
    CoordinateRegion region_ = kDefaultMapRegion;
    QUuid generation_ = QUuid::createUuid();
    std::optional<QString> error_;
    CancellationSource request_;
    bool fittedCameraReported_ = false;

    QLineEdit* searchField_;
    QSplitter* splitter_;
    MapCanvas* canvas_;
    QLabel* errorPanel_;
    QWidget* inspector_;
    QToolButton* closeButton_;
    QPointer<MacAirportDetail> detail_;
};

} // namespace skyvane
