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

// A failed Result carries no values, and its error stays positive here; report() in the protocol
// file turns it into the negative number of the "RPRT" line.
Result fail(int error) { return Result{error, {}, false}; }
Result values(std::vector<std::string> v) { return Result{ok, std::move(v), false}; }

// The whole text must be the number: "136000x" fails because strtod stops at the x and *end is not
// NUL. errno is cleared first because strtod sets it on a range error such as "1e999" but leaves
// an old value alone on success. The isfinite test is needed because strtod also accepts "inf" and
// "nan". `value` may be written even when the result is false.
bool parseNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

// Goes through double, so "3", "3.0" and "3e0" all give 3, while "3.5" fails the floor test. Both
// bounds are inclusive and are tested before the cast, which is undefined for a double outside the
// range of int.
bool parseWhole(const std::string& text, int low, int high, int& value) {
    double number = 0;
    if (!parseNumber(text, number) || number != std::floor(number) || number < low || number > high) return false;
    value = static_cast<int>(number);
    return true;
}

// args[0] needs no size check: runLine collects as many arguments as the table entry asks for
// before it calls a handler, and answers RPRT -1 itself when one is missing.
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

// The table takes two arguments, so the passband must be present, but its value is not looked at:
// "M CW 0" and "M CW 500" both succeed. Nothing on the station changes.
Result setMode(Context&, const std::vector<std::string>& args) {
    // Every keying mode of the exciter is on/off keying of a carrier: CW to Hamlib.
    return args[0] == "CW" ? Result{} : fail(invalidParameter);
}

Result getMode(Context&, const std::vector<std::string>&) { return values({"CW", "0"}); }

// The accepted names all mean the one VFO there is, so success changes no state.
Result setVfo(Context&, const std::vector<std::string>& args) {
    const std::string& v = args[0];
    return v == "VFOA" || v == "currVFO" || v == "VFO" || v == "Main" ? Result{} : fail(invalidParameter);
}

Result getVfo(Context&, const std::vector<std::string>&) { return values({"VFOA"}); }

// Keys or drops the carrier at once and also records it in the Output. One Output gathers a whole
// batch of requests, so the later one wins: "T 1 T 0" on a line ends as switchedOff.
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

// Split off is what the station has already, so it succeeds whatever the second argument says.
// Split on is a valid request it cannot serve (RPRT -11); other text is a bad parameter (RPRT -1).
Result setSplit(Context&, const std::vector<std::string>& args) {
    if (args[0] == "0") return {};
    return fail(args[0] == "1" ? notAvailable : invalidParameter);
}

Result getSplit(Context&, const std::vector<std::string>&) { return values({"0", "VFOA"}); }

// Text the type-ahead box has no room for is not keyed: the client is told
// so by the answer, and the log says how much.
Result sendMorse(Context& c, const std::vector<std::string>& args) {
    const std::string& text = args[0];
    // A bare "b" arrives here as one empty argument, since runLine does not test the text of a
    // restOfLine command.
    if (text.empty()) return fail(invalidParameter);
    // typeText tells how many bytes it took. With 40 bytes sent and 25 taken, the answer is RPRT
    // -10 and the notice reads "15 of 40 bytes not taken"; with none taken it is RPRT -9.
    const std::size_t taken = c.station.typeText(text);
    if (taken >= text.size()) return {};
    const int error = taken == 0 ? rejected : truncated;
    c.out.notices.push_back("send_morse: " + std::to_string(text.size() - taken) + " of " +
                            std::to_string(text.size()) + " bytes not taken, the type-ahead box is full (RPRT -" +
                            std::to_string(error) + ")");
    return fail(error);
}

Result stopMorse(Context& c, const std::vector<std::string>&) {
    c.station.stopSending();
    return {};
}

// With no typed text pending, wait stays false and RPRT 0 goes out at once. Otherwise runLine
// holds the answer, and the rest of the line, until typedTextKeyed().
Result waitMorse(Context& c, const std::vector<std::string>&) {
    Result r;
    r.wait = c.station.typedTextPending();
    return r;
}

Result powerStatus(Context&, const std::vector<std::string>&) { return values({"1"}); }

Result checkVfo(Context& c, const std::vector<std::string>&) {
    // A reference to the session's own flag, so it outlives this request and lengthens each later
    // \dump_state on the same connection.
    c.chkVfoSeen = true;
    return values({"0"});  // no VFO argument in the requests
}

// A range of 135700 to 137800 gives "135700.000000 137800.000000 0x2 -1 -1 0x1 0x0". snprintf cuts
// off at the size of the buffer instead of writing past it.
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
    // The lines below have no labels, so a client knows them by position alone. Adding, dropping
    // or swapping one shifts the meaning of those after it, and the two empty strings must stay,
    // as they go out as blank lines.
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
        // Inserted before the last element, because "done" ends the settings and has to remain the
        // final line.
        lines.insert(lines.end() - 1, std::string("ptt_type=") + pttRig);
    }
    return values(std::move(lines));
}

