// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers for the virtual exciter; see sim_harness.h. The Morse decoding
// is libcw's receiver, so nothing of our own tables stands in the way.
#include "sim_harness.h"

#include <libcw2.h>
#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "exciter-sim/log_limit.h"

namespace simtest {

// Formats through the same function as the simulator's own log, so parseLog and marksFromLog can
// read the text back. The line count is a running total: clear() empties the text but leaves the
// count as it is.
void MemoryLog::line(double at, const std::string& command, const std::string& meaning) {
    text_ += sim::formatLogLine(at, command, meaning);
    ++lines_;
}

// Two times are kept: t is the chain of deadlines, at the moment the next write arrives. t is also
// the result, left at the end of the last wait so that a further call carries on from there.
void keyWithPelmar(sim::Simulator& simulator, const std::string& text, const keying::KeyingParameters& params,
                   double& t, std::string* replies, double commandDelay) {
    std::string unused;
    std::string& reply = replies ? *replies : unused;
    keying::CharacterKeyer keyer;
    for (unsigned char c : text) {
        simulator.receive("T", t, reply);
        double at = t + commandDelay;  // when the next write arrives
        // Control characters such as CR are keyed as a space. The loop variable is unsigned, so
        // bytes above 127 do not turn negative and fall under this test.
        keyer.start(c < 32 ? 32 : c, params);
        for (auto step = keyer.next(params); step.kind != keying::KeyingStep::Kind::done; step = keyer.next(params)) {
            if (step.kind == keying::KeyingStep::Kind::command) {
                simulator.receive(step.command, at, reply);
                continue;
            }
            // With t = 10, a delay of 0.03 and a wait of 0.1, the wait ends at 10.1, not 10.13.
            // With a delay of 0.15 the deadline 10.1 has already passed at 10.15, so the wait ends
            // at 10.25.
            const double length = step.units * params.elementSeconds;
            // A wait that cannot end in time is timed afresh from now, as the controller's chain is.
            t = t + length >= at ? t + length : at + length;
            at = t;
        }
    }
    simulator.advance(t);
}

bool isSentCommand(const LogLine& line) { return sim::logKindOf(line.command) == sim::LogKind::command; }

// Only the first two spaces separate fields, so the meaning keeps its own spaces. A line without
// any space is dropped; one with a single space gets an empty meaning.
std::vector<LogLine> parseLog(const std::string& logText) {
    std::vector<LogLine> lines;
    std::istringstream in(logText);
    std::string line;
    while (std::getline(in, line)) {
        LogLine l;
        std::size_t a = line.find(' ');
        if (a == std::string::npos) continue;
        l.at = std::strtod(line.substr(0, a).c_str(), nullptr);
        std::size_t b = line.find(' ', a + 1);
        l.command = line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
        l.meaning = b == std::string::npos ? "" : line.substr(b + 1);
        lines.push_back(l);
    }
    return lines;
}

// While down is true the last mark is open and its up time is provisional, which is why
// marks.back() may be used without a check for an empty list.
std::vector<Mark> marksFromLog(const std::string& logText) {
    std::vector<Mark> marks;
    bool down = false;
    for (const LogLine& l : parseLog(logText)) {
        const std::string& m = l.meaning;
        if (m.find("ignored") != std::string::npos) continue;
        if (m.rfind("carrier on at +", 0) == 0) {
            // 15 is the length of "carrier on at +"; atoi stops at the blank after the number, so
            // "+5 steps" gives 5.
            int offset = std::atoi(m.c_str() + 15);
            if (down && marks.back().offsetSteps == offset) continue;
            if (down) marks.back().up = l.at;  // a tone change ends one mark and starts the next
            marks.push_back({l.at, l.at, offset});
            down = true;
        } else if (m.find("carrier moves there") != std::string::npos && down) {
            marks.back().up = l.at;
            marks.push_back({l.at, l.at, std::atoi(m.c_str() + 7)});
        } else if (down && (m.rfind("carrier off", 0) == 0 ||
                            (m.size() >= 11 && m.compare(m.size() - 11, 11, "carrier off") == 0))) {
            // The words may also end a longer meaning, as in "marker: mode 0: beacon off, carrier
            // off".
            marks.back().up = l.at;
            down = false;
        }
    }
    // Its length of zero makes decodeMorse leave it out.
    if (down) marks.back().up = marks.back().down;  // still on at the end: not a finished element
    return marks;
}

namespace {

// Rounds to whole microseconds before splitting: 0.9999999 s becomes 1 s and 0 us, where rounding
// the fraction alone would give an invalid 1000000 us.
struct timeval toTimeval(double seconds) {
    struct timeval tv;
    auto us = static_cast<long long>(std::llround(seconds * 1e6));
    tv.tv_sec = static_cast<time_t>(us / 1000000);
    tv.tv_usec = static_cast<suseconds_t>(us % 1000000);
    return tv;
}

}  // namespace

std::string decodeMorse(const std::vector<Mark>& marks, double dotSeconds, int extraCharacterGap) {
    constexpr int wpm = 20;
    // With a widened character gap the receiver's dot is set 10% short, which
    // keeps a 7-unit word space clear of the widened end-of-character window.
    const double receiverDot = extraCharacterGap > 0 ? 0.9 * dotSeconds : dotSeconds;
    // A dot at 20 WPM lasts 1.2 / 20 = 0.06 s. For a dotSeconds of 0.1 the scale is 0.6, or about
    // 0.667 with the shortened receiver dot of 0.09. dotSeconds must be above zero.
    const double scale = (1.2 / wpm) / receiverDot;
    const double origin = 1000.0;  // libcw wants positive timestamps
    cw_rec_t* rec = cw_rec_new();
    cw_rec_set_speed(rec, wpm);
    // The speed has to stay fixed, since every timestamp is scaled to it.
    cw_rec_disable_adaptive_mode(rec);
    cw_rec_set_gap(rec, extraCharacterGap);
    std::string text;
    auto poll = [&](double at) {
        struct timeval tv = toTimeval(origin + at * scale);
        char c = 0;
        bool endOfWord = false, error = false;
        // No success means the gap was too short to end a character; the receiver then keeps its
        // elements and the next mark adds to them.
        if (cw_rec_poll_character(rec, &tv, &c, &endOfWord, &error) == CW_SUCCESS) {
            text += error ? '?' : c;
            if (endOfWord) text += ' ';
            cw_rec_reset_state(rec);
        }
    };
    // One poll at the end of each gap, when its whole length is known. Blips
    // below the receiver's noise threshold are left out here as libcw itself
    // would ignore them, so that they do not cut a word space in two.
    const double noiseSeconds = cw_rec_get_noise_spike_threshold(rec) / 1e6 / scale;
    bool any = false;
    double lastUp = 0;
    for (const Mark& m : marks) {
        if (m.up - m.down <= noiseSeconds) continue;
        if (any) poll(m.down);
        struct timeval begin = toTimeval(origin + m.down * scale);
        struct timeval end = toTimeval(origin + m.up * scale);
        cw_rec_mark_begin(rec, &begin);
        cw_rec_mark_end(rec, &end);
        any = true;
        lastUp = m.up;
    }
    // No later mark closes the last character, so it is polled after a gap well beyond a word
    // space. The blank this may add is trimmed below.
    if (any) poll(lastUp + 20 * dotSeconds);
    cw_rec_delete(&rec);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// First cuts the log into parts by time, then hands each part the marks that begin inside it.
// Marks before the first setting belong to no part and are not copied.
std::string copyBeacon(const std::string& logText) {
    struct Part {
        double from = 0, to = 0;
        int mode = 1, shift = 0;
        double dot = 1;
    };
    std::vector<Part> parts;
    Part current;
    bool keying = false;
    auto hexWord = [](const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 16)); };
    for (const LogLine& l : parseLog(logText)) {
        const std::string& m = l.meaning;
        bool change = true;
        if (l.command[0] == 'K' && l.command.size() == 5) {
            // The word is hexadecimal, in 64ths of a second: 00C0 is 192 / 64 = 3 s, 0006 is
            // 0.09375 s. The minimum of 1 keeps a zero dot from reaching the division in
            // decodeMorse.
            current.dot = std::max(1, hexWord(l.command.substr(1))) / 64.0;
        } else if (l.command[0] == 'A' && l.command.size() == 3) {
            current.shift = hexWord(l.command.substr(1));
        } else if (m.rfind("marker: dot length word ", 0) == 0) {
            current.dot = std::max(1, hexWord(m.substr(24))) / 64.0;
        } else if (m.rfind("marker: shift ", 0) == 0) {
            // Decimal here, unlike the hexadecimal digits of the A command above.
            current.shift = std::atoi(m.c_str() + 14);
        } else if (m.rfind("marker: mode ", 0) == 0) {
            current.mode = std::atoi(m.c_str() + 13);
        } else if (l.command[0] == 'M' && l.command.size() == 2) {
            current.mode = l.command[1] - '0';
        } else if (m == "end of message, repeats" && keying) {
            // Counts only once a character has been keyed, so an earlier end of message does not
            // cut the copy short.
            break;
        } else {
            change = false;
            if (m.rfind("character '", 0) == 0) keying = true;
        }
        if (change) {
            // Settings changed at the same instant leave parts of zero length, which hold no marks
            // and add nothing to the copy.
            current.from = l.at;
            if (!parts.empty()) parts.back().to = l.at;
            parts.push_back(current);
        }
        // The end is exclusive when marks are picked, so the tiny addition keeps a mark that
        // begins exactly at the latest line.
        if (!parts.empty()) parts.back().to = l.at + 1e-9;
    }
    std::vector<Mark> marks = marksFromLog(logText);
    std::string copy;
    for (const Part& part : parts) {
        std::vector<Mark> keyed;
        for (const Mark& mark : marks)
            if (mark.down >= part.from && mark.down < part.to && (part.mode != 2 || mark.offsetSteps == part.shift))
                keyed.push_back(mark);
        std::string text = decodeMorse(keyed, part.dot);
        if (text.empty()) continue;
        if (!copy.empty()) copy += ' ';
        copy += text;
    }
    return copy;
}

}  // namespace simtest
