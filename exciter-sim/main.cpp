// exciter-sim: the virtual exciter as a program. The pump around Simulator:
// a pseudo-terminal whose bytes a reader thread stamps as they arrive, a poll
// that sleeps until stamped bytes, the next beacon step or the next picture,
// signals through a self-pipe, and the outputs written at the end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "exciter-sim/line_reader.h"
#include "exciter-sim/options.h"
#include "exciter-sim/png_file.h"
#include "exciter-sim/simulator.h"
#include "serial/serial_port.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

bool installSignals(std::string& error) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

struct timespec toTimespec(double seconds) {
    if (seconds < 0) seconds = 0;
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(seconds);
    ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9) + 1000;  // never early
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

// A controller that dies with the port open leaves the terminal in exclusive
// mode, and because our own descriptor keeps the terminal alive nothing would
// ever clear it: no one but root could open the port again. Exclusive mode
// with nobody holding the port's lock is such a leftover, and is cleared.
bool clearLeftoverExclusiveMode(int slaveFd) {
    int exclusive = 0;
    if (::ioctl(slaveFd, TIOCGEXCL, &exclusive) != 0 || !exclusive) return false;
    if (::flock(slaveFd, LOCK_EX | LOCK_NB) != 0) return false;  // a controller holds the port
    ::ioctl(slaveFd, TIOCNXCL);
    ::flock(slaveFd, LOCK_UN);
    return true;
}

int fail(const std::string& text) {
    std::fprintf(stderr, "exciter-sim: %s\n", text.c_str());
    return 1;
}

