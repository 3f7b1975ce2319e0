/*
 * Creates the process-wide announcer on first use and never destroys it.
 */
#include "net/AppEvents.h"

namespace skyvane {

AppEvents& AppEvents::shared() {
    static AppEvents* instance = new AppEvents();
    return *instance;
}

} // namespace skyvane
