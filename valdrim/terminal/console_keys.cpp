// SPDX-License-Identifier: GPL-3.0-or-later
// Key records to keys; see console_keys.h. Virtual-key codes are Windows'
// fixed values (winuser.h), written out so this builds without windows.h.
#include "valdrim/terminal/console_keys.h"

#include <algorithm>
#include <iterator>

#include "valdrim/screen/cp437.h"

namespace valdrim {
namespace {

constexpr std::uint16_t vkBack = 0x08, vkReturn = 0x0D, vkEscape = 0x1B;
constexpr std::uint16_t vkF1 = 0x70, vkF12 = 0x7B;

// Keys that only change what another key means, or a lock's state: no key
// press of their own (Shift held to type a capital must not be a key).
constexpr std::uint16_t modifierKeys[] = {
    0x10,   // VK_SHIFT
    0x11,   // VK_CONTROL
    0x12,   // VK_MENU (Alt)
    0x14,   // VK_CAPITAL
    0x5B,   // VK_LWIN
    0x5C,   // VK_RWIN
    0x90,   // VK_NUMLOCK
    0x91,   // VK_SCROLL
    0xA0,   // VK_LSHIFT
    0xA1,   // VK_RSHIFT
    0xA2,   // VK_LCONTROL
    0xA3,   // VK_RCONTROL
    0xA4,   // VK_LMENU
    0xA5,   // VK_RMENU
};

bool isModifier(std::uint16_t vk) { return std::find(std::begin(modifierKeys), std::end(modifierKeys), vk) != std::end(modifierKeys); }

}  // namespace

std::optional<Key> keyForConsoleRecord(const ConsoleKeyRecord& r) {
    if (!r.keyDown || isModifier(r.virtualKey)) return std::nullopt;
    const bool alt = r.controlKeys & (consoleLeftAlt | consoleRightAlt);
    const bool ctrl = r.controlKeys & (consoleLeftCtrl | consoleRightCtrl);
    const bool shift = r.controlKeys & consoleShift;
    if (r.virtualKey >= vkF1 && r.virtualKey <= vkF12) {
        if (alt || ctrl || shift) return Key::other();
        return Key::function(r.virtualKey - vkF1 + 1);
    }
    if (r.virtualKey == vkEscape) return Key::character(escapeKey);
    if (r.virtualKey == vkReturn) return Key::character(enterKey);
    if (r.virtualKey == vkBack) return Key::character(backspaceKey);
    // Alt with a key is a key of its own; AltGr (right Alt with Ctrl) types text.
    if (alt && !ctrl) return Key::other();
    const char16_t c = r.character;
    if (c == 0) return Key::other();                       // arrows, Insert, Home, ...
    if (c >= 0xD800 && c <= 0xDFFF) return std::nullopt;   // half of a character beyond code page 437
    if (c == 0x7F) return Key::character(backspaceKey);
    if (c < 0x80) return Key::character(c);                // text and Ctrl+letter, as a terminal's bytes
    if (const auto byte = cp437ForUnicode(c)) return Key::character(*byte);
    return std::nullopt;
}

}  // namespace valdrim
