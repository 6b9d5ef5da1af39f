// SPDX-License-Identifier: GPL-3.0-or-later
// A reader's terminal for the documents' shell examples: an interactive bash
// in a tmux pane of its own, in a network namespace of its own (so the
// documents' ports, rigctld's 4532 and cwdaemon's 6789, are the pane's alone
// and never meet another run's), in a scratch home with the built programs and
// the systemd stand-ins first on PATH. What the pane shows is kept whole, and
// each command's exit status is written down by the prompt.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "tests/packaging/shell.h"

namespace packaging_testing {

using namespace std::chrono_literals;

// Polls `done` until it holds, with room for a loaded machine; false on real absence.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::seconds timeout = 60s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return done();
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

class ReaderPane {
public:
    // `folder` is the session's scratch folder: the home, the working folder
    // and the tmux socket are in it. `path` goes before the system's folders.
    ReaderPane(const fs::path& folder, const std::string& path, const std::string& display)
        : folder_(folder), socket_(folder / "tmux.sock"), transcript_(folder / "transcript"),
          statuses_(folder / "statuses") {
        // The sanitizers' settings of a sanitizer tree's run reach the programs too.
        std::string sanitizers;
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
            if (const char* value = std::getenv(name)) sanitizers += std::string(name) + "=" + shellQuoted(value) + " ";
        const std::string shellLine =
            "env -i " + sanitizers + "HOME=" + shellQuoted((folder / "home").string()) + " PATH=" + shellQuoted(path + ":/usr/bin:/bin:/usr/sbin:/sbin") +
            " TERM=xterm LANG=C.UTF-8 " + (display.empty() ? "" : "DISPLAY=" + display + " ") +
            "PS1='$ ' PROMPT_COMMAND=" + shellQuoted("echo $? >>" + statuses_.string()) + " bash --norc --noprofile -i";
        // The namespace's loopback is down until brought up. The tmux server
        // and everything run in the pane stay in the namespaces; a PID
        // namespace of their own too, whose first process (the sleep) unshare
        // kills when it is ended, and with it whatever a failed example left
        // (the sleep ends by itself after the test's own time limit, should
        // the test be killed); its own /proc, which LeakSanitizer reads its
        // threads from.
        const std::string inside = "ip link set lo up && tmux -S " + shellQuoted(socket_.string()) +
                                   " -f /dev/null new-session -d -x 200 -y 50 -s docs -c " +
                                   shellQuoted((folder / "work").string()) + " " + shellQuoted(shellLine) +
                                   " && exec sleep 900";
        const Result started = run("sh -c " + shellQuoted("unshare -rn --pid --fork --mount-proc --kill-child sh -c " + shellQuoted(inside) +
                                                          " >/dev/null 2>&1 </dev/null & echo $!"),
                                   folder);
        namespaces_ = std::atoi(started.out.c_str());
        if (namespaces_ <= 0 || !waitUntil([&] { return fs::exists(socket_); })) return;
        tmux("pipe-pane -t docs -o " + shellQuoted("cat >>" + shellQuoted(transcript_.string())));
        started_ = waitUntil([&] { return statusCount() >= 1; });
    }
    ~ReaderPane() {
        if (started_) {
            // What the examples left running is ended as a reader would, so it
            // switches the carrier off and writes its outputs.
            type("kill $(jobs -p) $(cat ~/.prelude-pids 2>/dev/null) 2>/dev/null; wait");
            waitUntil([&] { return statusCount() >= typed_ + 1; }, 30s);
            tmux("kill-server");
        }
        // unshare waits out SIGTERM for its child; its end (SIGKILL) takes the namespaces down.
        if (namespaces_ > 0) ::kill(namespaces_, SIGKILL);
    }
    ReaderPane(const ReaderPane&) = delete;
    ReaderPane& operator=(const ReaderPane&) = delete;

    bool started() const { return started_; }

    // Types one line and Enter, as a reader pastes it.
    void type(const std::string& line) {
        ++typed_;
        tmux("send-keys -t docs -l -- " + shellQuoted(line));
        tmux("send-keys -t docs Enter");
    }
    void key(const std::string& name) { tmux("send-keys -t docs " + name); }

    std::size_t shown() const {
        std::error_code e;
        const auto n = fs::file_size(transcript_, e);
        return e ? 0 : static_cast<std::size_t>(n);
    }
    // What the pane showed since `offset`, as text: the terminal's control
    // sequences and carriage returns taken out.
    std::string since(std::size_t offset) const {
        static const std::regex controls("\x1b(\\[[?0-9;]*[A-Za-z]|[()][A-Z0-9]|[=>])|\r");
        const std::string all = readFile(transcript_);
        return offset < all.size() ? std::regex_replace(all.substr(offset), controls, "") : "";
    }
    std::string screen() { return tmux("capture-pane -p -t docs"); }

    // The prompt has come back after every line typed so far.
    bool waitForPrompt(std::chrono::seconds timeout = 60s) {
        return waitUntil([&] { return statusCount() >= typed_ + 1; }, timeout);
    }
    int lastStatus() const {
        std::ifstream in(statuses_);
        std::string line, last;
        while (std::getline(in, line)) last = line;
        return last.empty() ? -1 : std::stoi(last);
    }

private:
    int statusCount() const {
        std::ifstream in(statuses_);
        int n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    }
    std::string tmux(const std::string& command) {
        return run("tmux -S " + shellQuoted(socket_.string()) + " " + command, folder_).out;
    }

    fs::path folder_, socket_, transcript_, statuses_;
    bool started_ = false;
    int typed_ = 0;
    pid_t namespaces_ = 0;  // unshare, outside the namespaces
};

}  // namespace packaging_testing
