// SPDX-License-Identifier: GPL-3.0-or-later
// The comms label's two sources. The view is called with no lock held (it
// may wait for the window's thread); a change that came meanwhile from the
// other thread is shown again, so the label ends on the latest text.
#include "engine/comms_line.h"


namespace pelmar {

void CommsLine::updateLink(const std::function<LinkState()>& read) {
    {
        MutexLock lock(mutex_);
        link_ = read();
        ++version_;
    }
    show();
}

bool CommsLine::showClockWarning(std::string warning) {
    {
        MutexLock lock(mutex_);
        if (warning == warning_) return false;
        warning_ = std::move(warning);
        ++version_;
    }
    show();
    return true;
}

std::string CommsLine::textLocked() const {
    // A line that failed or stalled says so first.
    return warning_.empty() || link_.kind != LinkKind::open ? link_.reason : warning_;
}

void CommsLine::show() {
    for (;;) {
        std::string text;
        unsigned version = 0;
        {
            MutexLock lock(mutex_);
            text = textLocked();
            version = version_;
        }
        view_.setText(Control::commsLabel, text);
        MutexLock lock(mutex_);
        if (version_ == version) return;
    }
}

}  // namespace pelmar
