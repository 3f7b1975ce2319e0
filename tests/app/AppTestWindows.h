#pragma once

// The application's windows as the tests reach them: the one registry, and a clean slate between
// test functions.

#include "app/SceneWindow.h"
#include "app/WindowRegistry.h"

#include <QCoreApplication>
#include <QEvent>

namespace skyvane::test {

inline WindowRegistry& registry() {
    return WindowRegistry::shared();
}

// Replaced views are deleted from the event loop.
inline void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline void closeAllWindows() {
    for (SceneWindow* window : registry().windows())
        window->close();
    flushDeletes();
}

} // namespace skyvane::test
