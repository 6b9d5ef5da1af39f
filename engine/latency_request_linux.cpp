// SPDX-License-Identifier: GPL-3.0-or-later
// The PM QoS requests on Linux. The whole machine's: open /dev/cpu_dma_latency,
// write the value as a 32-bit integer, keep the descriptor; closing it ends the
// request. One CPU's: its sysfs file, written as text. Both are root's unless a
// udev rule gives them to the dialout group.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/latency_request.h"

namespace pelmar {
namespace {

class KernelLatencyRequest final : public LatencyRequest {
public:
    explicit KernelLatencyRequest(std::filesystem::path device) : device_(std::move(device)) {}
    ~KernelLatencyRequest() override { release(); }

    void acquire(std::int32_t microseconds) override {
        if (refused_ || (fd_ >= 0 && value_ == microseconds)) return;
        if (fd_ < 0) fd_ = ::open(device_.c_str(), O_WRONLY | O_CLOEXEC);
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
    std::filesystem::path device_;
    int fd_ = -1;
    std::int32_t value_ = -1;
    bool refused_ = false;
};

// The file's text without its line end; nullopt where it cannot be read.
std::optional<std::string> readText(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n < 0) return std::nullopt;
    std::string text(buffer, static_cast<std::size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// One write of the whole text, as sysfs takes it (the kernel checks it there).
bool writeText(const std::filesystem::path& file, const std::string& text) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && whole;
}

class CpuLatencyRequest final : public LatencyRequest {
public:
    CpuLatencyRequest(std::filesystem::path file, std::unique_ptr<LatencyRequest> fallback)
        : file_(std::move(file)), fallback_(fallback ? std::move(fallback) : makeNoLatencyRequest()) {}
    ~CpuLatencyRequest() override { release(); }

    void acquire(std::int32_t microseconds) override {
        if (refused_) return fallback_->acquire(microseconds);
        const std::string text = resumeLatencyText(microseconds);
        if (previous_ && written_ == text) return;
        const std::optional<std::string> before = previous_ ? previous_ : readText(file_);
        if (!before || !writeText(file_, text)) {  // an older kernel, or the file taken away: the whole machine's
            release();
            refused_ = true;
            return fallback_->acquire(microseconds);
        }
        previous_ = before;
        written_ = text;
    }

    void release() override {
        if (refused_) return fallback_->release();
        if (!previous_) return;
        // Changed since by someone else (an administrator, another program): theirs stays.
        if (readText(file_) == written_) writeText(file_, *previous_);
        previous_.reset();
    }

private:
    std::filesystem::path file_;
    std::unique_ptr<LatencyRequest> fallback_;
    std::optional<std::string> previous_;  // the file's value before the take, while held
    std::string written_;
    bool refused_ = false;
};

class NoLatencyRequest final : public LatencyRequest {
public:
    void acquire(std::int32_t) override {}
    void release() override {}
};

// Opening for writing is the whole test: it changes nothing (the device's new
// request asks for nothing until a value is written, and is gone at the close).
std::string openForWriting(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    return {};
}

}  // namespace

std::unique_ptr<LatencyRequest> makeKernelLatencyRequest(const std::filesystem::path& device) {
    return std::make_unique<KernelLatencyRequest>(device);
}

std::unique_ptr<LatencyRequest> makeCpuLatencyRequest(int cpu, std::unique_ptr<LatencyRequest> fallback,
                                                      const std::filesystem::path& folder) {
    return std::make_unique<CpuLatencyRequest>(cpuLatencyFile(cpu, folder), std::move(fallback));
}

std::unique_ptr<LatencyRequest> makeNoLatencyRequest() { return std::make_unique<NoLatencyRequest>(); }

LatencyChoice chooseLatencyRequest(std::optional<int> cpu, const LatencyPaths& paths) {
    const std::string deviceRefusal = openForWriting(paths.device);
    std::string cpuRefusal = "the keying thread is not pinned";
    if (cpu) {
        const std::filesystem::path file = cpuLatencyFile(*cpu, paths.cpuFolder);
        cpuRefusal = openForWriting(file);
        if (cpuRefusal.empty())
            return {LatencyScope::keyingCpu,
                    makeCpuLatencyRequest(*cpu, makeKernelLatencyRequest(paths.device), paths.cpuFolder),
                    latencyNotice(LatencyScope::keyingCpu, *cpu, paths, {}, {})};
    }
    if (deviceRefusal.empty())
        return {LatencyScope::wholeMachine, makeKernelLatencyRequest(paths.device),
                latencyNotice(LatencyScope::wholeMachine, cpu, paths, cpuRefusal, {})};
    return {LatencyScope::none, makeNoLatencyRequest(),
            latencyNotice(LatencyScope::none, cpu, paths, cpuRefusal, deviceRefusal)};
}

}  // namespace pelmar
