#pragma once

// Tests that need a window's content find the November campaign already accepted, as a member
// who went through its preview and terms would leave it. Call it in initTestCase, after the
// isolated home is in place; the test then links the campaign library.

#include "campaign/SVNovemberCampaignGate.h"

namespace skyvane::test {

inline void acceptNovemberCampaign() {
    markNovemberCampaignPreviewSeen();
    acceptNovemberCampaignTerms();
}

} // namespace skyvane::test