// Only sets the flag: runLine still appends this request's RPRT 0 before it looks at `close`, so
// the client gets its answer first.
Result quit(Context& c, const std::vector<std::string>&) {
    c.out.close = true;
    return {};
}

// There is no default case, so a compiler can warn when a new status is not handled. The empty
// return after the switch covers a value outside the enumeration.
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

// Works from one copy of the state, so the lines agree with each other. They carry their own
// labels because the table entry has none. The two schedule lines come as a pair when either has
// text, so one of them may be empty after its colon.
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

// The station is asked only once the number is within 1 to 10. Its own refusal, a false return,
// gives the same RPRT -1 as a bad number.
Result setPreset(Context& c, const std::vector<std::string>& args) {
    int entry = 0;
    if (!parseWhole(args[0], 1, 10, entry) || !c.station.setPreset(entry)) return fail(invalidParameter);
    return {};
}

// Works as setPreset does, for messages 1 to 4.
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

// `arguments` decides how much of the line runLine takes, and handlers index args without
// checking, so it must cover what the handler reads. "quit" is listed twice because an entry holds
// one short name; findLong returns the first. Designated initializers have to follow the order of
// the members in Command.
const Command table[] = {
    {.shortName = 'F', .longName = "set_freq", .arguments = 1, .handler = setFrequency},
    {.shortName = 'f', .longName = "get_freq", .answersValues = true, .labels = {"Frequency"}, .handler = getFrequency},
    {.shortName = 'M', .longName = "set_mode", .arguments = 2, .handler = setMode},
    {.shortName = 'm', .longName = "get_mode", .answersValues = true, .labels = {"Mode", "Passband"}, .handler = getMode},
    {.shortName = 'V', .longName = "set_vfo", .arguments = 1, .handler = setVfo},
    {.shortName = 'v', .longName = "get_vfo", .answersValues = true, .labels = {"VFO"}, .handler = getVfo},
    {.shortName = 'T', .longName = "set_ptt", .arguments = 1, .handler = setPtt},
    {.shortName = 't', .longName = "get_ptt", .answersValues = true, .labels = {"PTT"}, .handler = getPtt},
    {.shortName = 'S', .longName = "set_split_vfo", .arguments = 2, .handler = setSplit},
    {.shortName = 's', .longName = "get_split_vfo", .answersValues = true, .labels = {"Split", "TX VFO"}, .handler = getSplit},
    {.shortName = 'b', .longName = "send_morse", .arguments = restOfLine, .handler = sendMorse},
    {.longName = "stop_morse", .handler = stopMorse},
    {.longName = "wait_morse", .handler = waitMorse},
    {.longName = "get_powerstat", .answersValues = true, .labels = {"Power Status"}, .handler = powerStatus},
    {.longName = "chk_vfo", .answersValues = true, .labels = {"ChkVFO"}, .handler = checkVfo},
    {.longName = "dump_state", .answersValues = true, .handler = dumpState},
    {.shortName = 'q', .longName = "quit", .handler = quit},
    {.shortName = 'Q', .longName = "quit", .handler = quit},
    {.longName = "get_beacon", .answersValues = true, .handler = getBeacon},
    {.longName = "set_preset", .arguments = 1, .handler = setPreset},
    {.longName = "select_message", .arguments = 1, .handler = selectMessage},
    {.longName = "select_keyboard", .handler = selectKeyboard},
    {.longName = "send_data", .handler = sendData},
    {.longName = "reset_mode", .handler = resetMode},
    {.longName = "reload", .handler = reload},
};

}  // namespace

std::span<const Command> commandTable() { return table; }

// Case matters: 'F' sets and 'f' gets. The test for a non-zero shortName keeps a NUL from matching
// the entries that have only a long name. The pointer leads into the static table, so it stays
// valid and is not to be freed; null means no such command.
const Command* findShort(char name) {
    for (const Command& c : table)
        if (c.shortName && c.shortName == name) return &c;
    return nullptr;
}

// Takes the name without its backslash and matches it whole; a prefix such as "get_fre" finds
// nothing.
const Command* findLong(std::string_view name) {
    for (const Command& c : table)
        if (name == c.longName) return &c;
    return nullptr;
}

// Prints six decimals, then trims: 136000.0625 becomes "136000.062500" and then "136000.0625". For
// 136000 the zeros go as far as the point, which protects the zeros of the whole part, and the
// point itself is dropped last.
std::string hertzText(double hz) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", hz);
    std::string s = text;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace remote::rigctld
