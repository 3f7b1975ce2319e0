#pragma once

#include "ui/MacContentUnavailableView.h"

namespace skyvane {

// A member's public profile. Stands in until its feature is built: shows its title.
class MacPublicProfile : public MacContentUnavailableView {
    Q_OBJECT
public:
    explicit MacPublicProfile(qint64 userID, QWidget* parent = nullptr)
        : MacContentUnavailableView(QStringLiteral("摄影师"), QStringLiteral("person.crop.circle"), parent),
          userID_(userID) {}
    qint64 userID() const { return userID_; }

private:
    qint64 userID_;
};

} // namespace skyvane
