#pragma once

#include "app/URLOpener.h"

namespace skyvane {

// Opens addresses through the desktop's URL handlers. For an address of a custom scheme it first
// asks the desktop whether any application handles that scheme, since handing the address over
// succeeds even when nothing will receive it.
class DesktopURLOpener : public URLOpener {
public:
    QCoro::Task<bool> open(QUrl url) override;
};

} // namespace skyvane
