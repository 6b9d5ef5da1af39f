// SPDX-License-Identifier: GPL-3.0-or-later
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

#include <algorithm>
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

// Write errors of the outputs: each output's first is told on standard error
// and the log (where it can be); one that leaves an output incomplete makes
// the exit status 1.
struct OutputErrors {
    bool failed = false;
    std::vector<std::string> toldOf;
    bool told(const std::string& output) const {
        return std::find(toldOf.begin(), toldOf.end(), output) != toldOf.end();
    }
    void report(const std::string& output, const std::string& text, bool incomplete) {
        if (incomplete) failed = true;
        if (told(output)) return;
        toldOf.push_back(output);
        std::fprintf(stderr, "exciter-sim: %s: %s%s\n", output.c_str(), text.c_str(),
                     incomplete ? "" : " (written again later)");
    }
};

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

    sim::FileLog log(logFile, logPath);
    sim::SimulatorConfig config = sim::simulatorConfig(*options);
    sim::Simulator simulator(config, log);
    if (simulator.recorder() && !simulator.recorder()->ok())
        return fail(simulator.recorder()->error());
    OutputErrors outputs;

    // A picture that is full is written once, under its number, and the log
    // says so; the one under way is rewritten with --png-every, and written at
    // the end, where the log's last line names it.
    enum class Picture { full, live, last };
    auto writePicture = [&](int number, const sim::RgbImage& image, double from, double to, Picture which) {
        const std::string name = sim::pictureFileName(number);
        std::string why;
        const bool ok = sim::writePngAtomically(options->outDir + "/" + name, image, &why);
        char text[200];
        std::snprintf(text, sizeof text, "picture %d %s: %s, %.6f to %.6f s", number, ok ? "written" : "not written",
                      name.c_str(), from, to);
        if (ok && which != Picture::full) return true;
        log.line(std::max(log.lastAt(), to), "waterfall", ok ? std::string(text) : text + (": " + why));
        if (!ok) outputs.report("waterfall", why, which != Picture::live);
        return ok;
    };
    simulator.waterfall().onPictureFull([&](sim::WaterfallPicturePart part) {
        writePicture(part.number, part.render(), part.from, part.to, Picture::full);
    });

    const auto start = std::chrono::steady_clock::now();
    const double speed = options->speed;
    auto now = [start, speed] {
        return speed * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    sim::LineReader reader(pty->masterFd, now, speed, options->baud);
    if (!reader.start(error)) return fail(error);
    log.line(0.0, "power-up", "on " + pty->slavePath + ", " + simulator.device().reportText().substr(0, simulator.device().reportText().size() - 2));
    // The program's own notes; never before a line already written (commands
    // take effect when the line has carried them, a little after they arrived).
    auto note = [&](double at, const std::string& text) { log.line(std::max(at, log.lastAt()), "line", text); };
    // Each output that fails says so once, and the exciter goes on.
    auto checkOutputs = [&] {
        if (!log.flush()) outputs.report("log", log.error(), true);
        if (auto* wav = simulator.recorder(); wav && !wav->error().empty()) outputs.report("recording", wav->error(), true);
    };
    checkOutputs();

    const double end = options->seconds < 0 ? -1.0 : options->seconds * speed;
    constexpr double portCheckSeconds = 1.0;  // wall clock
    auto nextPortCheck = std::chrono::steady_clock::now();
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
                note(at, chunk.error);
                continue;
            }
            simulator.receive(chunk.bytes, at, reply);
        }
        if (!reply.empty()) {
            ssize_t n = ::write(pty->masterFd, reply.data(), reply.size());
            if (n < static_cast<ssize_t>(reply.size())) note(now(), "answer not taken by the line, dropped");
            reply.clear();
        }
    };
    while (!stop) {
        if (std::chrono::steady_clock::now() >= nextPortCheck) {
            if (clearLeftoverExclusiveMode(pty->slaveFd))
                note(now(), "exclusive mode left by a program that ended without closing the port: cleared");
            nextPortCheck = wallClockAfter(portCheckSeconds);
        }
        double t = now();
        if (end >= 0 && t >= end) break;
        if (pngWhileRunning && std::chrono::steady_clock::now() >= nextPng) {
            // Written beside the picture and renamed over it, so a viewer never reads half a file.
            sim::RgbImage live = simulator.pictureAt(t);
            writePicture(simulator.waterfall().pictureNumber(), live, simulator.waterfall().pictureStartSeconds(), t,
                         Picture::live);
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
        checkOutputs();
    }

    reader.stop();
    receive(reader.take());  // what came before the end
    double finishedAt = now();
    if (end >= 0 && finishedAt > end) finishedAt = end;
    finishedAt = simulator.finish(finishedAt);
    const sim::Waterfall& waterfall = simulator.waterfall();
    const sim::RgbImage image = waterfall.render();
    const int pictures = waterfall.pictureNumber();
    const bool lastWritten = writePicture(pictures, image, waterfall.pictureStartSeconds(), finishedAt, Picture::last);
    const std::string lastPicture = sim::pictureFileName(pictures);
    char counts[300];
    std::snprintf(counts, sizeof counts, "%llu log lines, %llu more held back; ",
                  static_cast<unsigned long long>(log.lines() + 1), static_cast<unsigned long long>(log.heldBack()));
    char last[200];
    std::snprintf(last, sizeof last, "%dx%d from %.6f s at %.6f s a column", image.width, image.height,
                  waterfall.pictureStartSeconds(), waterfall.binSeconds());
    const std::string summary =
        counts + (pictures == 1 ? std::string("waterfall ") + last
                                : "waterfall in " + std::to_string(pictures) + " pictures, waterfall.png to " +
                                      lastPicture + ", the last " + last);
    if (!log.end(finishedAt, summary)) outputs.report("log", log.error(), true);
    serial::closePseudoTerminal(*pty);

    std::fprintf(stderr, "exciter-sim: log %s%s\n", logPath.c_str(), log.error().empty() ? "" : " (incomplete)");
    if (pictures == 1 && lastWritten)
        std::fprintf(stderr, "exciter-sim: waterfall %s/%s\n", options->outDir.c_str(), sim::waterfallFileName);
    else if (pictures > 1)
        std::fprintf(stderr, "exciter-sim: waterfall %s/%s to %s (%d pictures, one after the other)%s\n",
                     options->outDir.c_str(), sim::waterfallFileName, lastPicture.c_str(), pictures,
                     outputs.told("waterfall") ? ", not all written" : "");
    if (auto* wav = simulator.recorder()) {
        if (!wav->error().empty()) outputs.report("recording", wav->error(), true);
        if (wav->error().empty())
            std::fprintf(stderr, "exciter-sim: recording %s/%s%s\n", options->outDir.c_str(), sim::wavFileName,
                         wav->full() ? " (stopped at its size limit)" : "");
    }
    return outputs.failed ? 1 : 0;
}
