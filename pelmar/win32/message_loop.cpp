// SPDX-License-Identifier: GPL-3.0-or-later
// The nested message loops and the keys each window takes first.
#include "pelmar/win32/message_loop.h"

#include <algorithm>

namespace pelmar::win32 {

// Runs nested message loops that end together once quitting_ is set. runUntil passes each message
// to dispatch, which tries the window's accelerators, then its dialog keys, and only then ordinary
// delivery.
void MessageLoop::forget(HWND window) {
    std::erase(dialogs_, window);
    std::erase_if(keyed_, [&](const Keyed& k) { return k.window == window; });
}

bool MessageLoop::runUntil(const std::function<bool()>& done) {
    MSG message;
    while (!done()) {
        // The flag outlasts the quit message, so a loop entered later also ends, unless `done`
        // already holds.
        if (quitting_) return false;
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            quitting_ = true;
            PostQuitMessage(0);  // for the loop around this one
            return false;
        }
        dispatch(message);
    }
    return true;
}

void MessageLoop::quit() {
    quitting_ = true;
    PostQuitMessage(0);
}

void MessageLoop::dispatch(MSG& message) {
    // Keys usually go to a child control, while both lists are searched by top-level window.
    const HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (root) {
        for (const Keyed& k : keyed_)
            if (k.window == root && TranslateAcceleratorW(root, k.keys, &message)) return;
        if (std::find(dialogs_.begin(), dialogs_.end(), root) != dialogs_.end() && IsDialogMessageW(root, &message))
            return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

}  // namespace pelmar::win32
