// SPDX-License-Identifier: GPL-3.0-or-later
// The PM QoS request on Linux: open /dev/cpu_dma_latency, write the value as
// a 32-bit integer, keep the descriptor; closing it ends the request. The
// device is root's unless a udev rule gives it to the dialout group.
#include <fcntl.h>
#include <unistd.h>

#include "engine/latency_request.h"

namespace pelmar {
namespace {

class KernelLatencyRequest final : public LatencyRequest {
public:
    ~KernelLatencyRequest() override { release(); }

    void acquire(std::int32_t microseconds) override {
        if (refused_ || (fd_ >= 0 && value_ == microseconds)) return;
        if (fd_ < 0) fd_ = ::open("/dev/cpu_dma_latency", O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {  // not ours to ask: keying goes on without it, and no more tries are made
            refused_ = true;
            return;
        }
        if (::write(fd_, &microseconds, sizeof microseconds) == static_cast<ssize_t>(sizeof microseconds))
            value_ = microseconds;
        else
            release();
    }

    void release() override {
        if (fd_ < 0) return;
        ::close(fd_);
        fd_ = -1;
        value_ = -1;
    }

private:
    int fd_ = -1;
    std::int32_t value_ = -1;
    bool refused_ = false;
};

class NoLatencyRequest final : public LatencyRequest {
public:
    void acquire(std::int32_t) override {}
    void release() override {}
};

}  // namespace

std::unique_ptr<LatencyRequest> makeKernelLatencyRequest() { return std::make_unique<KernelLatencyRequest>(); }
std::unique_ptr<LatencyRequest> makeNoLatencyRequest() { return std::make_unique<NoLatencyRequest>(); }

}  // namespace pelmar
