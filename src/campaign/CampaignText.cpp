#include "campaign/CampaignText.h"

#include "net/Localization.h"

namespace skyvane {

namespace {

constexpr const char* kCampaignTextKey = "campaignTextKey";
constexpr const char* kCampaignTextSecondary = "campaignTextSecondary";
constexpr const char* kCampaignTextLineSpacing = "campaignTextLineSpacing";

// Labels have no line spacing of their own; the paragraph format of rich text has. The text is
// escaped, so it still shows exactly as written.
void setCampaignText(QLabel* label, const QString& text) {
    const int spacing = label->property(kCampaignTextLineSpacing).toInt();
    if (spacing <= 0) {
        label->setText(text);
        return;
    }
    label->setText(
        QStringLiteral("<p style=\"margin:0; line-height:%1px; -qt-line-height-type:line-distance\">")
            .arg(spacing) +
        text.toHtmlEscaped() + QStringLiteral("</p>"));
}

void colourCampaignText(QLabel* label) {
    // The label's own palette still inherits the placeholder colour that the secondary colour is.
    if (label->property(kCampaignTextSecondary).toBool())
        applySecondaryTextColor(label, label->palette());
}

} // namespace

QLabel* makeCampaignText(const QString& key, const CampaignTextLook& look, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(look.lineSpacing > 0 ? Qt::RichText : Qt::PlainText);
    label->setProperty(kCampaignTextLineSpacing, look.lineSpacing);
    setCampaignText(label, look.asIs ? key : localizedText(key));
    label->setWordWrap(true);
    applyTextStyle(label, look.style, look.weight);
    if (!look.asIs)
        label->setProperty(kCampaignTextKey, key);
    label->setProperty(kCampaignTextSecondary, look.secondary);
    colourCampaignText(label);
    return label;
}

void retranslateCampaignTexts(QWidget* root) {
    const QList<QLabel*> labels = root->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        const QVariant key = label->property(kCampaignTextKey);
        if (key.isValid())
            setCampaignText(label, localizedText(key.toString()));
        colourCampaignText(label);
    }
}

} // namespace skyvane
