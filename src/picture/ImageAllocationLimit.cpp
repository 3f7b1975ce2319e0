/*
 * Caps each image QImageReader decodes in this process at 1024 MiB.
 */
#include "picture/ImageAllocationLimit.h"

#include <QImageReader>

namespace skyvane {

void applyImageAllocationLimit() {
    QImageReader::setAllocationLimit(kImageAllocationLimitMiB);
}

} // namespace skyvane
