// SPDX-License-Identifier: GPL-3.0-or-later
// The comms label's text: the serial link's state, or, while WSPR is in force
// and the system clock does not keep UTC closely enough for it, the clock's
// warning. A link that failed still says so. Both threads update it.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "engine/dialog_view.h"
#include "engine/station_state.h"
#include "engine/thread_annotations.h"

namespace pelmar {

class CommsLine {
public:
    explicit CommsLine(DialogView& view) : view_(view) {}

    // The link's state as `read` gives it, read under this line's lock, so
    // two threads reporting at once end on the latest state.
    void updateLink(const std::function<LinkState()>& read);
    bool showClockWarning(std::string warning);  // empty: none; true when it changed

private:
    void show();
    std::string textLocked() const REQUIRES(mutex_);  // what the label should read

    DialogView& view_;
    mutable Mutex mutex_;
    LinkState link_ GUARDED_BY(mutex_);
    std::string warning_ GUARDED_BY(mutex_);
    unsigned version_ GUARDED_BY(mutex_) = 0;
};

}  // namespace pelmar
