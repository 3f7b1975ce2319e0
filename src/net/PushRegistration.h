#pragma once

#include <qcoro/qcorotask.h>

namespace skyvane {

// What the session asks of the push model when a member signs out or the session ends.
class PushRegistration {
public:
    virtual ~PushRegistration() = default;
    // Tells the server to stop pushing to this device for the signed-in member.
    virtual QCoro::Task<void> unregister() = 0;
    // Forgets what was registered, without a request.
    virtual void resetLocally() = 0;
};

} // namespace skyvane
