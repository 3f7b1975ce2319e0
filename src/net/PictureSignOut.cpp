#include "net/PictureSignOut.h"

#include "net/DecodeQueue.h"
#include "net/MacImageStore.h"

namespace skyvane {

void endThePicturesOfTheSession() {
    // Now, not a turn later: a body of the member's that arrived meanwhile would be decoded in a
    // decoder of the next member's.
    MacImageStore::shared().clear();
    endSessionDecodes();
}

} // namespace skyvane
