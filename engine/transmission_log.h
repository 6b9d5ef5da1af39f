// SPDX-License-Identifier: GPL-3.0-or-later
// The transmission log: every character taken for sending, in order, bounded
// to the most recent part so a beacon running for days neither fills memory
// nor makes each character cost more than the last. Its text is UTF-8, and
// what it tells the box to drop counts characters, as the box does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmar {

class TransmissionLog {
public:
    static constexpr std::size_t keptBytes = 64 * 1024;     // always shown at least this much
    static constexpr std::size_t trimSlack = 16 * 1024;     // trimmed in chunks: O(1) per character

    struct Update {
        std::size_t dropFront = 0;  // characters to drop from the front of what is shown
        std::string append;
    };

    // The first text also drops the box's initial text.
    Update append(char c);
    Update append(std::string_view utf8);
    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::size_t characters_ = 0;  // in text_
    bool started_ = false;
};

}  // namespace pelmar
