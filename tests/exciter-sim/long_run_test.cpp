// SPDX-License-Identifier: GPL-3.0-or-later
// An hour of traffic at a tiny dot length on the virtual clock: the Windows
// controller keying all five modes, then the beacon at the keyer's fastest,
// with loads, reports and garbage between. What the exciter holds stays bounded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "exciter-sim/simulator.h"
#include "sim_harness.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer allocator's count (its header comes with clang's runtime only).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

class CountingLog : public sim::LogSink {
public:
    void line(double, const std::string&, const std::string&) override { ++lines; }
    std::size_t lines = 0;
};

// What must stay flat: the resident size; under AddressSanitizer, whose
// quarantine keeps freed blocks resident by design, the bytes still allocated.
long heldKiB() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
    std::fclose(f);
    return resident < 0 ? -1 : resident * (::sysconf(_SC_PAGESIZE) / 1024);
#endif
}

TEST(LongRun, AnHourAtATinyDotLengthKeepsMemoryFlat) {
    CountingLog log;
    sim::SimulatorConfig config;
    config.device.powerUp.dotWord = 1;  // bins of 1/256 s: the waterfall window fills in a minute
    sim::Simulator simulator(config, log);
    const sim::Waterfall& waterfall = simulator.waterfall();
    std::string reply;

    keying::KeyingParameters params;
    params.elementSeconds = 0.004;
    params.shiftSteps = 4;
    params.shiftHex = "04";
    const std::string text = "CQ CQ DE TEST 599 hello, world 73 ";
    const std::string load = "B" + std::string(116, '0').replace(0, 20, "1004020C0F12F3F4F5F1") + "FF~";
    double t = 0;
    long heldAfterFiveMinutes = -1;
    int minute = 0;
    std::size_t replyBytes = 0;
    while (t < 3600) {
        if (t < 1800) {
            params.keyingMode = minute % 5;
            simtest::keyWithPelmar(simulator, text, params, t, &reply);
        } else {
            if (!simulator.device().beaconRunning()) simulator.receive("K0000M1", t, reply);
            t += 7.3;
            simulator.advance(t);
        }
        if (t >= 60.0 * (minute + 1)) {
            ++minute;
            simulator.receive(load, t, reply);
            simulator.receive("\r\n\x01zz?R", t, reply);
            simulator.receive("S", t, reply);
            simulator.receive("B0611", t, reply);  // left open: it takes what follows up to its 120 characters
            ASSERT_GE(reply.size(), 2u);
            EXPECT_EQ(reply.substr(reply.size() - 2), "\r\n");
            replyBytes += reply.size();
            reply.clear();
            ASSERT_LE(waterfall.columnCount(), waterfall.maxColumns());
            ASSERT_LE(simulator.reader().pendingBytes(), sim::maxBeaconLoadLength);
            ASSERT_LE(simulator.device().heldSteps(), 64u);
            if (minute == 5) heldAfterFiveMinutes = heldKiB();
        }
    }
    simulator.finish(t);
    EXPECT_GE(minute, 60);
    EXPECT_GT(log.lines, 400000u);  // the traffic was real
    EXPECT_GT(replyBytes, 60u * 40);
    // The whole hour went into pictures one after another (none taken here,
    // so only counted), each at most its columns wide; the last holds the end.
    const double pictureSeconds = static_cast<double>(waterfall.maxColumns()) * waterfall.binSeconds();
    EXPECT_GT(waterfall.pictureNumber(), 60);
    EXPECT_LE(waterfall.pictureStartSeconds(), t);
    EXPECT_GE(waterfall.pictureStartSeconds() + pictureSeconds, t);
    long heldAtEnd = heldKiB();
    if (heldAfterFiveMinutes > 0 && heldAtEnd > 0) {
        EXPECT_LT(heldAtEnd - heldAfterFiveMinutes, 4096)
            << "KiB held grew from " << heldAfterFiveMinutes << " to " << heldAtEnd;
    }
}

}  // namespace
