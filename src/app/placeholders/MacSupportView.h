#pragma once

#include "ui/MacContentUnavailableView.h"

namespace skyvane {

// The customer-service chat; `staff` false is the member's side. Stands in until its feature is built: shows
// its title.
class MacSupportView : public MacContentUnavailableView {
    Q_OBJECT
public:
    explicit MacSupportView(bool staff, QWidget* parent = nullptr)
        : MacContentUnavailableView(QStringLiteral("客服反馈"),
                                    QStringLiteral("bubble.left.and.bubble.right"), parent),
          staff_(staff) {}
    bool staff() const { return staff_; }

private:
    bool staff_;
};

} // namespace skyvane
