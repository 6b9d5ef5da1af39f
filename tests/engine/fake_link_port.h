// SPDX-License-Identifier: GPL-3.0-or-later
// A port for the link's tests: records every call in order, refuses the
// settings it is told to, and can play a device that goes away or a line
// that stalls.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/exciter_link.h"

namespace pelmar::testing {

class FakeLinkPort : public LinkPort {
public:
    struct Log {
        std::mutex mutex;
        std::vector<std::string> calls;
        std::vector<std::string> writes;
        std::set<std::string> refused;    // setting names that return false
        serial::OpenStatus openResult = serial::OpenStatus::ok;
        bool goneOnWrite = false;
        bool stalled = false;             // every write is held off past its wait: lost
        bool flushFreesTheLine = false;   // a stalled line takes bytes again once flushed
        serial::DeviceIdentity identity;  // of the device each open finds
        std::function<void(std::string_view)> duringWrite;  // runs inside each write, no lock held
    };

    explicit FakeLinkPort(Log& log) : log_(log) {}

    serial::OpenStatus open(std::string_view field) override {
        std::lock_guard lock(log_.mutex);
        log_.calls.push_back("open " + std::string(field));
        if (open_) return serial::OpenStatus::alreadyOpen;
        if (log_.openResult == serial::OpenStatus::ok) open_ = true;
        return log_.openResult;
    }
    bool isOpen() const override {
        std::lock_guard lock(log_.mutex);
        return open_;
    }
    bool setBaudRate(std::int64_t baud) override { return setting("baud " + std::to_string(baud), "baud"); }
    bool setRaw8N1() override { return setting("8N1", "8N1"); }
    bool setCtsFlowControl(bool on) override { return setting(on ? "cts on" : "cts off", "cts"); }
    bool setDsrFlowControl(bool on) override { return setting(on ? "dsr on" : "dsr off", "dsr"); }
    serial::WriteStatus write(std::string_view bytes) override {
        if (log_.duringWrite) log_.duringWrite(bytes);
        std::lock_guard lock(log_.mutex);
        if (!open_) return serial::WriteStatus::notOpen;
        if (log_.goneOnWrite) {
            open_ = false;
            return serial::WriteStatus::deviceGone;
        }
        log_.calls.push_back("write " + std::string(bytes));
        if (log_.stalled) return serial::WriteStatus::lost;
        log_.writes.emplace_back(bytes);
        return serial::WriteStatus::ok;
    }
    void discardInput() override {
        std::lock_guard lock(log_.mutex);
        log_.calls.push_back("discard");
    }
    void flushOutput() override {
        std::lock_guard lock(log_.mutex);
        log_.calls.push_back("flush");
        if (log_.flushFreesTheLine) log_.stalled = false;
    }
    std::optional<serial::DeviceIdentity> identityAt(std::string_view) const override {
        std::lock_guard lock(log_.mutex);
        if (log_.identity.number.empty()) return std::nullopt;  // unknown until opened
        return log_.identity;
    }
    serial::DeviceIdentity identity() const override {
        std::lock_guard lock(log_.mutex);
        return open_ ? log_.identity : serial::DeviceIdentity{};
    }
    void close() override {
        std::lock_guard lock(log_.mutex);
        log_.calls.push_back("close");
        open_ = false;
    }

private:
    bool setting(const std::string& call, const std::string& name) {
        std::lock_guard lock(log_.mutex);
        log_.calls.push_back(call);
        return log_.refused.count(name) == 0;
    }

    Log& log_;
    bool open_ = false;
};

}  // namespace pelmar::testing
