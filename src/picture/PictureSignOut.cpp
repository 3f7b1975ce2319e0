#include "picture/PictureSignOut.h"

#include "net/SignOutHooks.h"
#include "picture/DecodeQueue.h"
#include "picture/MacImageStore.h"

namespace skyvane {

void endThePicturesOfTheSession() {
    // Now, not a turn later: a body of the member's that arrived meanwhile would be decoded in a
    // decoder of the next member's.
    if (MacImageStore* store = MacImageStore::existing())
        store->clear();
    endSessionDecodes();
}

} // namespace skyvane

// Added before main. The picture library's link option names it (CMakeLists.txt), so that the linker
// keeps this file in every program that links the library, though nothing calls into it.
extern "C" const bool skyvane_picture_sign_out_added =
    (skyvane::addSignOutHook(&skyvane::endThePicturesOfTheSession), true);
