/*
 * Holds the process-wide opener in a function-local static built on first use; setting null
 * installs a fresh desktop opener, so shared() always has an object to dereference.
 */
#include "app/URLOpener.h"

#include "app/DesktopURLOpener.h"

namespace skyvane {

namespace {

std::shared_ptr<URLOpener>& sharedOpener() {
    static std::shared_ptr<URLOpener> opener = std::make_shared<DesktopURLOpener>();
    return opener;
}

} // namespace

URLOpener& URLOpener::shared() {
    return *sharedOpener();
}

void URLOpener::setShared(std::shared_ptr<URLOpener> opener) {
    sharedOpener() = opener ? std::move(opener) : std::make_shared<DesktopURLOpener>();
}

} // namespace skyvane
