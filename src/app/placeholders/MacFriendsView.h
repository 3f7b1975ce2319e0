#pragma once

#include "ui/MacContentUnavailableView.h"

namespace skyvane {

// Friends and direct messages. Stands in until its feature is built: shows its title.
class MacFriendsView : public MacContentUnavailableView {
    Q_OBJECT
public:
    explicit MacFriendsView(QWidget* parent = nullptr)
        : MacContentUnavailableView(QStringLiteral("好友"), QStringLiteral("person.2"), parent) {}
};

} // namespace skyvane
