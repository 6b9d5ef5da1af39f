// SPDX-License-Identifier: GPL-3.0-or-later
// The serial line's own pace: 8N1, ten bits a byte at the baud rate, so a
// byte is through the line one byte time after it was sent, and a byte sent
// while earlier ones are still on the wire waits its turn. Pure: the times
// are given, on the exciter's clock; a baud rate of 0 carries bytes at once.
#pragma once

#include <algorithm>

namespace sim {

inline constexpr double bitsPerByte = 10;  // start bit, 8 data bits, stop bit
inline constexpr double defaultBaud = 9600;

class LineClock {
public:
    explicit LineClock(double baud = 0) : byteSeconds_(baud > 0 ? bitsPerByte / baud : 0) {}

    double byteSeconds() const { return byteSeconds_; }
    bool paced() const { return byteSeconds_ > 0; }

    // A byte handed to the line at `at`: the moment its stop bit is through.
    // `waited` gets how long it queued behind bytes still on the wire.
    double carry(double at, double* waited = nullptr) {
        const double start = std::max(at, busyUntil_);
        if (waited) *waited = start - at;
        busyUntil_ = start + byteSeconds_;
        return busyUntil_;
    }
    // When the last byte carried is through.
    double busyUntil() const { return busyUntil_; }

private:
    double byteSeconds_;
    double busyUntil_ = 0;
};

}  // namespace sim
