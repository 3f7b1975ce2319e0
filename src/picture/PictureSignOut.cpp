#include "picture/PictureSignOut.h"

#include "picture/DecodeQueue.h"
#include "picture/MacImageStore.h"

namespace skyvane {

void endThePicturesOfTheSession() {
    // Now, not a turn later: a body of the member's that arrived meanwhile would be decoded in a
    // decoder of the next member's.
    MacImageStore::shared().clear();
    endSessionDecodes();
}

} // namespace skyvane
