// Entry parsing and the asking-again prompts; see entry.h.
#include "valdrim/entry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "valdrim/console.h"

namespace valdrim {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<float> parseRadix(std::string_view digits, int radix) {
    if (digits.empty() || digits.size() > 11) return std::nullopt;
    unsigned long long value = 0;
    for (char c : digits) {
        int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : std::isxdigit(static_cast<unsigned char>(c)) ? std::toupper(c) - 'A' + 10
                                                                : 99;
        if (d >= radix) return std::nullopt;
        value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
    }
    if (value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<float>(value);
}

std::optional<float> parseDecimal(std::string_view s) {
    std::size_t i = 0;
    auto digitsAt = [&] {
        std::size_t start = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        return i - start;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t mantissaDigits = digitsAt();
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissaDigits += digitsAt();
    }
    if (mantissaDigits == 0) return std::nullopt;
    std::string text(s.substr(0, i));
    if (i < s.size() && s[i] != 0 && std::strchr("EeDd", s[i])) {
        ++i;
        text += 'E';
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) text += s[i++];
        std::size_t start = i;
        if (digitsAt() == 0) return std::nullopt;
        text += s.substr(start, i - start);
    }
    if (i != s.size()) return std::nullopt;
    errno = 0;
    float value = std::strtof(text.c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;  // beyond single precision
    return value;
}

}  // namespace

std::optional<float> parseNumberEntry(std::string_view line) {
    std::string_view s = trimmed(line);
    if (s.empty()) return 0.0f;
    if (s.find(',') != std::string_view::npos) return std::nullopt;
    if (s.size() >= 2 && s[0] == '&') {
        char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(s[1])));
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
        console.write(std::string(static_cast<std::size_t>(shown), ' '));
        console.locate(row, column);
    }
}

}  // namespace

float readNumberEntry(Console& console, int row, int column, int lastColumn) {
    return readEntryAt(console, row, column, lastColumn, parseNumberEntry);
}

std::string readTextEntry(Console& console, int row, int column, int lastColumn) {
    return readEntryAt(console, row, column, lastColumn, parseTextEntry);
}

}  // namespace valdrim
