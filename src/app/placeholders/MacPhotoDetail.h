#pragma once

#include "ui/MacContentUnavailableView.h"

namespace skyvane {

// The photo window's content for one photo. Stands in until its feature is built: shows its title.
class MacPhotoDetail : public MacContentUnavailableView {
    Q_OBJECT
public:
    explicit MacPhotoDetail(qint64 photoID, QWidget* parent = nullptr)
        : MacContentUnavailableView(QStringLiteral("照片"), QStringLiteral("photo"), parent),
          photoID_(photoID) {}
    qint64 photoID() const { return photoID_; }

private:
    qint64 photoID_;
};

} // namespace skyvane
