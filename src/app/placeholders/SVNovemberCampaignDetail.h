#pragma once

#include "ui/MacContentUnavailableView.h"

#include <optional>

namespace skyvane {

// The upload campaign window's content for the viewing member (none when signed out). Stands in
// until its feature is built: shows its title.
class SVNovemberCampaignDetail : public MacContentUnavailableView {
    Q_OBJECT
public:
    SVNovemberCampaignDetail(std::optional<qint64> viewerID, std::optional<QString> viewerRole,
                             QWidget* parent = nullptr)
        : MacContentUnavailableView(QStringLiteral("11月传图活动"), QStringLiteral("medal"), parent),
          viewerID_(viewerID), viewerRole_(std::move(viewerRole)) {}
    std::optional<qint64> viewerID() const { return viewerID_; }
    const std::optional<QString>& viewerRole() const { return viewerRole_; }
    void setViewer(std::optional<qint64> viewerID, std::optional<QString> viewerRole) {
        viewerID_ = viewerID;
        viewerRole_ = std::move(viewerRole);
    }

private:
    std::optional<qint64> viewerID_;
    std::optional<QString> viewerRole_;
};

} // namespace skyvane
