// Any bytes on the line, in chunks at any pace: the virtual exciter's reader
// and device must never fault, stall or grow. Each chunk is a header byte (low
// five bits: length; high three: the pause before it) and then its bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "exciter-sim/simulator.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Log lines must come in time order and keep the "seconds command meaning" shape.
class CheckingLog : public sim::LogSink {
public:
    void line(double at, const std::string& command, const std::string& meaning) override {
        check(std::isfinite(at) && at >= last_);
        last_ = at;
        check(!command.empty());
        for (char c : command) check(c > 32 && c < 127);
        for (char c : meaning) check(c != '\n' && c != '\r');
    }

private:
    double last_ = 0;
};

constexpr double pauses[8] = {0, 0.001, 0.01, 0.1, 0.5, 2, 5, 12};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckingLog log;
    sim::SimulatorConfig config;
    config.device.powerUp.dotWord = 1;  // the keyer's fastest: the most beacon steps per second
    config.waterfallColumns = 64;       // small window, so the fuzzer reaches its edges
    sim::Simulator simulator(config, log);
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
    }
    simulator.finish(t + 10);
    sim::RgbImage image = simulator.waterfall().render();
    check(image.width >= 1 && image.height >= 1);
    check(image.rgb.size() == static_cast<std::size_t>(image.width) * image.height * 3);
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
    (void)fed;
    return 0;
}
