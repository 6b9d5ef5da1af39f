// SPDX-License-Identifier: GPL-3.0-or-later
// The station setup file JUV.SET: a sequence of positional fields. The Windows
// controller's reader takes all 49 fields, and a 50th when there is one, and
// never fails; the DOS controller's takes the first five and stops with its
// error text. Neither writes the file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace exciter {

inline constexpr const char* setupFileName = "JUV.SET";
inline constexpr int presetCount = 10;
inline constexpr int storedMessageCount = 4;
// The shortest element a preset may key with: about two bytes' time at 9600
// baud (a byte takes 1.04 ms), so no element is shorter than the commands
// that key it and no keying loop runs without a real wait.
inline constexpr double minimumElementSeconds = 0.002;
// The WSPR beacon's duty cycle, one slot in N, from the optional field after
// the messages: one in five, as beacons commonly run, when the file gives none.
inline constexpr int defaultWsprDutyCycle = 5;
// About two weeks between frames; a larger N reads as this (and stays clear of overflow).
inline constexpr int maxWsprDutyCycle = 10000;
// Far above any real setup file; a larger one is refused, not read.
inline constexpr std::size_t maxSetupFileBytes = 1 << 20;

struct ModePreset {
    std::string name;
    double mode = 0;            // KeyingMode, a whole number
    double shift = 0;           // frequency-word steps, a whole number
    double elementSeconds = 0;
};

struct SetupFile {
    std::string portName;
    std::int32_t baudRate = 0;
    std::int32_t clockHz = 0;
    double startFrequencyHz = 0;
    std::array<ModePreset, presetCount> presets;
    std::array<std::string, storedMessageCount> messages;
    // Each preset's element-length field as the file has it, so a refusal can
    // quote what the operator wrote ("abc", or nothing) rather than the 0 it
    // reads as; none for a setup not read from a file.
    std::array<std::optional<std::string>, presetCount> elementFields;
    int wsprDutyCycle = defaultWsprDutyCycle;
};

// The file's bytes, when it is a regular file of at most maxSetupFileBytes.
// A folder, FIFO or device at the name is refused without waiting on it.
struct LoadedSetupFile {
    std::optional<std::string> bytes;
    std::string error;    // without bytes: "File not found" or "File too large"
    std::string detail;   // what exactly, e.g. "a directory, not a regular file"
    bool missing = false; // without bytes: nothing at all at the name
};
LoadedSetupFile loadSetupFile(const std::string& path);

// Missing or short input leaves every field not read empty or 0; a file that
// cannot be loaded reads as an empty one.
SetupFile parseSetupFile(std::string_view bytes);
SetupFile readSetupFile(const std::string& path = setupFileName);

struct DosSetup {
    std::string portName;
    std::string baudRate;     // kept as written
    float clockHz = 0;
    float startFrequencyHz = 0;
    std::int16_t spare = 0;
};

struct DosSetupResult {
    std::optional<DosSetup> setup;
    std::string error;        // "File not found", "File too large" or "Input past end of file"
    std::string detail;       // why a file was not read, when known
};

DosSetupResult parseDosSetupFile(std::string_view bytes);
DosSetupResult readDosSetupFile(const std::string& path = setupFileName);

// One field reader over the file's bytes, shared by both readers.
class SetupFieldReader {
public:
    explicit SetupFieldReader(std::string_view bytes) : bytes_(bytes) {}
    bool atEnd() const { return pos_ >= bytes_.size(); }
    std::string readText();
    double readNumber();
    std::string readNumberField();   // the number's field as written, tabs taken out

private:
    void skipLeadingSpaces();
    bool atFieldEnd(bool spaceEnds) const;
    void takeSeparator();
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// Leading sign, digits, fraction and exponent (E or D); reading stops at the
// first character that does not fit and no number at all gives 0; one beyond
// a double's range gives the largest double of its sign.
double parseDecimalPrefix(std::string_view text);

}  // namespace exciter
