// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual exciter without its platform: the reader, the device and the
// outputs (log, waterfall, recording) on one timeline of seconds since start.
// The I/O loop feeds it what the line brings and wakes it at its deadline.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exciter-sim/device.h"
#include "exciter-sim/log_limit.h"
#include "exciter-sim/stream_reader.h"
#include "exciter-sim/waterfall.h"
#include "exciter-sim/wav_recorder.h"

namespace sim {

// Writes "seconds command meaning" lines to a file as they come, within the
// log's bound (LogLimiter). A write that fails is kept as the log's error;
// the exciter goes on without its log.
class FileLog : public LogSink {
public:
    FileLog(std::FILE* file, std::string path, std::size_t linesPerSecond = logLinesPerSecond)
        : file_(file), path_(std::move(path)), limiter_(linesPerSecond) {}
    void line(double at, const std::string& command, const std::string& meaning) override;
    void skipped(double at, const std::string& shown, std::size_t bytes, const std::string& meaning) override;
    // Hands what is buffered to the file; false once a write has failed.
    bool flush();
    // The summary of a last second held back, the "end" line, and the file closed.
    bool end(double at, const std::string& meaning);
    std::uint64_t lines() const { return lines_; }
    double lastAt() const { return lastAt_; }  // of the last line taken
    std::uint64_t heldBack() const { return limiter_.heldBack(); }
    const std::string& error() const { return error_; }  // "" while every write went through

private:
    void add(double at, LogKind kind, std::size_t bytes, const std::string& text);
    void write(const std::vector<LogEntry>& entries);
    void failed();

    std::FILE* file_;
    std::string path_;
    LogLimiter limiter_;
    std::vector<LogEntry> pending_;
    std::uint64_t lines_ = 0;
    double lastAt_ = 0;
    std::string error_;
};

std::string formatLogLine(double at, const std::string& command, const std::string& meaning);

// Hands every change on to several sinks in turn.
class AirFanOut : public AirSink {
public:
    void add(AirSink* sink) { sinks_.push_back(sink); }
    void airChanged(double at, AirState state) override {
        for (AirSink* s : sinks_) s->airChanged(at, state);
    }
    void finish(double at) override {
        for (AirSink* s : sinks_) s->finish(at);
    }

private:
    std::vector<AirSink*> sinks_;
};

struct SimulatorConfig {
    DeviceConfig device;
    double binSeconds = 0;  // 0: a quarter of the shortest element (of the power-up dot until one ends)
    std::size_t waterfallColumns = defaultWaterfallColumns;
    std::string wavPath;    // empty: no recording
    double wavToneHz = wavBaseToneHz;
    int wavSamplesPerSecond = wavSampleRate;
    double loadIdleSeconds = beaconLoadIdleSeconds;
    double baud = 0;  // the line's pace (LineClock); 0: every byte counts from its arrival
};

// Commands that queue on the line: from the first whose first byte had to
// wait behind bytes still on the wire, until the line is free again. A wait
// up to the longest command's wire time (7 bytes) is a controller's ordinary
// pair of writes ("T" then "TA03"); a longer one means the controller writes
// faster than the line carries, and the burst is noted in the log.
inline constexpr double lineNoteWaitBytes = 7;
struct LineBurst {
    double from = 0;
    std::size_t commands = 0;  // that queued
    double longestWait = 0;
    double lastAt = 0;         // the latest of them took effect
};

// The log line that ends a burst, at the moment the line is free again.
std::string lineBurstText(const LineBurst& burst, double baud);

class Simulator {
public:
    Simulator(const SimulatorConfig& config, LogSink& log);

    // Bytes that arrived together at `at`; an answer for the line is appended to `reply`.
    void receive(std::string_view bytes, double at, std::string& reply);
    // Runs whatever fell due up to `now`.
    void advance(double now);
    // The next moment advance() has work; negative when only the line can wake it.
    double deadline() const;
    // The waterfall as it stands at `now`, while the run goes on.
    RgbImage pictureAt(double now);
    // Ends the run at `at`, or once the line has carried what it holds: the
    // outputs account for the time up to there, which is returned.
    double finish(double at);

    Device& device() { return device_; }
    Waterfall& waterfall() { return waterfall_; }
    WavRecorder* recorder() { return recorder_.get(); }
    const StreamReader& reader() const { return reader_; }

private:
    void applyEvents(std::string& reply);
    void endBurst(double now);

    LogSink& log_;
    double baud_;
    std::optional<LineBurst> burst_;
    StreamReader reader_;
    Waterfall waterfall_;
    std::unique_ptr<WavRecorder> recorder_;
    AirFanOut air_;
    Device device_;
    std::vector<ReaderEvent> events_;
};

double defaultBinSeconds(const ExciterParameters& powerUp);

}  // namespace sim
