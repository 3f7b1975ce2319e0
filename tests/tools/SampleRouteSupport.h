#pragma once

// What the tests of the sample server's routes share.

#include "SampleServer.h"
#include "net/APIClient.h"

#include <optional>

namespace skyvane::test {

// Sends the next requests as the seeded member `memberID` with a token the server issued; 0 sends
// them signed out.
inline void actAsSampleMember(sample::SampleServer& server, qint64 memberID) {
    APIClient::shared().setToken(memberID ? std::optional<QString>(server.data().issueToken(memberID))
                                          : std::nullopt);
}

} // namespace skyvane::test
