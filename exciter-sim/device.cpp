// SPDX-License-Identifier: GPL-3.0-or-later
// How the exciter carries out each command; see device.h and
// docs/exciter-sim.md. While the beacon keys, it owns the carrier: "T" and
// "X" are ignored, parameter commands take effect at its next use of them.
#include "exciter-sim/device.h"

#include <cstdio>

#include "common/exciter_commands.h"

namespace sim {

// Carries out the commands the reader delivers and logs what each one did. apply() first runs the
// beacon up to the event's time, then hands the event to command() or, for a memory load, to
// beaconLoad(). Commands and beacon markers change the same params_, so either can alter what the
// other uses next. Every change of carrier goes through setAir(), which passes on real changes and
// drops repeats. Whether the beacon is running decides if a direct keying command reaches the air.
const char* modeName(int mode) {
    switch (mode) {
    case 0: return "beacon off";
    case 1: return "ASK";
    case 2: return "FSK";
    case 3: return "DFSK";
    case 4: return "MFSK";
    case 5: return "HELL";
    default: return "unknown";
    }
}

namespace {

// Reads hex digits of either case from the given place to the end of the text, so the caller must
// pass a command with nothing after its argument: "F0FB98C" from 1 gives 1030540.
unsigned hexArgument(const std::string& text, std::size_t from) {
    unsigned value = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        char c = text[i];
        value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return value;
}

// Makes raw bytes readable in the log: a carriage return becomes <0D>. A space and "<" itself are
// also written in hex, so a bracket in the result marks an escaped byte.
std::string printable(const std::string& bytes) {
    std::string text;
    // Unsigned, so that bytes from 80 up stay positive and print as two hex digits.
    for (unsigned char c : bytes) {
        if (c >= 33 && c <= 126 && c != '<') {
            text += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            text += hex;
        }
    }
    return text;
}

// Up to six decimals, trailing zeros dropped: dot lengths are exact multiples of 1/64 s.
std::string trimmed(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    std::string t = text;
    while (!t.empty() && t.back() == '0') t.pop_back();
    // Whole numbers lose the point as well: 64/64 goes from "1.000000" to "1", while 96/64 gives
    // "1.5".
    if (!t.empty() && t.back() == '.') t.pop_back();
    return t;
}

// Four significant digits keep the report line short: 65/64 s shows as 1.016 and 65535/64 s as
// 1024.
std::string significant(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

// The current and saved parameters start out equal. Both sinks are held by reference and must
// outlive the device.
Device::Device(DeviceConfig config, LogSink& log, AirSink& air)
    : config_(config), log_(log), airSink_(air), params_(config.powerUp), saved_(config.powerUp) {}

// At the default clock a step is about 0.1325 Hz, so 38 steps read "+38 steps (5.03 Hz)".
std::string Device::offsetText(int steps) const {
    return "+" + std::to_string(steps) + " steps (" + fixed(steps * hzPerStep(), 2) + " Hz)";
}

std::string Device::frequencyText(std::uint32_t word) const {
    return fixed(word * hzPerStep(), 2) + " Hz (word " + std::to_string(word) + ")";
}

// Short enough for a 70-column report line: "136499.93 Hz, shift 38 steps,
// dot 3 s, FSK beacon, 35 bytes".
std::string Device::reportText() const {
    std::string mode = params_.mode == 0 ? std::string("beacon off") : std::string(modeName(params_.mode)) + " beacon";
    // Shows the dot length as keyed, so a dot word of 0 appears here as the 1/64 s it lasts. The
    // line ends in CR LF, which the log entry for "R" cuts off again.
    return fixed(params_.frequencyWord * hzPerStep(), 2) + " Hz, shift " + std::to_string(params_.shiftSteps) +
           " steps, dot " + significant(dotSeconds(params_)) + " s, " + mode + ", " +
           std::to_string(beacon_.memory().size()) + " bytes\r\n";
}

// A stopped keyer still holds its last nextAt(), so running() has to be asked first.
double Device::nextEventAt() const { return beacon_.running() ? beacon_.nextAt() : -1.0; }

// Callers give on or off and the offset; the frequency is filled in from params_. An off state has
// both numbers cleared, so that switching off twice counts as no change whatever was on air
// before.
bool Device::setAir(double at, AirState state) {
    state.frequencyWord = state.on ? params_.frequencyWord : 0;
    if (!state.on) state.offsetSteps = 0;
    if (state == air_) return false;
    air_ = state;
    airSink_.airChanged(at, state);
    return true;
}

void Device::runUntil(double now) {
    // A step can move nextAt() or stop the beacon, so both are tested again each time round. A
    // step due exactly at `now` is still run.
    while (beacon_.running() && beacon_.nextAt() <= now) {
        BeaconAction a = beacon_.step(params_);
        switch (a.kind) {
        case BeaconAction::Kind::none:
            break;
        case BeaconAction::Kind::keyDown:
            // A key-down that repeats the present tone and frequency changes nothing on air and is
            // not logged.
            if (setAir(a.at, {true, a.offsetSteps}))
                log_.line(a.at, "beacon", "carrier on at +" + std::to_string(a.offsetSteps) + " steps");
            break;
        case BeaconAction::Kind::keyUp:
            if (setAir(a.at, {false, 0})) log_.line(a.at, "beacon", "carrier off");
            break;
        case BeaconAction::Kind::character: {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02X", a.byte);
            log_.line(a.at, "beacon", std::string("character '") + a.character + "' (" + hex + ") in " +
                                          modeName(params_.mode));
            break;
        }
        case BeaconAction::Kind::marker:
            log_.line(a.at, "beacon", "marker: " + a.text);
            break;
        case BeaconAction::Kind::messageEnd:
            log_.line(a.at, "beacon", "end of message, repeats");
            break;
        case BeaconAction::Kind::stopped:
            // The keyer has stopped without sending a key-up, so the carrier is taken off here.
            setAir(a.at, {false, 0});
            log_.line(a.at, "beacon", "marker: " + a.text + ", carrier off");
            break;
        }
    }
    if (now > now_) now_ = now;
}

void Device::startBeacon(double at) {
    // start() makes the keyer assume key-up, so the air must be brought to the same state first,
    // for instance when "T" had left a carrier on.
    setAir(at, {false, 0});
    beacon_.start(at);
}

// Takes the carrier off even if the beacon was not running, so it also ends a carrier keyed
// directly.
void Device::stopBeacon(double at) {
    beacon_.stop();
    setAir(at, {false, 0});
}

void Device::apply(const ReaderEvent& event, std::string& reply) {
    // Steps due up to the event come first, so the command sees the parameters as the markers left
    // them and the log stays in order of time.
    runUntil(event.at);
    switch (event.kind) {
    case ReaderEvent::Kind::garbage:
        log_.skipped(event.at, printable(event.text), event.text.size(),
                     std::to_string(event.text.size()) + (event.text.size() == 1 ? " byte fits" : " bytes fit") +
                         " no command, skipped");
        return;
    case ReaderEvent::Kind::cutShort:
        log_.line(event.at, printable(event.text), "command cut short by the next byte, dropped");
        return;
    case ReaderEvent::Kind::command:
        if (event.text[0] == 'B')
            beaconLoad(event);
        else
            command(event, reply);
        return;
    }
}

// Expects a whole command as the reader framed it, since arguments are found by position and
// length. Just "R" adds to the reply.
void Device::command(const ReaderEvent& event, std::string& reply) {
    const std::string& c = event.text;
    const double at = event.at;
    // Taken once at the start, so the text describes the state the command met, even after "M" has
    // stopped the beacon.
    const bool beaconKeys = beacon_.running();
    std::string meaning;
    switch (c[0]) {
    case 'T':
        // The four-character form carries a shift, "TA26" giving 38 steps. It is stored even while
        // the beacon keys, and the keyer picks it up for later elements.
        if (c.size() == 4) params_.shiftSteps = static_cast<int>(hexArgument(c, 2));
        if (beaconKeys) {
            meaning = "carrier on ignored: the beacon keys the carrier";
            if (c.size() == 4) meaning += "; shift " + offsetText(params_.shiftSteps);
        } else {
            meaning = "carrier on at " + offsetText(params_.shiftSteps);
            // Has to be checked before setAir() overwrites air_.
            if (air_.on && air_.offsetSteps == params_.shiftSteps) meaning += " (already on)";
            setAir(at, {true, params_.shiftSteps});
        }
        break;
    case 'X':
        if (beaconKeys) {
            meaning = "carrier off ignored: the beacon keys the carrier";
        } else {
            meaning = air_.on ? "carrier off" : "carrier off (already off)";
            setAir(at, {false, 0});
        }
        break;
    case 'A':
        params_.shiftSteps = static_cast<int>(hexArgument(c, 1));
        meaning = "shift " + offsetText(params_.shiftSteps);
        if (!beaconKeys && air_.on) {
            meaning += ", carrier moves there";
            setAir(at, {true, params_.shiftSteps});
        }
        break;
    case 'F':
        // Stored before setAir() is called, because that is where setAir() takes the frequency
        // from.
        params_.frequencyWord = hexArgument(c, 1);
        meaning = "frequency " + frequencyText(params_.frequencyWord);
        if (!beaconKeys && air_.on) setAir(at, {true, air_.offsetSteps});  // the carrier moves with it
        break;
    case 'K':
        // An argument of 0060 is 96, or 1.5 s. A word of 0 is kept as it is and raised to 1 when
        // the length is used.
        params_.dotWord = static_cast<int>(hexArgument(c, 1));
        meaning = "dot length " + std::to_string(params_.dotWord) + "/64 s = " + trimmed(params_.dotWord / 64.0) + " s";
        if (params_.dotWord == 0) meaning += " (keys as 1/64 s)";
        break;
    case 'M': {
        int mode = c[1] - '0';
        // An unknown mode leaves the stored mode and a running beacon as they were.
        if (mode > 5) {
            meaning = "unknown mode " + std::to_string(mode) + " ignored";
            break;
        }
        // Stored even when there is no message yet, so that a later memory load starts the beacon
        // in this mode.
        params_.mode = mode;
        if (mode == 0) {
            meaning = "beacon off";
            // With no beacon running, mode 0 leaves a carrier keyed by "T" on the air.
            if (beaconKeys) {
                meaning += ", carrier off";
                stopBeacon(at);
            }
        } else if (beacon_.memory().empty()) {
            meaning = std::string("mode ") + c[1] + " " + modeName(mode) + ": no beacon message loaded, nothing keyed";
            stopBeacon(at);
        } else {
            meaning = std::string("mode ") + c[1] + " " + modeName(mode) + ": beacon keys its message from the top";
            startBeacon(at);
        }
        break;
    }
    case 'S':
        // Copies all four parameters, mode included; later commands and markers do not touch the
        // copy.
        saved_ = params_;
        meaning = "parameters saved for the next power-up: frequency " + frequencyText(saved_.frequencyWord) +
                  ", shift " + std::to_string(saved_.shiftSteps) + " steps, dot " + std::to_string(saved_.dotWord) +
                  "/64 s, mode " + std::to_string(saved_.mode);
        break;
    case 'R': {
        std::string text = reportText();
        reply += text;
        meaning = "report sent: " + text.substr(0, text.size() - 2);
        break;
    }
    default:
        meaning = "not a command";
        break;
    }
    log_.line(at, c, meaning);
}

// Takes "B", pairs of hex digits and perhaps a closing "~", replaces the whole beacon memory and
// starts the beacon if a beacon mode is set.
void Device::beaconLoad(const ReaderEvent& event) {
    const std::string& text = event.text;
    std::size_t digits = text.size() - 1;
    bool endMark = !text.empty() && text.back() == '~';
    if (endMark) --digits;
    std::vector<std::uint8_t> memory;
    // Takes complete pairs: "B1234~" has 4 digits and gives bytes 12 and 34, while "B123" gives 12
    // and leaves the 3 out.
    for (std::size_t i = 0; i + 1 < digits; i += 2) {
        unsigned byte = 0;
        for (std::size_t k = 1 + i; k < 3 + i; ++k) {
            char c = text[k];
            byte = byte * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        memory.push_back(static_cast<std::uint8_t>(byte));
    }
    // The memory as the operator wrote it: characters, and markers with their arguments.
    std::string shown;
    // Steps over marker arguments as the keyer does, so they are not shown as characters: FC 0F B9
    // 8C reads "[freq 0FB98C]". Bytes after an end mark are shown too, though the keyer does not
    // reach them.
    for (std::size_t i = 0; i < memory.size(); ++i) {
        std::uint8_t b = memory[i];
        std::size_t count = b == 0xFC ? 3 : b == 0xFD ? 1 : b == 0xFE ? 2 : 0;
        std::string argument;
        for (std::size_t k = 0; k < count && i + 1 < memory.size(); ++k) argument += exciter::hexField(memory[++i], 2);
        if (b < 0xF0)
            shown += characterForMorseValue(b);
        else if (b <= 0xF9)
            shown += "[mode " + std::to_string(b - 0xF0) + "]";
        else if (count > 0)
            shown += std::string(b == 0xFC ? "[freq " : b == 0xFD ? "[shift " : "[dot ") + argument + "]";
        else
            shown += b == 0xFF ? "[end]" : "[" + exciter::hexField(b, 2) + "]";
    }
    std::string meaning = "beacon memory loaded: " + std::to_string(memory.size()) + " bytes \"" + shown + "\"";
    switch (event.loadEnd) {
    case ReaderEvent::LoadEnd::endMark: meaning += ", end mark"; break;
    case ReaderEvent::LoadEnd::full: meaning += ", 120 characters without end mark"; break;
    case ReaderEvent::LoadEnd::idle: meaning += ", cut short: no byte for 5 s"; break;
    case ReaderEvent::LoadEnd::none: break;
    }
    if (digits % 2 != 0) meaning += ", odd hex digit dropped";
    // The size and the shown text were taken earlier because the local vector gives up its
    // contents here.
    beacon_.setMemory(std::move(memory));
    // New contents make the old position meaningless, so a beacon in mid-message starts again from
    // the top. In mode 0 the message just waits for an "M" command.
    if (params_.mode >= 1 && params_.mode <= 5) {
        if (beacon_.memory().empty()) {
            meaning += "; empty: beacon stops";
            stopBeacon(event.at);
        } else {
            meaning += std::string("; beacon keys it from the top in ") + modeName(params_.mode);
            startBeacon(event.at);
        }
    }
    log_.line(event.at, text, meaning);
}

}  // namespace sim
