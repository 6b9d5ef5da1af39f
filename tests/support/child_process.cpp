// SPDX-License-Identifier: GPL-3.0-or-later
// Child processes for the window tests; see child_process.h. Everything the
// child needs is built before fork, so between fork and exec it only makes
// system calls, whatever threads the parent runs.
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/support/tools.h"

extern char** environ;

namespace pelmar::testing {
namespace {

// A NULL-ended list of pointers into `texts`, for exec.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& t : texts) list.push_back(t.data());
    list.push_back(nullptr);
    return list;
}

// This process's environment with `added` put in place of any entries of the same names.
std::vector<std::string> environmentWith(const std::vector<std::string>& added) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& a : added) {
            const std::size_t name = a.find('=');  // the name and its "="
            replaced = replaced || (name != std::string::npos && entry.compare(0, name + 1, a, 0, name + 1) == 0);
        }
        if (!replaced) entries.push_back(entry);
    }
    entries.insert(entries.end(), added.begin(), added.end());
    return entries;
}

int statusOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

// Forks a child that never outlives this process and execs `argv` with `environment`;
// -1 when no child could be made. `folder` and `output` are taken only when not empty.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& folder, const std::string& output) {
    // Also linked without GoogleTest (the session driver): an unlisted program is refused, loudly.
    if (argv.empty() || !testing_support::listed(argv.front())) {
        std::fprintf(stderr, "%s\n", testing_support::unlistedMessage(argv.empty() ? "" : argv.front()).c_str());
        return -1;
    }
    std::vector<std::string> args = argv, env = environmentWith(environment);
    std::vector<char*> argp = pointers(args), envp = pointers(env);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(126);  // the parent ended before the line above
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
    if (!output.empty()) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
    }
    ::execvpe(argp[0], argp.data(), envp.data());
    ::_exit(127);
}

}  // namespace

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ChildProcess::ChildProcess(const std::filesystem::path& folder, const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment, const std::string& outputName)
    : output_(folder / outputName) {
    pid_ = spawn(argv, environment, folder.string(), output_.string());
    if (pid_ > 0) pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pid_ < 0) status_ = 127;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (pidfd_ >= 0) ::close(pidfd_);
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    struct pollfd p {pidfd_, POLLIN, 0};
    if (!status_ && pidfd_ >= 0 && ::poll(&p, 1, static_cast<int>(timeout.count())) == 1) {
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        status_ = statusOf(raw);
    }
    return status_;
}

bool ChildProcess::signal(int number) {
    // Through its pidfd: never another process that took its number since.
    return !status_ && pidfd_ >= 0 && ::syscall(SYS_pidfd_send_signal, pidfd_, number, nullptr, 0) == 0;
}

std::string ChildProcess::output() const { return fileText(output_); }

std::optional<int> runToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    const pid_t pid = spawn(argv, environment, {}, {});
    if (pid < 0) return std::nullopt;
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0)
        if (errno != EINTR) return std::nullopt;
    const int status = statusOf(raw);
    if (status == 127) return std::nullopt;  // exec failed
    return status;
}

}  // namespace pelmar::testing
