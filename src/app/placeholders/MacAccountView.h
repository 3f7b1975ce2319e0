#pragma once

#include "ui/MacContentUnavailableView.h"

namespace skyvane {

// The account page of the signed-in member. Stands in until its feature is built: shows its title.
class MacAccountView : public MacContentUnavailableView {
    Q_OBJECT
public:
    explicit MacAccountView(QWidget* parent = nullptr)
        : MacContentUnavailableView(QStringLiteral("个人信息"), QStringLiteral("person.crop.circle"),
                                    parent) {}
};

} // namespace skyvane
