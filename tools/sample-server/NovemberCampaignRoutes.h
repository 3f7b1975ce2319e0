#pragma once

#include <QString>

#include <optional>

namespace skyvane::sample {

// Where the November campaign stands against the server's own clock: its real dates, or start and
// end placed around the moment the server started, for trying each state of the client.
enum class SampleCampaignPhase { Real, Before, During, After };

// "before", "during" or "after"; none for anything else.
std::optional<SampleCampaignPhase> sampleCampaignPhase(const QString& text);
void setSampleCampaignPhase(SampleCampaignPhase phase);

} // namespace skyvane::sample
