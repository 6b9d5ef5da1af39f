// SPDX-License-Identifier: GPL-3.0-or-later
// A CPU wake-up latency request to the kernel: while one is held, idle CPUs
// stay in sleep states they can leave within the asked time. The program's one
// door to it; logic sees only this interface, tests a fake that records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/thread_pinning.h"

namespace pelmar {

class LatencyRequest {
public:
    virtual ~LatencyRequest() = default;
    // Asks for wake-ups within `microseconds`; again while held, it changes the value.
    virtual void acquire(std::int32_t microseconds) = 0;
    virtual void release() = 0;  // nothing held: nothing happens
};

inline constexpr const char* wholeMachineLatencyDevice = "/dev/cpu_dma_latency";

// Through the kernel's PM QoS device: the request lasts while the device
// stays open, and holds every CPU of the machine. Where it cannot be opened
// (not permitted, no such device) acquire() does nothing, silently: keying
// runs the same without.
std::unique_ptr<LatencyRequest> makeKernelLatencyRequest(
    const std::filesystem::path& device = wholeMachineLatencyDevice);

// One CPU's own constraint, its power/pm_qos_resume_latency_us under `folder`:
// taken by writing the value, released by writing back what the file held
// before, unless someone else has changed it since. Where the file refuses
// the value, `fallback` is asked instead from then on.
std::unique_ptr<LatencyRequest> makeCpuLatencyRequest(int cpu, std::unique_ptr<LatencyRequest> fallback,
                                                      const std::filesystem::path& folder = cpuSysfsFolder);
std::filesystem::path cpuLatencyFile(int cpu, const std::filesystem::path& folder = cpuSysfsFolder);

// What the per-CPU file takes for `microseconds`. There "0" means no
// constraint at all and "n/a" the strictest one (no idle state but polling),
// so 0 µs is written "n/a"; a number above 0 as itself.
std::string resumeLatencyText(std::int32_t microseconds);

// Never asks for anything.
std::unique_ptr<LatencyRequest> makeNoLatencyRequest();

enum class LatencyScope {
    keyingCpu,     // the keying CPU's own file: the other CPUs sleep as they like
    wholeMachine,  // the PM QoS device: every CPU of the machine
    none,          // neither can be written
};

struct LatencyChoice {
    LatencyScope scope = LatencyScope::none;
    std::unique_ptr<LatencyRequest> request;
    std::string notice;  // which one is in force, for the log at start
};

struct LatencyPaths {
    std::filesystem::path cpuFolder = cpuSysfsFolder;
    std::filesystem::path device = wholeMachineLatencyDevice;
};

// What the log says at start of the one in force; the refusals say why the
// stricter ones are not (the system's words).
std::string latencyNotice(LatencyScope scope, std::optional<int> cpu, const LatencyPaths& paths,
                          const std::string& cpuRefusal, const std::string& deviceRefusal);

// The keying CPU's file where the thread is pinned (`cpu`) and the file opens
// for writing, else the whole machine's device where that opens, else none.
LatencyChoice chooseLatencyRequest(std::optional<int> cpu, const LatencyPaths& paths = {});

}  // namespace pelmar
