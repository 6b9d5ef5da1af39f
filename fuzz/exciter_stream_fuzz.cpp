// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes on the line, in chunks at any pace: the virtual exciter's reader
// and device must never fault, stall or grow, unpaced and paced at 9600 baud;
// its log keeps to its bound, and its pictures follow each other. Each chunk
// is a header byte (low five bits: length; high three: the pause before it)
// and then its bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "exciter-sim/log_limit.h"
#include "exciter-sim/simulator.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Log lines must come in time order and keep the "seconds command meaning"
// shape; through the log's bound, no second holds more than its lines and
// every line is either written or counted.
class CheckingLog : public sim::LogSink {
public:
    void line(double at, const std::string& command, const std::string& meaning) override {
        take(at, command, meaning, sim::logKindOf(command), 0);
    }
    void skipped(double at, const std::string& shown, std::size_t bytes, const std::string& meaning) override {
        check(bytes >= 1 && bytes <= sim::maxGarbageRun);
        take(at, shown, meaning, sim::LogKind::noCommand, bytes);
    }
    void finish(double at) {
        out_.clear();
        limiter_.finish(at, out_);
        count(sim::LogKind::note);
        check(written_ + limiter_.heldBack() == lines_);
    }

private:
    void take(double at, const std::string& command, const std::string& meaning, sim::LogKind kind, std::size_t bytes) {
        check(std::isfinite(at) && at >= last_);
        last_ = at;
        check(!command.empty());
        for (char c : command) check(c > 32 && c < 127);
        for (char c : meaning) check(c != '\n' && c != '\r');
        ++lines_;
        out_.clear();
        limiter_.line(at, kind, bytes, command, out_);
        count(kind);
    }
    void count(sim::LogKind kind) {
        for (const sim::LogEntry& e : out_) {
            check(e.at >= lastWritten_);
            lastWritten_ = e.at;
            if (e.text.find(" lines in the second from ") != std::string::npos) continue;  // a summary
            ++written_;
            if (kind == sim::LogKind::note) continue;  // notes come on top
            const auto second = static_cast<long long>(std::floor(e.at));
            if (second != second_) second_ = second, inSecond_ = 0;
            check(++inSecond_ <= sim::logLinesPerSecond);
        }
    }
    double last_ = 0, lastWritten_ = 0;
    sim::LogLimiter limiter_;
    std::vector<sim::LogEntry> out_;
    std::uint64_t lines_ = 0, written_ = 0;
    long long second_ = -1;
    std::size_t inSecond_ = 0;
};

constexpr double pauses[8] = {0, 0.001, 0.01, 0.1, 0.5, 2, 5, 12};


void runSimulator(const std::uint8_t* data, std::size_t size, double baud) {
    CheckingLog log;
    sim::SimulatorConfig config;
    config.device.powerUp.dotWord = 1;  // the keyer's fastest: the most beacon steps per second
    config.waterfallColumns = 64;       // small pictures, so the fuzzer reaches their edges
    config.baud = baud;
    sim::Simulator simulator(config, log);
    // Full pictures follow each other, each within the width a viewer opens;
    // the first few are drawn, the rest only counted, so that long pauses stay cheap.
    int pictures = 0;
    double pictureEnd = 0;
    constexpr int drawnPictures = 8;
    if (baud > 0)
        simulator.waterfall().onPictureFull([&](sim::WaterfallPicturePart part) {
            check(part.number == ++pictures && part.from == pictureEnd && part.to > part.from);
            check(part.bins.columnCount() <= simulator.waterfall().maxColumns());
            if (pictures <= drawnPictures) {
                const sim::RgbImage image = part.render();
                check(image.width >= 1 && image.width <= sim::maxPictureWidth);
            }
            pictureEnd = part.to;
        });
    std::string reply;
    double t = 0;
    std::size_t fed = 0, pos = 0;
    while (pos < size) {
        std::uint8_t header = data[pos++];
        std::size_t length = header & 0x1F;
        if (length > size - pos) length = size - pos;
        t += pauses[header >> 5];
        std::size_t before = reply.size();
        simulator.receive(std::string_view(reinterpret_cast<const char*>(data + pos), length), t, reply);
        pos += length;
        fed += length;
        // Every answer is one whole line.
        if (reply.size() > before) check(reply.size() >= before + 2 && reply.compare(reply.size() - 2, 2, "\r\n") == 0);
        if (reply.size() > 4096) reply.clear();

        const auto& p = simulator.device().parameters();
        check(p.frequencyWord < (1u << 24));
        check(p.shiftSteps >= 0 && p.shiftSteps <= 255);
        check(p.dotWord >= 0 && p.dotWord <= 65535);
        check(p.mode >= 0 && p.mode <= 5);
        check(simulator.device().beaconMemory().size() <= sim::maxBeaconLoadLength / 2);
        check(simulator.reader().pendingBytes() <= sim::maxBeaconLoadLength + sim::maxGarbageRun);
        check(simulator.device().heldSteps() <= 64);
        check(simulator.waterfall().columnCount() <= simulator.waterfall().maxColumns());
        double next = simulator.deadline();
        check(next < 0 || next >= t);
        if (pictures >= drawnPictures) simulator.waterfall().onPictureFull(nullptr);
        // The line never holds more than the bytes fed, each a byte time at most.
        check(simulator.reader().lineBusyUntil() <= t + static_cast<double>(fed) * 10 / 9600 + 1e-9);
    }
    const double end = simulator.finish(t + 10);
    check(end >= t + 10);
    log.finish(end);
    sim::RgbImage image = simulator.waterfall().render();
    check(image.width >= 1 && image.height >= 1 && image.width <= sim::maxPictureWidth);
    check(image.rgb.size() == static_cast<std::size_t>(image.width) * image.height * 3);
    check(baud == 0 || pictures >= drawnPictures || simulator.waterfall().pictureStartSeconds() == pictureEnd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    runSimulator(data, size, 0);
    runSimulator(data, size, 9600);
    // The reader alone over the same bytes: every byte is in one event or still held.
    sim::StreamReader reader;
    std::vector<sim::ReaderEvent> events;
    std::size_t out = 0;
    for (std::size_t from = 0; from < size; from += 7) {
        reader.feed(std::string_view(reinterpret_cast<const char*>(data + from), std::min<std::size_t>(7, size - from)),
                    static_cast<double>(from), events);
        for (const auto& e : events) out += e.text.size();
        events.clear();
        check(out + reader.pendingBytes() == std::min(size, from + 7));
    }
    return 0;
}
