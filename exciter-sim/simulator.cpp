// The virtual exciter's logic in one piece; see simulator.h.
#include "exciter-sim/simulator.h"

#include <algorithm>

namespace sim {

std::string formatLogLine(double at, const std::string& command, const std::string& meaning) {
    char seconds[48];
    std::snprintf(seconds, sizeof seconds, "%.6f", at);
    return std::string(seconds) + " " + command + " " + meaning + "\n";
}

void FileLog::line(double at, const std::string& command, const std::string& meaning) {
    std::string text = formatLogLine(at, command, meaning);
    std::fwrite(text.data(), 1, text.size(), file_);
    ++lines_;
}

double defaultBinSeconds(const ExciterParameters& powerUp) { return dotSeconds(powerUp) / 4.0; }

Simulator::Simulator(const SimulatorConfig& config, LogSink& log)
    : reader_(config.loadIdleSeconds),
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
    for (const ReaderEvent& e : events_) device_.apply(e, reply);
    events_.clear();
}

void Simulator::receive(std::string_view bytes, double at, std::string& reply) {
    advance(at);
    reader_.feed(bytes, at, events_);
    applyEvents(reply);
}

void Simulator::advance(double now) {
    // A load that timed out ends at its own deadline, in order with the beacon.
    std::string unused;
    double loadEnd = reader_.deadline();
    if (loadEnd >= 0 && loadEnd <= now) {
        device_.runUntil(loadEnd);
        reader_.expire(now, events_);
        applyEvents(unused);
    }
    device_.runUntil(now);
}

double Simulator::deadline() const {
    double a = reader_.deadline();
    double b = device_.nextEventAt();
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
}

RgbImage Simulator::pictureAt(double now) {
    advance(now);
    waterfall_.accountUntil(now);
    return waterfall_.render();
}

void Simulator::finish(double at) {
    advance(at);
    air_.finish(at);
}

}  // namespace sim
