// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard bytes to keys; see key_decoder.h. A sequence is parsed from the
// front of what is pending: complete, cut short (wait for more), or broken
// by a byte that cannot belong to it (dropped up to that byte).
#include "valdrim/key_decoder.h"

#include "valdrim/screen/cp437.h"

namespace valdrim {
namespace {

constexpr unsigned char esc = 0x1B;
// No key sends a longer sequence; a longer run without its final byte is noise.
constexpr std::size_t longestSequence = 24;

bool isParameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool isFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// "ESC [ n ~": F1 to F4 as vt220, rxvt and old xterms send them, F5 to F12 as all do.
std::optional<int> tildeFunctionKey(std::string_view number) {
    struct Code {
        std::string_view number;
        int key;
    };
    static constexpr Code codes[] = {
        {"11", 1}, {"12", 2},  {"13", 3},  {"14", 4},  {"15", 5},  {"17", 6},
        {"18", 7}, {"19", 8},  {"20", 9},  {"21", 10}, {"23", 11}, {"24", 12},
    };
    for (const Code& c : codes)
        if (c.number == number) return c.key;
    return std::nullopt;
}

// "ESC O x" without modifiers: F1 to F4 (xterm, vt100, vt220) and the
// application keypad (rxvt and any terminal left in that mode).
std::optional<Key> ss3Key(unsigned char final) {
    if (final >= 'P' && final <= 'S') return Key::function(final - 'P' + 1);
    if (final == 'M') return Key::character(enterKey);
    if (final == 'X') return Key::character('=');
    if (final >= 'j' && final <= 'y') {
        static constexpr std::string_view keypad = "*+,-./0123456789";
        return Key::character(keypad[final - 'j']);
    }
    return std::nullopt;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, TimePoint at) {
    if (bytes.empty()) return;
    pending_.append(bytes);
    lastByte_ = at;
}

TimePoint KeyDecoder::deadline() const { return pending_.empty() ? TimePoint::max() : lastByte_ + delay_; }

std::optional<Key> KeyDecoder::next(TimePoint now) {
    while (!pending_.empty()) {
        Parsed p = parse(pending_);
        if (p.kind == Parsed::incomplete) {
            if (now < deadline()) return std::nullopt;
            // Nothing more came: an ESC (or ESC ESC) on its own is the ESC key,
            // the rest of an unfinished sequence is dropped.
            const bool lone = static_cast<unsigned char>(pending_[0]) == esc &&
                              (pending_.size() == 1 || static_cast<unsigned char>(pending_[1]) == esc);
            p = lone ? Parsed{Parsed::key, 1, Key::character(escapeKey)} : Parsed{Parsed::ignored, pending_.size()};
        }
        pending_.erase(0, p.length);
        if (p.kind == Parsed::key) return p.value;
    }
    return std::nullopt;
}

KeyDecoder::Parsed KeyDecoder::parse(std::string_view bytes) const {
    const auto b = static_cast<unsigned char>(bytes[0]);
    if (b == esc) return parseEscape(bytes);
    if (b == '\r' || b == '\n') return {Parsed::key, 1, Key::character(enterKey)};
    if (b == 0x7F || b == 0x08) return {Parsed::key, 1, Key::character(backspaceKey)};
    if (b < 0x80) return {Parsed::key, 1, Key::character(b)};
    return parseText(bytes);
}

KeyDecoder::Parsed KeyDecoder::parseEscape(std::string_view bytes) const {
    if (bytes.size() < 2) return {Parsed::incomplete};
    const auto second = static_cast<unsigned char>(bytes[1]);
    if (second == esc) {
        // rxvt sends Alt with a function key as ESC before its sequence; any
        // other ESC ESC is two presses of ESC.
        if (bytes.size() < 3) return {Parsed::incomplete};
        if (bytes[2] != '[' && bytes[2] != 'O') return {Parsed::key, 1, Key::character(escapeKey)};
        const Parsed inner = parseEscape(bytes.substr(1));
        if (inner.kind == Parsed::incomplete) return inner;
        return {inner.kind, inner.length + 1, Key::other()};
    }
    if (second == '[' && bytes.size() >= 3 && bytes[2] == '[') {
        // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
        if (bytes.size() < 4) return {Parsed::incomplete};
        const auto last = static_cast<unsigned char>(bytes[3]);
        if (last >= 'A' && last <= 'E') return {Parsed::key, 4, Key::function(last - 'A' + 1)};
        if (isFinal(last)) return {Parsed::key, 4, Key::other()};
        return {Parsed::ignored, 3};
    }
    if (second == '[' || second == 'O') {
        // Parameters, intermediates, then the final byte. rxvt ends a shifted
        // key with '$', which is an intermediate byte elsewhere.
        std::size_t i = 2;
        for (; i < bytes.size() && i < longestSequence; ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            const bool rxvtShift = c == '$' && second == '[' && i > 2;
            if (isFinal(c) || rxvtShift) {
                const std::string_view parameters = bytes.substr(2, i - 2);
                std::optional<Key> key;
                if (second == 'O' && parameters.empty()) key = ss3Key(c);
                if (second == '[' && c == '~')
                    if (auto f = tildeFunctionKey(parameters)) key = Key::function(*f);
                return {Parsed::key, i + 1, key.value_or(Key::other())};
            }
            if (!isParameter(c) && !(second == '[' && isIntermediate(c))) return {Parsed::ignored, i};
        }
        if (i >= longestSequence) return {Parsed::ignored, i};
        return {Parsed::incomplete};
    }
    // Alt with a key: ESC before its character.
    if (second < 0x80) return {Parsed::key, 2, Key::other()};
    const Parsed text = parseText(bytes.substr(1));
    if (text.kind == Parsed::incomplete) return text;
    return {Parsed::key, text.length + 1, Key::other()};
}

KeyDecoder::Parsed KeyDecoder::parseText(std::string_view bytes) const {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    char32_t character = 0;
    std::size_t length = 1;
    if (!utf8_) {
        character = highHalf_[lead - 0x80];
    } else {
        char32_t least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) length = 2, least = 0x80, character = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF) length = 3, least = 0x800, character = lead & 0x0F;
        else if (lead >= 0xF0 && lead <= 0xF4) length = 4, least = 0x10000, character = lead & 0x07;
        else return {Parsed::ignored, 1};
        for (std::size_t i = 1; i < length; ++i) {
            if (i >= bytes.size()) return {Parsed::incomplete};
            const auto c = static_cast<unsigned char>(bytes[i]);
            if ((c & 0xC0) != 0x80) return {Parsed::ignored, i};
            character = (character << 6) | (c & 0x3F);
        }
        if (character < least || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
            return {Parsed::ignored, length};
    }
    if (auto byte = cp437ForUnicode(character)) return {Parsed::key, length, Key::character(*byte)};
    return {Parsed::ignored, length};
}

}  // namespace valdrim
