#pragma once

#include "ui/MacContentUnavailableView.h"

namespace skyvane {

// The member's own photos, starting with a status filter ("all", "pending"). Stands in until its feature is
// built: shows its title.
class MacMyPhotosView : public MacContentUnavailableView {
    Q_OBJECT
public:
    explicit MacMyPhotosView(QString initialStatus, QWidget* parent = nullptr)
        : MacContentUnavailableView(QStringLiteral("我的照片"), QStringLiteral("photo.stack"), parent),
          initialStatus_(std::move(initialStatus)) {}
    const QString& initialStatus() const { return initialStatus_; }

private:
    QString initialStatus_;
};

} // namespace skyvane
