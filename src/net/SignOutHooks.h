#pragma once

namespace skyvane {

// What a sign-out ends beyond the session itself, for the libraries above the core, which the core
// cannot call (they depend on it, not it on them): each adds a hook for what it holds of the
// member's, and MacSession::expire() runs the hooks where it forgets the member, on the window's
// thread, in the order they were added. The picture path adds its own (PictureSignOut.h).
using SignOutHook = void (*)();
// Any thread; a hook added again is not run twice.
void addSignOutHook(SignOutHook hook);
void runSignOutHooks();

} // namespace skyvane
