#pragma once

#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>

namespace skyvane {

// Hands an address to whichever application of the desktop handles it, and answers whether one
// took it. Main thread only.
class URLOpener {
public:
    virtual ~URLOpener() = default;
    // True when the address was handed to another application.
    virtual QCoro::Task<bool> open(QUrl url) = 0;

    // The process-wide opener: the desktop's, unless one was set (tests set a fake).
    static URLOpener& shared();
    static void setShared(std::shared_ptr<URLOpener> opener);
};

} // namespace skyvane
