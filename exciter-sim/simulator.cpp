// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual exciter's logic in one piece; see simulator.h.
#include "exciter-sim/simulator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sim {

// Six decimals keep microseconds apart: 1.5, "T" and a meaning of "key down" give "1.500000 T key
// down" and a newline.
std::string formatLogLine(double at, const std::string& command, const std::string& meaning) {
    char seconds[48];
    std::snprintf(seconds, sizeof seconds, "%.6f", at);
    return std::string(seconds) + " " + command + " " + meaning + "\n";
}

void FileLog::failed() {
    // Only the first failure is kept, since later ones tend to follow from it. A zero errno is
    // reported as EIO, so the text still names a cause.
    if (error_.empty()) error_ = "cannot write " + path_ + ": " + std::strerror(errno ? errno : EIO);
}

void FileLog::write(const std::vector<LogEntry>& entries) {
    for (const LogEntry& e : entries) {
        if (!error_.empty()) return;  // a log with a hole in it is not written on
        if (std::fwrite(e.text.data(), 1, e.text.size(), file_) != e.text.size()) failed();
        ++lines_;
    }
}

void FileLog::add(double at, LogKind kind, std::size_t bytes, const std::string& text) {
    // Moves on even when the limiter holds the line back, and never backwards if a line comes with
    // an earlier time.
    lastAt_ = std::max(lastAt_, at);
    pending_.clear();
    limiter_.line(at, kind, bytes, text, pending_);
    write(pending_);
}

void FileLog::line(double at, const std::string& command, const std::string& meaning) {
    add(at, logKindOf(command), 0, formatLogLine(at, command, meaning));
}

void FileLog::skipped(double at, const std::string& shown, std::size_t bytes, const std::string& meaning) {
    add(at, LogKind::noCommand, bytes, formatLogLine(at, shown, meaning));
}

bool FileLog::flush() {
    if (error_.empty() && std::fflush(file_) != 0) failed();
    return error_.empty();
}

// The limiter is emptied first so its summary stands before the "end" line. fclose writes out what
// is still buffered, so its result counts as well. The log takes no more lines after this: file_
// is null.
bool FileLog::end(double at, const std::string& meaning) {
    pending_.clear();
    limiter_.finish(at, pending_);
    write(pending_);
    line(at, "end", meaning);
    flush();
    if (std::fclose(file_) != 0) failed();
    file_ = nullptr;
    return error_.empty();
}

// A quarter of the power-up dot: a dot of 0.2 s gives bins of 0.05 s.
double defaultBinSeconds(const ExciterParameters& powerUp) { return dotSeconds(powerUp) / 4.0; }

std::string lineBurstText(const LineBurst& burst, double baud) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "%zu command%s from %.6f s came faster than %g baud carries them (10 bits a byte): each took "
                  "effect as the line delivered it, the longest after waiting %.1f ms for it",
                  burst.commands, burst.commands == 1 ? "" : "s", burst.from, baud, burst.longestWait * 1000);
    return text;
}

Simulator::Simulator(const SimulatorConfig& config, LogSink& log)
    : log_(log),
      baud_(config.baud),
      reader_(config.loadIdleSeconds, config.baud),
      waterfall_(config.binSeconds, config.waterfallColumns, config.device.clockHz / 150994944.0,
                 defaultBinSeconds(config.device.powerUp)),
      recorder_(config.wavPath.empty() ? nullptr
                                       : std::make_unique<WavRecorder>(config.wavPath,
                                                                       config.device.clockHz / 150994944.0,
                                                                       config.wavToneHz, config.wavSamplesPerSecond)),
      device_(config.device, log, air_) {
    air_.add(&waterfall_);
    if (recorder_) air_.add(recorder_.get());
}

void Simulator::applyEvents(std::string& reply) {
    for (const ReaderEvent& e : events_) {
        // A wait below a microsecond is the rounding of times, not a queue.
        if (e.kind == ReaderEvent::Kind::command && e.lineWait > 1e-6) {
            if (!burst_) burst_ = LineBurst{e.at, 0, 0, e.at};
            ++burst_->commands;
            burst_->lastAt = std::max(burst_->lastAt, e.at);
            burst_->longestWait = std::max(burst_->longestWait, e.lineWait);
        }
        // Every event reaches the device, garbage and cut-short commands included; only whole
        // commands that waited count towards the burst.
        device_.apply(e, reply);
    }
    events_.clear();
}

// Once per burst, when the line has caught up: every command of it has
// taken effect by then, so the line falls in time order.
void Simulator::endBurst(double now) {
    if (!burst_) return;
    const double free = std::max(reader_.lineBusyUntil(), burst_->lastAt);
    // The line is still busy, so the burst stays open and a later call looks again.
    if (free > now) return;
    // At 1200 baud a byte takes 10/1200 s, about 8.3 ms, so a burst is noted only if some command
    // waited more than about 58.3 ms.
    if (burst_->longestWait > lineNoteWaitBytes * reader_.byteSeconds() + 1e-6) {
        // Brings the device up to that moment first, so what it logs on the way stands before the
        // note.
        device_.runUntil(free);
        log_.line(free, "line", lineBurstText(*burst_, baud_));
    }
    burst_.reset();
}

void Simulator::receive(std::string_view bytes, double at, std::string& reply) {
    // Must come before feed(): a new byte moves the reader's idle deadline, and a load that had
    // already timed out would swallow it.
    advance(at);
    reader_.feed(bytes, at, events_);
    applyEvents(reply);
}

void Simulator::advance(double now) {
    endBurst(now);
    // A load that timed out ends at its own deadline, in order with the beacon.
    std::string unused;
    double loadEnd = reader_.deadline();
    if (loadEnd >= 0 && loadEnd <= now) {
        // With the last byte at 10 s, an idle time of 5 s and now at 17 s, the device runs to 15
        // s, takes the load stamped 15 s, then runs on to 17 s.
        device_.runUntil(loadEnd);
        reader_.expire(now, events_);
        applyEvents(unused);
    }
    device_.runUntil(now);
    waterfall_.accountUntil(now);  // a picture that is full is handed on in time
}

double Simulator::deadline() const {
    double a = reader_.deadline();
    double b = device_.nextEventAt();
    // Negative means nothing is due, so it must be sorted out before min(), which would otherwise
    // prefer it to a real time.
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
}

// Moves the whole run forward to `now`, so it is more than a look at the picture: due events take
// effect and are logged.
RgbImage Simulator::pictureAt(double now) {
    advance(now);
    waterfall_.accountUntil(now);
    return waterfall_.render();
}

double Simulator::finish(double at) {
    // Bytes already fed may take effect after `at`: asked to end at 10 s with the line busy until
    // 10.4 s, the run ends at 10.4 s. That also lets advance() close an open burst.
    at = std::max({at, reader_.lineBusyUntil(), burst_ ? burst_->lastAt : 0.0});
    advance(at);
    air_.finish(at);
    return at;
}

}  // namespace sim
