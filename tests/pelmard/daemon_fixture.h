// SPDX-License-Identifier: GPL-3.0-or-later
// What the pelmard tests share: a station folder with its JUV.SET, the
// program started there with its stderr in a file, the bytes a run of
// characters puts on the line, and a socket standing in for the service
// manager's.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "keying/character_schedule.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace pelmard::testing {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto patience = 30s;  // generous: the machine may be loaded

// Presets: 1 fast ASK, 2 very slow ASK; messages: 1 "TEST", 2 `message2`, 3 a dash, 4 "NEW".
inline std::string daemonSetupText(const std::string& port, const std::string& message2 = "EIS") {
    return port + "\r\n9600\r\n20000000\r\n136500\r\n0\r\n"
           "ASK fast,0,5,0.02\r\nASK very slow,0,5,5\r\n"
           "p3,0,0,0.1\r\np4,0,0,0.1\r\np5,0,0,0.1\r\np6,0,0,0.1\r\np7,0,0,0.1\r\np8,0,0,0.1\r\np9,0,0,0.1\r\n"
           "p10,0,0,0.1\r\nTEST\r\n" +
           message2 + "\r\nT\r\nNEW\r\n";
}

// The thread's "T" before each character, then its keying in fast ASK.
inline std::string lineFor(const std::string& text) {
    keying::KeyingParameters params;
    params.keyingMode = 0;
    params.elementSeconds = 0.02;
    params.shiftSteps = 5;
    params.shiftHex = "05";
    keying::CharacterKeyer keyer;
    std::string line;
    for (unsigned char c : text) {
        line += "T";
        for (const keying::KeyingStep& step : keying::scheduleCharacter(keyer, c, params))
            if (step.kind == keying::KeyingStep::Kind::command) line += step.command;
    }
    return line;
}

inline std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class StationFolder {
public:
    StationFolder() : dir_("pelmard") {}
    const fs::path& path() const { return dir_.path(); }
    // Replaced in one step, so the program never reads half of it.
    void writeSetup(const std::string& text) {
        std::ofstream(path() / "JUV.SET.new", std::ios::binary) << text;
        fs::rename(path() / "JUV.SET.new", path() / "JUV.SET");
    }
    // `name` in the folder made a symbolic link to `target`, in one step.
    void pointLink(const std::string& name, const fs::path& target) {
        fs::remove(path() / (name + ".new"));
        fs::create_symlink(target, path() / (name + ".new"));
        fs::rename(path() / (name + ".new"), path() / name);
    }

private:
    testing_support::ScratchDir dir_;
};

// pelmard in `folder`, stderr and stdout in pelmard.log there; the service
// manager's socket and the journal's stream are not inherited unless given,
// and the rigctld face is off unless given (tests run side by side, and
// 4532 may be another program's).
class Pelmard {
public:
    Pelmard(const fs::path& folder, std::vector<std::string> args, std::vector<std::string> environment = {})
        : child_(folder, withProgram(std::move(args)), withDefaults(std::move(environment)), "pelmard.log") {}

    pelmar::testing::ChildProcess& process() { return child_; }
    std::string log() const { return child_.output(); }
    // Waits until the log holds `text` `count` times.
    bool waitForLog(const std::string& text, std::size_t count = 1) {
        const auto end = std::chrono::steady_clock::now() + patience;
        while (occurrences(log(), text) < count) {
            if (std::chrono::steady_clock::now() > end || !child_.running()) return occurrences(log(), text) >= count;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    std::optional<int> terminate(int signal = SIGTERM) {
        child_.signal(signal);
        return child_.waitForExit(patience);
    }

private:
    static std::vector<std::string> withProgram(std::vector<std::string> args) {
        if (std::find(args.begin(), args.end(), "--rigctld") == args.end()) args.insert(args.begin(), {"--rigctld", "off"});
        args.insert(args.begin(), PELMARD_PROGRAM);
        return args;
    }
    static std::vector<std::string> withDefaults(std::vector<std::string> environment) {
        for (const std::string name : {"NOTIFY_SOCKET=", "JOURNAL_STREAM="}) {
            bool given = false;
            for (const std::string& e : environment) given = given || e.rfind(name, 0) == 0;
            if (!given) environment.push_back(name);
        }
        return environment;
    }
    pelmar::testing::ChildProcess child_;
};

// A datagram socket where the program's notices arrive, as systemd's would.
class NotifySocket {
public:
    explicit NotifySocket(const fs::path& path) : path_(path.string()) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        EXPECT_LT(path_.size(), sizeof address.sun_path);
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~NotifySocket() { ::close(fd_); }
    std::string environment() const { return "NOTIFY_SOCKET=" + path_; }
    // The next notice of a state, or nothing when none came within the
    // patience; the status texts that come between are kept apart.
    std::optional<std::string> next() {
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(patience).count())) != 1) return std::nullopt;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n < 0) return std::nullopt;
            std::string notice(buffer, static_cast<std::size_t>(n));
            if (notice.rfind("STATUS=", 0) != 0) return notice;
            statuses.push_back(notice.substr(7));
        }
    }
    std::vector<std::string> statuses;

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace pelmard::testing
