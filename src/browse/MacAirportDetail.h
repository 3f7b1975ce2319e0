#pragma once

#include "browse/AirportMapItem.h"
#include "ui/KeyedLoad.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace skyvane {

// One airport's page: its name, codes, the "4F" badge, the airport's and the city's introductions
// and the first 30 photos taken there, one tile under the other. It loads itself when it appears;
// a load belongs to the airport id it was started for, so a reply for an earlier id or for a page
// that went away is dropped.
class MacAirportDetail : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kPhotoLimit = 30;

    explicit MacAirportDetail(qint64 airportID, QWidget* parent = nullptr);
    ~MacAirportDetail() override;

    qint64 airportID() const { return airportID_; }
    // Shows another airport: the page starts over and loads it.
    void setAirportID(qint64 airportID);

    // Starts over from the loading state and fetches the page (the error view's retry).
    void reload();

    const std::optional<AirportPageResponse>& response() const { return response_; }
    const std::optional<QString>& error() const { return error_; }
    // The column's content, for tests: the title, code line, badge, introductions, tiles, spinner
    // or error view, as they stand.
    QWidget* content() const { return content_; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> load(KeyedLoad::Run run);
    QCoro::Task<void> retry();
    void rebuild();
    void sizeTiles();

    qint64 airportID_;
    std::optional<AirportPageResponse> response_;
    std::optional<QString> error_;
    KeyedLoad* load_;

    QScrollArea* scroll_;
    QWidget* content_ = nullptr;
};

} // namespace skyvane
