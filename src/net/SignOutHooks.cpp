/*
 * Keeps one process-wide list of plain function pointers behind a mutex and calls them in the
 * order they were added. Running the hooks leaves the list filled, so they fire again at the next
 * sign-out.
 */
#include "net/SignOutHooks.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace skyvane {

namespace {

struct SignOutHookList {
    std::mutex mutex;
    std::vector<SignOutHook> hooks;
};

SignOutHookList& signOutHookList() {
    static SignOutHookList list;
    return list;
}

} // namespace

void addSignOutHook(SignOutHook hook) {
    SignOutHookList& list = signOutHookList();
    const std::lock_guard lock(list.mutex);
    if (std::find(list.hooks.begin(), list.hooks.end(), hook) == list.hooks.end())
        list.hooks.push_back(hook);
}

void runSignOutHooks() {
    SignOutHookList& list = signOutHookList();
    std::vector<SignOutHook> hooks;
    {
        // Copied so that the lock is released before the calls: a hook that adds another would
        // otherwise lock this non-recursive mutex twice.
        const std::lock_guard lock(list.mutex);
        hooks = list.hooks;
    }
    for (SignOutHook hook : hooks)
        hook();
}

} // namespace skyvane