std::chrono::steady_clock::time_point wallClockAfter(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

int main(int argc, char** argv) {
    const exciter::CommandLine line = exciter::parseCommandLine(sim::commandLine, argc, argv);
    if (auto status = exciter::handleCommonOptions(sim::commandLine, line)) return *status;
    std::string error;
    auto options = sim::optionsFrom(line, error);
    if (!options) return exciter::usageError(sim::commandLine, error);
    std::error_code ec;
    std::filesystem::create_directories(options->outDir, ec);
    const std::string logPath = options->outDir + "/" + sim::logFileName;
    std::FILE* logFile = std::fopen(logPath.c_str(), "w");
    if (!logFile) return fail("cannot create " + logPath + ": " + std::strerror(errno));
    if (!installSignals(error)) return fail(error);

    auto pty = serial::openPseudoTerminal(&error);
    if (!pty) return fail("no pseudo-terminal: " + error);

    if (!options->setupFile.empty()) {
        std::ofstream setup(options->setupFile, std::ios::binary | std::ios::trunc);
        setup << sim::setupFileText(pty->slavePath, options->clockHz);
        if (!setup.flush()) return fail("cannot write " + options->setupFile);
    }
    // The first line is the device path; whoever started us waits for it.
    std::printf("%s\n", pty->slavePath.c_str());
    std::fflush(stdout);

    sim::FileLog log(logFile);
    sim::SimulatorConfig config = sim::simulatorConfig(*options);
    sim::Simulator simulator(config, log);
    if (simulator.recorder() && !simulator.recorder()->ok())
        return fail(simulator.recorder()->error());

    const auto start = std::chrono::steady_clock::now();
    const double speed = options->speed;
    auto now = [start, speed] {
        return speed * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    sim::LineReader reader(pty->masterFd, now, speed, options->baud);
    if (!reader.start(error)) return fail(error);
    log.line(0.0, "power-up", "on " + pty->slavePath + ", " + simulator.device().reportText().substr(0, simulator.device().reportText().size() - 2));
    std::fflush(logFile);

    const double end = options->seconds < 0 ? -1.0 : options->seconds * speed;
    constexpr double portCheckSeconds = 1.0;  // wall clock
    auto nextPortCheck = std::chrono::steady_clock::now();
    const std::string pngPath = options->outDir + "/" + sim::waterfallFileName;
    const bool pngWhileRunning = options->pngEverySeconds > 0;
    auto nextPng = wallClockAfter(options->pngEverySeconds);
    bool stop = false;
    std::string reply;
    // What the reader stamped, carried out in order; an answer goes back on the line.
    auto receive = [&](std::vector<sim::StampedChunk> chunks) {
        for (sim::StampedChunk& chunk : chunks) {
            double at = chunk.at;
            if (end >= 0 && at > end) at = end;
            if (!chunk.error.empty()) {
                log.line(at, "line", chunk.error);
                continue;
            }
            simulator.receive(chunk.bytes, at, reply);
        }
        if (!reply.empty()) {
            ssize_t n = ::write(pty->masterFd, reply.data(), reply.size());
            if (n < static_cast<ssize_t>(reply.size())) log.line(now(), "line", "answer not taken by the line, dropped");
            reply.clear();
        }
    };
    while (!stop) {
        if (std::chrono::steady_clock::now() >= nextPortCheck) {
            if (clearLeftoverExclusiveMode(pty->slaveFd))
                log.line(now(), "line", "exclusive mode left by a program that ended without closing the port: cleared");
            nextPortCheck = wallClockAfter(portCheckSeconds);
        }
        double t = now();
        if (end >= 0 && t >= end) break;
        if (pngWhileRunning && std::chrono::steady_clock::now() >= nextPng) {
            // Written beside the picture and renamed over it, so a viewer never reads half a file.
            if (!sim::writePngAtomically(pngPath, simulator.pictureAt(t), &error))
                log.line(t, "waterfall", "not written: " + error);
            nextPng = wallClockAfter(options->pngEverySeconds);
        }
        double wake = simulator.deadline();
        if (end >= 0 && (wake < 0 || end < wake)) wake = end;
        auto wallWake = pngWhileRunning ? std::min(nextPortCheck, nextPng) : nextPortCheck;
        double check = t + speed * std::chrono::duration<double>(wallWake - std::chrono::steady_clock::now()).count();
        if (wake < 0 || check < wake) wake = check;
        struct pollfd fds[2] = {{reader.wakeFd(), POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
        struct timespec timeout = toTimespec((wake - t) / speed);
        int ready = ::ppoll(fds, 2, wake < 0 ? nullptr : &timeout, nullptr);
        if (ready < 0 && errno != EINTR) return fail(std::string("poll: ") + std::strerror(errno));
        if (ready > 0 && (fds[1].revents & POLLIN)) stop = true;
        if (ready > 0 && (fds[0].revents & POLLIN)) receive(reader.take());
        t = now();
        simulator.advance(end >= 0 && t > end ? end : t);
        std::fflush(logFile);
    }

    reader.stop();
    receive(reader.take());  // what came before the end
    double finishedAt = now();
    if (end >= 0 && finishedAt > end) finishedAt = end;
    finishedAt = simulator.finish(finishedAt);
    sim::RgbImage image = simulator.waterfall().render();
    bool pngOk = sim::writePngAtomically(pngPath, image, &error);
    char summary[160];
    std::snprintf(summary, sizeof summary, "%llu log lines, waterfall %dx%d from %.6f s at %.6f s a column",
                  static_cast<unsigned long long>(log.lines()), image.width, image.height,
                  simulator.waterfall().firstColumnSeconds(), simulator.waterfall().binSeconds());
    log.line(finishedAt, "end", summary);
    std::fclose(logFile);
    serial::closePseudoTerminal(*pty);

    std::fprintf(stderr, "exciter-sim: log %s\n", logPath.c_str());
    if (pngOk)
        std::fprintf(stderr, "exciter-sim: waterfall %s\n", pngPath.c_str());
    else
        std::fprintf(stderr, "exciter-sim: waterfall not written: %s\n", error.c_str());
    if (auto* wav = simulator.recorder()) {
        if (wav->error().empty())
            std::fprintf(stderr, "exciter-sim: recording %s/%s%s\n", options->outDir.c_str(), sim::wavFileName,
                         wav->full() ? " (stopped at its size limit)" : "");
        else
            std::fprintf(stderr, "exciter-sim: recording: %s\n", wav->error().c_str());
    }
    return pngOk ? 0 : 1;
}
