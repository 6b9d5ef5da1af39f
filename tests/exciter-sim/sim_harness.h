// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers for the virtual exciter: a log kept in memory in the file's
// format, a Pelmar keyer pumped on the virtual clock, and the key-down and
// key-up times read back from a log's text (what a receiver would hear).
#pragma once

#include <string>
#include <vector>

#include "exciter-sim/simulator.h"
#include "keying/character_schedule.h"

namespace simtest {

class MemoryLog : public sim::LogSink {
public:
    void line(double at, const std::string& command, const std::string& meaning) override;
    const std::string& text() const { return text_; }
    std::size_t lines() const { return lines_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
    std::size_t lines_ = 0;
};

// Keys `text` into the simulator as the Windows controller's transmit thread
// does ("T" before each character, then the keying engine's schedule), with
// every write arriving at its time on the virtual clock `t`. The character's
// first commands come `commandDelay` after its "T" (the thread updates the
// dialog in between); its first wait is chained to the "T", as the
// controller's deadlines are, so the delay comes off the first element.
void keyWithPelmar(sim::Simulator& simulator, const std::string& text, const keying::KeyingParameters& params,
                   double& t, std::string* replies = nullptr, double commandDelay = 0);

struct Mark {
    double down = 0;
    double up = 0;
    int offsetSteps = 0;
};

// Carrier periods from log lines ("... carrier on at +N steps", "... carrier off").
std::vector<Mark> marksFromLog(const std::string& logText);

// Morse decoded by libcw's receiver from key-down/key-up times; `dotSeconds`
// sets the receiver's speed (times are scaled to 20 WPM). The Windows
// controller leaves 4 units between characters: pass 1 as the extra gap.
std::string decodeMorse(const std::vector<Mark>& marks, double dotSeconds, int extraCharacterGap = 0);
inline constexpr int pelmarCharacterGap = 1;

// A receiver's copy of the first pass of the beacon in a log: the message cut
// where its markers change mode, dot length or shift, each part decoded with
// libcw at its own speed (FSK on the shifted tone), parts joined by a space.
std::string copyBeacon(const std::string& logText);

// Splits a log into lines of (seconds, command, meaning).
struct LogLine {
    double at = 0;
    std::string command;
    std::string meaning;
};
std::vector<LogLine> parseLog(const std::string& logText);
// A command the sim was sent, not one of its own notes (power-up, end, the
// line's bursts, the log's summaries, the pictures written).
bool isSentCommand(const LogLine& line);

}  // namespace simtest
