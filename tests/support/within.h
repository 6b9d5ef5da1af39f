// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a call that may block (a reader opening a FIFO, say) on a thread of its
// own, so a call that blocks fails its test instead of hanging it.
#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace testing_support {

// The call's result, or nothing when it has not returned within `limit`
// (its thread is then left behind, still blocked).
template <class Call>
auto within(std::chrono::seconds limit, Call call) -> std::optional<decltype(call())> {
    std::packaged_task<decltype(call())()> task(call);
    auto result = task.get_future();
    std::thread(std::move(task)).detach();
    if (result.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return result.get();
}

}  // namespace testing_support
