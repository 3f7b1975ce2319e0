#pragma once

#include "model/DiscoveryRecords.h"
#include "ui/KeyedLoad.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

namespace skyvane {

// Discovery: the latest hotspot stories, "猜你喜欢", the aircraft and the photographer of the day.
// In aircraft-only mode (the daily-aircraft page) only the aircraft of the day, with its own
// loading, empty and error states. Loads when shown and again for every change of member; replies
// that arrive for another member are dropped.
class MacDiscoveryView : public QWidget {
    Q_OBJECT
public:
    explicit MacDiscoveryView(bool aircraftOnly = false, QWidget* parent = nullptr);

    bool aircraftOnly() const { return aircraftOnly_; }
    const std::optional<MacDailyDiscovery>& daily() const { return daily_; }
    const QList<MacHotspot>& hotspots() const { return hotspots_; }
    const QList<PhotoItem>& recommendations() const { return recommendations_; }
    const std::optional<QString>& error() const { return error_; }

    // Loads again from the empty state, superseding a load that runs.
    void reload();

    // The picture of a photo in discovery: its reduced thumbnail, else its reduced medium image;
    // never the full file.
    static std::optional<QUrl> tileImageURL(const PhotoItem& photo);

Q_SIGNALS:
    void loadFinished();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> load(KeyedLoad::Run run);
    void clear();
    void render();

    bool aircraftOnly_;
    std::optional<MacDailyDiscovery> daily_;
    QList<MacHotspot> hotspots_;
    QList<PhotoItem> recommendations_;
    std::optional<QString> error_;

    KeyedLoad* load_;
    QVBoxLayout* column_;
};

// A hotspot story: title, publication text, the body as selectable plain text, its photos.
class MacHotspotPage : public QWidget {
    Q_OBJECT
public:
    explicit MacHotspotPage(MacHotspot hotspot, QWidget* parent = nullptr);
    const MacHotspot& hotspot() const { return hotspot_; }

private:
    MacHotspot hotspot_;
};

} // namespace skyvane
