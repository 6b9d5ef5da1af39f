// SPDX-License-Identifier: GPL-3.0-or-later
// The serial link's port of the timing benchmarks: the real serial port with
// a stamp after every write, and the writing thread's processor clock and
// scheduling, read while it runs.
#pragma once

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bench/line_timing.h"
#include "engine/exciter_link.h"

namespace bench {

// The serial link's port with a stamp after every write, and the clock of the
// thread that writes, for its processor time.
class StampingPort final : public pelmar::LinkPort {
public:
    explicit StampingPort(TimedRun& run) : run_(run), port_(pelmar::makeSerialLinkPort()) {}

    serial::OpenStatus open(std::string_view portField) override { return port_->open(portField); }
    bool isOpen() const override { return port_->isOpen(); }
    bool setBaudRate(std::int64_t baud) override { return port_->setBaudRate(baud); }
    bool setRaw8N1() override { return port_->setRaw8N1(); }
    bool setCtsFlowControl(bool on) override { return port_->setCtsFlowControl(on); }
    bool setDsrFlowControl(bool on) override { return port_->setDsrFlowControl(on); }
    void discardInput() override { port_->discardInput(); }
    void close() override { port_->close(); }
    serial::WriteStatus write(std::string_view bytes) override {
        const serial::WriteStatus status = port_->write(bytes);
        const Steady::time_point at = Steady::now();
        std::lock_guard lock(mutex_);
        if (stopped_) return status;
        if (!writer_) writer_ = describeWriter();
        run_.written.push_back(at);
        written_.emplace_back(bytes);
        return status;
    }

    // Called while the writing thread still runs.
    double writerCpuSeconds() {
        std::lock_guard lock(mutex_);
        timespec t{};
        if (!writer_ || ::clock_gettime(writer_->cpuClock, &t) != 0) return 0;
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    }
    std::string scheduling() {
        std::lock_guard lock(mutex_);
        return writer_ ? writer_->scheduling : std::string("no writes");
    }
    // What comes after is not the run's: the carrier-off that every end of the link writes.
    void stopStamping() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    std::vector<std::string> written() {
        std::lock_guard lock(mutex_);
        return written_;
    }

private:
    struct Writer {
        clockid_t cpuClock;
        std::string scheduling;
    };
    static Writer describeWriter() {
        Writer w{};
        ::pthread_getcpuclockid(::pthread_self(), &w.cpuClock);
        sched_param param{};
        int policy = 0;
        ::pthread_getschedparam(::pthread_self(), &policy, &param);
        const long slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        w.scheduling = (policy == SCHED_FIFO ? "FIFO " + std::to_string(param.sched_priority) : std::string("normal")) +
                       ", slack " + std::to_string(slack) + " ns";
        return w;
    }

    TimedRun& run_;
    std::unique_ptr<pelmar::LinkPort> port_;
    std::mutex mutex_;
    std::optional<Writer> writer_;
    std::vector<std::string> written_;
    bool stopped_ = false;
};

}  // namespace bench
