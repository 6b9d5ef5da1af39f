// SPDX-License-Identifier: GPL-3.0-or-later
// The exciter-sim child process for the tests; see sim_process.h.
#include "sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef EXCITER_SIM_PROGRAM
#error "EXCITER_SIM_PROGRAM must name the exciter-sim binary"
#endif

namespace simtest {

// A file that can't be opened gives an empty string, not an error, so the log and stderr readers
// below can be polled before the program has created its files.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// Removes the folders at exit when every test passed; a failure leaves them to look at.
struct ScratchFolders {
    std::vector<std::string> paths;
    ~ScratchFolders() {
        if (::testing::UnitTest::GetInstance()->Failed()) return;
        for (const auto& path : paths) std::filesystem::remove_all(path);
    }
};

}  // namespace

std::string freshDir(const std::string& name) {
    static ScratchFolders scratch;
    // The process and a count in the name: neither another test program nor a
    // second folder of the same name in this one ever shares it.
    std::string dir = ::testing::TempDir() + "exciter-sim-" + name + "-" + std::to_string(::getpid()) + "-" +
                      std::to_string(scratch.paths.size() + 1);
    // Process numbers get reused, so a folder left by an earlier failed run could have this very
    // name; its old log would satisfy a search too early.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    scratch.paths.push_back(dir);
    return dir;
}

// On a failed fork or exec the pipe reaches end of file without a line, so both end up in the same
// "no device path" branch as a program that exits early. With expectDevice false that branch is
// silent, and the caller goes on to wait() for the exit status.
SimProcess::SimProcess(const std::vector<std::string>& args, const std::string& outDir,
                       std::chrono::milliseconds timeout, bool expectDevice)
    : outDir_(outDir) {
    int out[2];
    // Close-on-exec keeps both pipe ends out of the program; the dup2 copy on descriptor 1 doesn't
    // inherit the flag and survives.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe";
        return;
    }
    std::vector<std::string> all = {EXCITER_SIM_PROGRAM, "--out", outDir};
    all.insert(all.end(), args.begin(), args.end());
    std::string errPath = outDir + "/stderr.txt";
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], 1);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) ::dup2(err, 2);
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        // execv returns only on failure. _exit then skips the static destructors copied from the
        // parent, so the child can't delete the scratch folders.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    stdoutFd_ = out[0];
    // The first line is the device path.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    // The path may come in pieces, so each pass waits only for what is left of the one deadline.
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        struct pollfd p = {stdoutFd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[256];
        ssize_t n = ::read(stdoutFd_, buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    if (line.find('\n') == std::string::npos) {
        if (expectDevice) ADD_FAILURE() << "exciter-sim gave no device path; stderr: " << stderrText();
        return;
    }
    devicePath_ = line.substr(0, line.find('\n'));
}

SimProcess::~SimProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (stdoutFd_ >= 0) ::close(stdoutFd_);
}

// An empty result means a timeout, death by a signal or no child; after a timeout pid_ is kept, so
// the call can be repeated.
std::optional<int> SimProcess::wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return std::nullopt;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // Once reaped, the number may belong to another process, so the destructor and stop()
            // must no longer signal it.
            pid_ = -1;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::optional<int> SimProcess::stop(int signal, std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return std::nullopt;
    ::kill(pid_, signal);
    return wait(timeout);
}

// Works only until wait() reaps the child; after that the path names no process, the text is empty
// and the result is -1.
double SimProcess::cpuSeconds() const {
    std::string stat = readFile("/proc/" + std::to_string(pid_) + "/stat");
    // The program name stands in parentheses and may itself hold spaces or a parenthesis, so
    // counting starts after the last one, at field 3.
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {  // fields 14 and 15: utime, stime
        if (i == 14) user = std::stoull(field);
        if (i == 15) system = std::stoull(field);
    }
    // The fields count clock ticks: 150 user and 50 system at 100 ticks a second give 2.0.
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

bool SimProcess::waitForLog(const std::string& text, std::chrono::milliseconds timeout) const {
    for (const auto until = std::chrono::steady_clock::now() + timeout;;) {
        // The log is searched before the clock is checked, so text already there succeeds even
        // with a zero timeout.
        if (logText().find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string SimProcess::logText() const { return readFile(outDir_ + "/exciter-sim.log"); }
std::string SimProcess::stderrText() const { return readFile(outDir_ + "/stderr.txt"); }

}  // namespace simtest
