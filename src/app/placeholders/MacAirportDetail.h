#pragma once

#include "ui/MacContentUnavailableView.h"

namespace skyvane {

// The page of one airport. Stands in until its feature is built: shows its title.
class MacAirportDetail : public MacContentUnavailableView {
    Q_OBJECT
public:
    explicit MacAirportDetail(qint64 airportID, QWidget* parent = nullptr)
        : MacContentUnavailableView(QStringLiteral("机场"), QStringLiteral("airplane"), parent),
          airportID_(airportID) {}
    qint64 airportID() const { return airportID_; }

private:
    qint64 airportID_;
};

} // namespace skyvane
