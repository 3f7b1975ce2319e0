#pragma once

#include "ui/MacContentUnavailableView.h"

namespace skyvane {

// The achievements of one member. Stands in until its feature is built: shows its title.
class MacAchievementsView : public MacContentUnavailableView {
    Q_OBJECT
public:
    explicit MacAchievementsView(qint64 userID, QWidget* parent = nullptr)
        : MacContentUnavailableView(QStringLiteral("成就"), QStringLiteral("medal"), parent),
          userID_(userID) {}
    qint64 userID() const { return userID_; }

private:
    qint64 userID_;
};

} // namespace skyvane
