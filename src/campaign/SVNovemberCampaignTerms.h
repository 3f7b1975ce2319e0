#pragma once

#include "campaign/CampaignGlass.h"

#include <QList>
#include <QString>

#include <functional>

class QCheckBox;

namespace skyvane {

class MacPlainButton;

// One section of the campaign terms: a Simplified Chinese title and body, translated when shown.
struct NovemberCampaignTermSection {
    QString title;
    QString body;
};

// The twelve sections of the campaign terms, in their order.
const QList<NovemberCampaignTermSection>& novemberCampaignTermSections();

// The campaign terms with the consent box. The button lets the member in only while the box is
// ticked; it runs `onAccept`, and nothing else leaves the page.
class SVNovemberCampaignTerms : public CampaignBackground {
    Q_OBJECT
public:
    explicit SVNovemberCampaignTerms(std::function<void()> onAccept, QWidget* parent = nullptr);

    bool agreed() const;
    QCheckBox* agreeBox() const { return agreed_; }
    MacPlainButton* acceptButton() const { return accept_; }

    QSize sizeHint() const override;

protected:
    void retranslate() override;

private:
    void accept();

    std::function<void()> onAccept_;
    QCheckBox* agreed_;
    MacPlainButton* accept_;
};

} // namespace skyvane
