#pragma once

#include "ui/MacContentUnavailableView.h"

namespace skyvane {

// The notification list. Stands in until its feature is built: shows its title.
class MacNotificationsView : public MacContentUnavailableView {
    Q_OBJECT
public:
    explicit MacNotificationsView(QWidget* parent = nullptr)
        : MacContentUnavailableView(QStringLiteral("消息通知"), QStringLiteral("bell"), parent) {}
};

} // namespace skyvane
