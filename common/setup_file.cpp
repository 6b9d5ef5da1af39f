// SPDX-License-Identifier: GPL-3.0-or-later
// Readers of the setup file. Line ends are CR LF in the original layout; a bare
// LF ends a field just as CR LF does, so files saved by Unix editors read alike.
#include "common/setup_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "common/exciter_commands.h"
#include "common/regular_file.h"

namespace exciter {
namespace {

std::int32_t toInt32(double value) {
    double r = roundHalfEven(value);
    // Written as a negated >= so that NaN, which fails every ordering test, also ends here. The
    // cast below is undefined for a value out of range, so both bounds must be tested before it.
    if (!(r >= std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (r > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

}  // namespace

// Reads the number at the very start of text and ignores what follows it: "12.5kHz" gives 12.5,
// and text without leading digits gives 0. Leading blanks are not skipped here; the field reader
// does that first.
double parseDecimalPrefix(std::string_view text) {
    std::size_t i = 0;
    auto digitsAt = [&](std::size_t from) {
        std::size_t j = from;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        return text.substr(from, j - from);
    };
    // Built for std::from_chars, which reads a decimal point whatever the
    // locale says (strtod would stop at it under a decimal-comma locale).
    std::string number;
    // std::from_chars accepts a minus sign but no plus, so a plus is passed over and not copied.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') number += '-';
        ++i;
    }
    const std::string_view whole = digitsAt(i);
    i += whole.size();
    std::string_view fraction;
    if (i < text.size() && text[i] == '.') {
        fraction = digitsAt(i + 1);
        i += 1 + fraction.size();
    }
    if (whole.empty() && fraction.empty()) return 0.0;
    number.append(whole).append(".").append(fraction);
    long long exponent = 0;
    // D marks an exponent as E does and is rewritten as e, the letter from_chars knows: "1D3"
    // gives 1000. A letter with no digits after it counts as exponent 0.
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        std::size_t j = i + 1;
        bool negative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
        // Past a few thousand the exponent's size no longer matters.
        for (char d : digitsAt(j)) exponent = std::min<long long>(exponent * 10 + (d - '0'), 100000);
        if (negative) exponent = -exponent;
        number += 'e';
        number += std::to_string(exponent);
    }
    double value = 0;
    if (std::from_chars(number.data(), number.data() + number.size(), value).ec == std::errc()) return value;
    // Beyond a double's range: a number that large reads as the largest one
    // of its sign, so the limits that follow still apply to it; one that
    // small reads as 0. Large when its first significant digit, moved by the
    // exponent, stands left of the point.
    const std::size_t firstWhole = whole.find_first_not_of('0');
    // Position of the first significant digit relative to the point. "1e400" gives 1 + 400 = 401,
    // so the largest double; "0.001e-400" gives -400 - 2 = -402, so 0. A number whose digits are
    // all zero parses above and does not get here.
    const long long magnitude = firstWhole != std::string_view::npos
                                    ? static_cast<long long>(whole.size() - firstWhole) + exponent
                                    : exponent - static_cast<long long>(fraction.find_first_not_of('0'));
    const double sign = number.front() == '-' ? -1.0 : 1.0;
    return magnitude > 0 ? sign * std::numeric_limits<double>::max() : sign * 0.0;
}

void SetupFieldReader::skipLeadingSpaces() {
    while (pos_ < bytes_.size() && bytes_[pos_] == ' ') ++pos_;
}

// The caller must have checked that pos_ is inside the bytes. A space ends a number but not an
// unquoted text, which may hold spaces.
bool SetupFieldReader::atFieldEnd(bool spaceEnds) const {
    char c = bytes_[pos_];
    return c == ',' || c == '\r' || c == '\n' || (spaceEnds && c == ' ');
}

// Takes at most one separator, so "a,,b" keeps its empty middle field. When none follows the
// blanks, nothing more is consumed and the next field starts there: "12 34" reads as two numbers.
void SetupFieldReader::takeSeparator() {
    while (pos_ < bytes_.size() && (bytes_[pos_] == ' ' || bytes_[pos_] == '\t')) ++pos_;
    if (pos_ >= bytes_.size()) return;
    if (bytes_[pos_] == ',') {
        ++pos_;
    } else if (bytes_[pos_] == '\r') {
        ++pos_;
        // CR LF must count as one separator; a leftover LF would read as an extra empty field and
        // shift all later ones.
        if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
    } else if (bytes_[pos_] == '\n') {
        ++pos_;
    }
}

// Quoted text keeps commas, tabs and line ends, and without a closing quote runs to the end of the
// bytes. Unquoted text loses its tabs but keeps trailing spaces.
std::string SetupFieldReader::readText() {
    skipLeadingSpaces();
    std::string text;
    if (pos_ < bytes_.size() && bytes_[pos_] == '"') {
        ++pos_;
        while (pos_ < bytes_.size() && bytes_[pos_] != '"') text += bytes_[pos_++];
        if (pos_ < bytes_.size()) ++pos_;  // the closing quote
    } else {
        for (; pos_ < bytes_.size() && !atFieldEnd(false); ++pos_)
            if (bytes_[pos_] != '\t') text += bytes_[pos_];
    }
    takeSeparator();
    return text;
}

double SetupFieldReader::readNumber() { return parseDecimalPrefix(readNumberField()); }

std::string SetupFieldReader::readNumberField() {
    skipLeadingSpaces();
    std::string text;
    for (; pos_ < bytes_.size() && !atFieldEnd(true); ++pos_)
        if (bytes_[pos_] != '\t') text += bytes_[pos_];
    takeSeparator();
    return text;
}

// Fields are known only by position, so the order of these reads is the file's layout. Past the
// end, texts read as empty and numbers as 0, so a short file still gives a complete record.
SetupFile parseSetupFile(std::string_view bytes) {
    SetupFieldReader reader(withoutByteOrderMark(bytes));
    SetupFile setup;
    setup.portName = reader.readText();
    setup.baudRate = toInt32(reader.readNumber());
    setup.clockHz = toInt32(reader.readNumber());
    setup.startFrequencyHz = reader.readNumber();
    // The value is dropped, but the read must stay: without it the first preset would take this
    // field as its name.
    reader.readNumber();  // spare
    for (std::size_t i = 0; i < setup.presets.size(); ++i) {
        ModePreset& preset = setup.presets[i];
        preset.name = reader.readText();
        preset.mode = roundHalfEven(reader.readNumber());
        preset.shift = roundHalfEven(reader.readNumber());
        // The field's text is stored beside the parsed number, so its original spelling is not
        // lost.
        setup.elementFields[i] = reader.readNumberField();
        preset.elementSeconds = parseDecimalPrefix(*setup.elementFields[i]);
    }
    for (auto& message : setup.messages) message = reader.readText();
    // Rounded like the presets' whole numbers; nothing usable leaves the default.
    const double dutyCycle = roundHalfEven(reader.readNumber());
    // Capped while still a double, so a huge value cannot overflow the cast to int.
    if (dutyCycle >= 1) setup.wsprDutyCycle = static_cast<int>(std::min<double>(dutyCycle, maxWsprDutyCycle));
    return setup;
}

LoadedSetupFile loadSetupFile(const std::string& path) {
    LoadedFile file = loadRegularFile(path, maxSetupFileBytes);
    if (file.bytes) return {std::move(file.bytes), "", ""};
    // A folder or a refused permission also says "File not found"; the detail and the missing flag
    // tell these from a file that is absent.
    LoadedSetupFile failed{std::nullopt, file.state == FileRead::tooLarge ? "File too large" : "File not found",
                           std::move(file.detail)};
    failed.missing = file.state == FileRead::missing;
    return failed;
}

// A file that fails to load gives the same record as an empty one, with no reason; loadSetupFile
// reports it.
SetupFile readSetupFile(const std::string& path) {
    return parseSetupFile(loadSetupFile(path).bytes.value_or(std::string()));
}

// Stricter than parseSetupFile: the end is tested before each of the five fields, so a file that
// stops early is refused whole instead of being filled with zeros.
DosSetupResult parseDosSetupFile(std::string_view bytes) {
    SetupFieldReader reader(withoutByteOrderMark(bytes));
    DosSetup setup;
    const DosSetupResult pastEnd{std::nullopt, "Input past end of file", ""};
    if (reader.atEnd()) return pastEnd;
    setup.portName = reader.readText();
    if (reader.atEnd()) return pastEnd;
    setup.baudRate = reader.readText();
    if (reader.atEnd()) return pastEnd;
    setup.clockHz = static_cast<float>(reader.readNumber());
    if (reader.atEnd()) return pastEnd;
    setup.startFrequencyHz = static_cast<float>(reader.readNumber());
    if (reader.atEnd()) return pastEnd;
    double spare = roundHalfEven(reader.readNumber());
    // Out of 16-bit range becomes 0 rather than the nearest limit: 40000 gives 0.
    setup.spare = static_cast<std::int16_t>(spare >= -32768 && spare <= 32767 ? spare : 0);
    return {setup, "", ""};
}

DosSetupResult readDosSetupFile(const std::string& path) {
    LoadedSetupFile file = loadSetupFile(path);
    if (!file.bytes) return {std::nullopt, std::move(file.error), std::move(file.detail)};
    return parseDosSetupFile(*file.bytes);
}

}  // namespace exciter
