// SPDX-License-Identifier: GPL-3.0-or-later
// The two time lines a schedule speaks of: the monotonic keying clock its
// deadlines are on, and UTC, which slot modes anchor to. Types only: reading
// and sleeping on a clock is the front end's part.
#pragma once

#include <chrono>

namespace keying {

using KeyingTime = std::chrono::steady_clock::time_point;
using KeyingDuration = std::chrono::steady_clock::duration;
using UtcTime = std::chrono::system_clock::time_point;

}  // namespace keying
