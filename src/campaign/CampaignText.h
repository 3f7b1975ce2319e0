#pragma once

#include "ui/TextStyle.h"

#include <QLabel>

#include <optional>

namespace skyvane {

// How a campaign text is shown: its style, an optional weight, the secondary colour, and whether
// it is written "as is" (a name or a date that no language changes).
struct CampaignTextLook {
    TextStyle style = TextStyle::Body;
    std::optional<QFont::Weight> weight = std::nullopt;
    bool secondary = false;
    bool asIs = false;
    int lineSpacing = 0; // extra room between wrapped lines, in points
};

// A wrapped plain-text label of the campaign's pages. The text is a Simplified Chinese key that
// retranslateCampaignTexts puts in the current language again.
QLabel* makeCampaignText(const QString& key, const CampaignTextLook& look, QWidget* parent = nullptr);

// Puts every campaign text under `root` in the current language and gives the secondary texts the
// secondary colour of the current palette. Pages call it on a language or palette change.
void retranslateCampaignTexts(QWidget* root);

} // namespace skyvane
