// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the system clock keeps UTC closely enough for WSPR, whose frames
// must start within about two seconds of the slot: the kernel's view behind a
// one-method interface (a fixed reading in tests), and the warning to show.
#pragma once

#include <string>

namespace pelmar {

struct ClockSyncReading {
    bool known = false;         // false when the kernel could not be asked
    bool synchronised = false;  // a time daemon keeps the clock disciplined
    double estimatedErrorSeconds = 0;
};

// The estimated error above which frames may fall outside what decoders accept.
inline constexpr double wsprClockErrorLimitSeconds = 1.0;

class ClockSyncSource {
public:
    virtual ~ClockSyncSource() = default;
    virtual ClockSyncReading read() = 0;
};

// The system's clock discipline, read only: the kernel's (adjtimex) on POSIX
// systems, the Windows time service's on Windows.
class KernelClockSync final : public ClockSyncSource {
public:
    ClockSyncReading read() override;
};

class FixedClockSync final : public ClockSyncSource {
public:
    explicit FixedClockSync(ClockSyncReading reading) : reading_(reading) {}
    ClockSyncReading read() override { return reading_; }

private:
    ClockSyncReading reading_;
};

// What Windows tells of its time service (W32Time): whether it is there,
// running, and the source it takes the time from ("NTP", "NT5DS", "AllSync",
// "NoSync"). It gives no error estimate, so a kept clock reads as within it.
struct TimeServiceState {
    bool found = false;
    bool running = false;
    std::string syncType;
};
ClockSyncReading timeServiceReading(const TimeServiceState& service);

// The text to show beside the WSPR status, or empty when the clock is fine.
std::string clockWarning(const ClockSyncReading& reading);

}  // namespace pelmar
