// SPDX-License-Identifier: GPL-3.0-or-later
// Entry parsing and the asking-again prompts; see entry.h.
#include "valdrim/entry.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>

#include "valdrim/console.h"

namespace valdrim {
namespace {

// Turns typed lines into numbers or text and repeats a prompt until a line is accepted. Both read
// functions pass their parser to one shared loop, readEntryAt, in which an empty optional means
// refusal. A number is trimmed, checked for a comma, then read either as &H or &O digits or as a
// decimal that is rebuilt in a form std::from_chars accepts. The parsers keep no state and can be
// called without a console.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Returns a view into the caller's characters, valid only as long as they are; a line of nothing
// but blanks gives an empty view.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<float> parseRadix(std::string_view digits, int radix) {
    // Eleven digits are what octal needs for 32 bits (&O37777777777 is FFFFFFFF hex), and eleven
    // hex digits still fit the 64-bit sum, so it cannot overflow. Leading zeros count towards the
    // limit.
    if (digits.empty() || digits.size() > 11) return std::nullopt;
    unsigned long long value = 0;
    for (char c : digits) {
        // The 99 lies above both radixes, so a character that is no digit fails the same test as
        // an 8 in an octal number.
        int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : std::isxdigit(static_cast<unsigned char>(c)) ? std::toupper(c) - 'A' + 10
                                                                : 99;
        if (d >= radix) return std::nullopt;
        value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
    }
    if (value > 0xFFFFFFFFull) return std::nullopt;
    // A float carries 24 significant bits, so large values are rounded: &HFFFFFFFF becomes
    // 4294967296.
    return static_cast<float>(value);
}

// Whether a decimal number that single precision cannot hold is too large
// (rather than too small): its first significant digit, moved by the
// exponent, stands left of the point.
bool beyondRangeIsLarge(std::string_view wholeDigits, std::string_view fractionDigits, long long exponent) {
    // Needs at least one non-zero digit, which holds because zero is never out of range. For 1e40
    // the sum is 1 + 40 = 41, so too large; for 0.001e-50 it is -2 - 50 = -52, so too small.
    const std::size_t firstWhole = wholeDigits.find_first_not_of('0');
    if (firstWhole != std::string_view::npos)
        return static_cast<long long>(wholeDigits.size() - firstWhole) + exponent > 0;
    const std::size_t firstFraction = fractionDigits.find_first_not_of('0');
    return -static_cast<long long>(firstFraction) + exponent > 0;
}

// Read with std::from_chars, which knows only the decimal point, never the
// locale's decimal comma: the entry means the same in every locale.
std::optional<float> parseDecimal(std::string_view s) {
    std::size_t i = 0;
    // Takes the run of digits at i, possibly empty, and moves i past it; the steps below rely on
    // that shared position.
    auto digitsAt = [&] {
        std::size_t start = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        return s.substr(start, i - start);
    };
    std::string text;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        // A plus sign is dropped, since std::from_chars does not accept one in front.
        if (s[i] == '-') text += '-';
        ++i;
    }
    const std::string_view whole = digitsAt();
    std::string_view fraction;
    if (i < s.size() && s[i] == '.') {
        ++i;
        fraction = digitsAt();
    }
    if (whole.empty() && fraction.empty()) return std::nullopt;
    text.append(whole).append(".").append(fraction);
    long long exponent = 0;
    // The test for 0 is needed because strchr also finds the terminating zero, so a NUL byte would
    // pass as an exponent letter.
    if (i < s.size() && s[i] != 0 && std::strchr("EeDd", s[i])) {
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        const std::string_view digits = digitsAt();
        if (digits.empty()) return std::nullopt;
        // Past a few thousand the exponent's size no longer matters.
        for (char d : digits) exponent = std::min<long long>(exponent * 10 + (d - '0'), 100000);
        if (negative) exponent = -exponent;
        // D is rewritten as e, the letter std::from_chars knows: 1.5D3 becomes "1.5e3".
        text += 'e';
        text += std::to_string(exponent);
    }
    if (i != s.size()) return std::nullopt;
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        if (beyondRangeIsLarge(whole, fraction, exponent)) return std::nullopt;  // beyond single precision
        // Keeps the sign of a vanishing value: -1e-50 gives -0.
        return text.front() == '-' ? -0.0f : 0.0f;                               // below it: nothing left
    }
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<float> parseNumberEntry(std::string_view line) {
    std::string_view s = trimmed(line);
    if (s.empty()) return 0.0f;
    // Comes before the & forms, so &H1F,2 is refused as two fields just as 1,2 is.
    if (s.find(',') != std::string_view::npos) return std::nullopt;
    if (s.size() >= 2 && s[0] == '&') {
        char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(s[1])));
        // &H1F gives 31; &H alone leaves no digits and is refused.
        if (kind == 'H') return parseRadix(s.substr(2), 16);
        if (kind == 'O') return parseRadix(s.substr(2), 8);
        return std::nullopt;
    }
    return parseDecimal(s);
}

std::optional<std::string> parseTextEntry(std::string_view line) {
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    if (!line.empty() && line.front() == '"') {
        std::size_t close = line.find('"', 1);
        // Without a closing quote the rest of the line is taken as it is, trailing blanks and
        // commas included.
        if (close == std::string_view::npos) return std::string(line.substr(1));
        if (!trimmed(line.substr(close + 1)).empty()) return std::nullopt;
        return std::string(line.substr(1, close - 1));
    }
    if (line.find(',') != std::string_view::npos) return std::nullopt;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return std::string(line);
}

namespace {

template <class Parse>
auto readEntryAt(Console& console, int row, int column, int lastColumn, Parse parse) {
    console.locate(row, column);
    for (;;) {
        const std::string line = console.readEntry(lastColumn);
        if (auto value = parse(line)) return *value;
        console.locate(row + 1, column);
        console.write("Redo from start");
        console.locate(row, column);
        // Only the prompt and what the entry showed of the line (it scrolls
        // before lastColumn): a hint further along the row stays.
        const int shown = std::min(static_cast<int>(line.size()) + 2, lastColumn - column);
        // The 2 stands for the "? " prompt. From column 35 with lastColumn 63, a line of 10
        // characters blanks 12 columns and one of 40 blanks 28. lastColumn must not lie left of
        // column, or the negative count would turn into a huge size.
        console.write(std::string(static_cast<std::size_t>(shown), ' '));
        console.locate(row, column);
    }
}

}  // namespace

// Enter alone returns 0, so a caller cannot tell it from a typed 0.
float readNumberEntry(Console& console, int row, int column, int lastColumn) {
    return readEntryAt(console, row, column, lastColumn, parseNumberEntry);
}

std::string readTextEntry(Console& console, int row, int column, int lastColumn) {
    return readEntryAt(console, row, column, lastColumn, parseTextEntry);
}

}  // namespace valdrim
