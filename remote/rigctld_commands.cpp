// SPDX-License-Identifier: GPL-3.0-or-later
// The rigctld command table and its handlers; see rigctld_commands.h. The
// radio commands answer as a CW-only rig with one VFO would; the beacon
// commands are one per dialog control.
#include "remote/rigctld_commands.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace remote::rigctld {
namespace {

// Hamlib's bit for CW (RIG_MODE_CW), its first VFO (RIG_VFO_A) and PTT over CAT (RIG_PTT_RIG).
constexpr const char* modeCw = "0x2";
constexpr const char* vfoA = "0x1";
constexpr const char* pttRig = "0x1";

Result fail(int error) { return Result{error, {}, false}; }
Result values(std::vector<std::string> v) { return Result{ok, std::move(v), false}; }

bool parseNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

bool parseWhole(const std::string& text, int low, int high, int& value) {
    double number = 0;
    if (!parseNumber(text, number) || number != std::floor(number) || number < low || number > high) return false;
    value = static_cast<int>(number);
    return true;
}

Result setFrequency(Context& c, const std::vector<std::string>& args) {
    double hz = 0;
    if (!parseNumber(args[0], hz)) return fail(invalidParameter);
    // Outside the exciter's range is a mistake, not a wish to go to its edge.
    if (hz < c.station.lowestHz() || hz > c.station.highestHz()) return fail(invalidParameter);
    c.station.setFrequency(hz);
    return {};
}

Result getFrequency(Context& c, const std::vector<std::string>&) {
    return values({hertzText(c.station.beacon().frequencyHz)});
}

Result setMode(Context&, const std::vector<std::string>& args) {
    // Every keying mode of the exciter is on/off keying of a carrier: CW to Hamlib.
    return args[0] == "CW" ? Result{} : fail(invalidParameter);
}

Result getMode(Context&, const std::vector<std::string>&) { return values({"CW", "0"}); }

Result setVfo(Context&, const std::vector<std::string>& args) {
    const std::string& v = args[0];
    return v == "VFOA" || v == "currVFO" || v == "VFO" || v == "Main" ? Result{} : fail(invalidParameter);
}

Result getVfo(Context&, const std::vector<std::string>&) { return values({"VFOA"}); }

Result setPtt(Context& c, const std::vector<std::string>& args) {
    int ptt = 0;
    if (!parseWhole(args[0], 0, 3, ptt)) return fail(invalidParameter);  // 1 on, 2 mic, 3 data: all key it
    if (ptt == 0) {
        c.station.carrierOff();
        c.out.carrier = Output::Carrier::switchedOff;
    } else {
        c.station.carrierOn();
        c.out.carrier = Output::Carrier::switchedOn;
    }
    return {};
}

Result getPtt(Context& c, const std::vector<std::string>&) { return values({c.station.beacon().carrier ? "1" : "0"}); }

Result setSplit(Context&, const std::vector<std::string>& args) {
    if (args[0] == "0") return {};
    return fail(args[0] == "1" ? notAvailable : invalidParameter);
}

Result getSplit(Context&, const std::vector<std::string>&) { return values({"0", "VFOA"}); }

Result sendMorse(Context& c, const std::vector<std::string>& args) {
    if (args[0].empty()) return fail(invalidParameter);
    c.station.typeText(args[0]);
    return {};
}

Result stopMorse(Context& c, const std::vector<std::string>&) {
    c.station.stopSending();
    return {};
}

Result waitMorse(Context& c, const std::vector<std::string>&) {
    Result r;
    r.wait = c.station.typedTextPending();
    return r;
}

Result powerStatus(Context&, const std::vector<std::string>&) { return values({"1"}); }

Result checkVfo(Context& c, const std::vector<std::string>&) {
    c.chkVfoSeen = true;
    return values({"0"});  // no VFO argument in the requests
}

std::string rangeLine(double low, double high) {
    char line[160];
    std::snprintf(line, sizeof line, "%.6f %.6f %s -1 -1 %s 0x0", low, high, modeCw, vfoA);
    return line;
}

// The layout Hamlib's NET rigctl reads: protocol version, rig model, ITU
// region, receive and transmit ranges, tuning steps, filters, RIT/XIT/IF
// shift, announcements, preamps, attenuators, the function/level/parameter
// masks; then, to a client that asked \chk_vfo, "setting=value" lines and
// "done".
Result dumpState(Context& c, const std::vector<std::string>&) {
    const std::string range = rangeLine(c.station.lowestHz(), c.station.highestHz());
    std::vector<std::string> lines = {
        "1", "2", "0",
        range, "0 0 0 0 0 0 0",
        range, "0 0 0 0 0 0 0",
        std::string(modeCw) + " 1", "0 0",
        "0 0",
        "0", "0", "0", "0",
        "", "",
        "0x0", "0x0", "0x0", "0x0", "0x0", "0x0",
    };
    if (c.chkVfoSeen) {
        for (const char* setting : {"vfo_ops=0x0", "targetable_vfo=0x0", "has_set_vfo=0", "has_get_vfo=1",
                                    "has_set_freq=1", "has_get_freq=1", "has_set_conf=0", "has_get_conf=0",
                                    "has_power2mW=0", "has_mW2power=0", "timeout=0", "done"})
            lines.emplace_back(setting);
        lines.insert(lines.end() - 1, std::string("ptt_type=") + pttRig);
    }
    return values(std::move(lines));
}

Result quit(Context& c, const std::vector<std::string>&) {
    c.out.close = true;
    return {};
}

std::string statusText(const BeaconState& b) {
    switch (b.status) {
        case BeaconStatus::standby: return "STANDBY";
        case BeaconStatus::transmit: return "TRANSMIT";
        case BeaconStatus::wait: return "WAIT until " + b.waitUntil;
        case BeaconStatus::refused: return "REFUSED";
    }
    return {};
}

std::string sourceText(const BeaconState& b) {
    switch (b.source) {
        case BeaconSource::keyboard: return "keyboard";
        case BeaconSource::message: return "message " + std::to_string(b.message);
        case BeaconSource::schedule: return "schedule, " + b.scheduleSource;
    }
    return {};
}

Result getBeacon(Context& c, const std::vector<std::string>&) {
    const BeaconState b = c.station.beacon();
    std::vector<std::string> lines = {
        "Status: " + statusText(b),
        "Preset: " + std::to_string(b.preset) + (b.presetName.empty() ? "" : " " + b.presetName),
        "Mode: " + std::to_string(b.mode),
        "Source: " + sourceText(b),
        "Frequency: " + hertzText(b.frequencyHz),
        std::string("Carrier: ") + (b.carrier ? "on" : "off"),
        std::string("Sending: ") + (b.sending ? "yes" : "no"),
        "Comms: " + b.comms,
        "Clock: " + b.clock,
        "Next slot: " + b.nextSlot,
    };
    if (!b.schedule.empty() || !b.nextEntry.empty()) {
        lines.push_back("Schedule: " + b.schedule);
        lines.push_back("Next entry: " + b.nextEntry);
    }
    return values(std::move(lines));
}

Result setPreset(Context& c, const std::vector<std::string>& args) {
    int entry = 0;
    if (!parseWhole(args[0], 1, 10, entry) || !c.station.setPreset(entry)) return fail(invalidParameter);
    return {};
}

Result selectMessage(Context& c, const std::vector<std::string>& args) {
    int message = 0;
    if (!parseWhole(args[0], 1, 4, message) || !c.station.selectMessage(message)) return fail(invalidParameter);
    return {};
}

Result selectKeyboard(Context& c, const std::vector<std::string>&) {
    c.station.selectKeyboard();
    return {};
}

Result sendData(Context& c, const std::vector<std::string>&) {
    c.station.sendData();
    return {};
}

Result resetMode(Context& c, const std::vector<std::string>&) {
    c.station.resetMode();
    return {};
}

Result reload(Context& c, const std::vector<std::string>&) {
    c.station.reload();
    return {};
}

const Command table[] = {
    {'F', "set_freq", 1, false, {nullptr, nullptr}, setFrequency},
    {'f', "get_freq", 0, true, {"Frequency", nullptr}, getFrequency},
    {'M', "set_mode", 2, false, {nullptr, nullptr}, setMode},
    {'m', "get_mode", 0, true, {"Mode", "Passband"}, getMode},
    {'V', "set_vfo", 1, false, {nullptr, nullptr}, setVfo},
    {'v', "get_vfo", 0, true, {"VFO", nullptr}, getVfo},
    {'T', "set_ptt", 1, false, {nullptr, nullptr}, setPtt},
    {'t', "get_ptt", 0, true, {"PTT", nullptr}, getPtt},
    {'S', "set_split_vfo", 2, false, {nullptr, nullptr}, setSplit},
    {'s', "get_split_vfo", 0, true, {"Split", "TX VFO"}, getSplit},
    {'b', "send_morse", restOfLine, false, {nullptr, nullptr}, sendMorse},
    {0, "stop_morse", 0, false, {nullptr, nullptr}, stopMorse},
    {0, "wait_morse", 0, false, {nullptr, nullptr}, waitMorse},
    {0, "get_powerstat", 0, true, {"Power Status", nullptr}, powerStatus},
    {0, "chk_vfo", 0, true, {"ChkVFO", nullptr}, checkVfo},
    {0, "dump_state", 0, true, {nullptr, nullptr}, dumpState},
    {'q', "quit", 0, false, {nullptr, nullptr}, quit},
    {'Q', "quit", 0, false, {nullptr, nullptr}, quit},
    {0, "get_beacon", 0, true, {nullptr, nullptr}, getBeacon},
    {0, "set_preset", 1, false, {nullptr, nullptr}, setPreset},
    {0, "select_message", 1, false, {nullptr, nullptr}, selectMessage},
    {0, "select_keyboard", 0, false, {nullptr, nullptr}, selectKeyboard},
    {0, "send_data", 0, false, {nullptr, nullptr}, sendData},
    {0, "reset_mode", 0, false, {nullptr, nullptr}, resetMode},
    {0, "reload", 0, false, {nullptr, nullptr}, reload},
};

}  // namespace

std::span<const Command> commandTable() { return table; }

const Command* findShort(char name) {
    for (const Command& c : table)
        if (c.shortName && c.shortName == name) return &c;
    return nullptr;
}

const Command* findLong(std::string_view name) {
    for (const Command& c : table)
        if (name == c.longName) return &c;
    return nullptr;
}

std::string hertzText(double hz) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", hz);
    std::string s = text;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace remote::rigctld
