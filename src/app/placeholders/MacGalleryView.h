#pragma once

#include "ui/MacContentUnavailableView.h"

namespace skyvane {

// The gallery page. Stands in until its feature is built: shows its title.
class MacGalleryView : public MacContentUnavailableView {
    Q_OBJECT
public:
    explicit MacGalleryView(QWidget* parent = nullptr)
        : MacContentUnavailableView(QStringLiteral("图库"), QStringLiteral("photo.on.rectangle"), parent) {}
};

} // namespace skyvane
