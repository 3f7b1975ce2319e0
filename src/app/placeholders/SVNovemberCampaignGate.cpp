/*
 * Wraps the given content widget in a layout without margins, so the content fills the gate and
 * becomes its child widget.
 */
#include "app/placeholders/SVNovemberCampaignGate.h"

#include <QVBoxLayout>

namespace skyvane {

SVNovemberCampaignGate::SVNovemberCampaignGate(std::optional<qint64> userID, QWidget* content,
                                               QWidget* parent)
    : QWidget(parent), userID_(userID), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
}

} // namespace skyvane
