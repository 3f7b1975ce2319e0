#include "net/MacSession.h"

#include "net/APIClient.h"

namespace skyvane {

MacSession& MacSession::shared() {
    static MacSession* instance = new MacSession();
    return *instance;
}

void MacSession::expire() {
    APIClient::shared().setToken(std::nullopt);
    Q_EMIT expired();
}

} // namespace skyvane
