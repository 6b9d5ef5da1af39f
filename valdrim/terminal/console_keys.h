// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows console's key records as the keys the console layer knows:
// function keys by their virtual-key codes, ESC, Enter and Backspace by theirs
// (ESC may come with no character), text by its character in code page 437.
// Pure, so that it is tested on every platform; console_terminal_win32.cpp feeds it.
#pragma once

#include <cstdint>
#include <optional>

#include "valdrim/device.h"

namespace valdrim {

// The fields of a KEY_EVENT_RECORD that a key is read from.
struct ConsoleKeyRecord {
    bool keyDown = true;
    std::uint16_t virtualKey = 0;   // wVirtualKeyCode
    char16_t character = 0;         // uChar.UnicodeChar
    std::uint32_t controlKeys = 0;  // dwControlKeyState
};

// dwControlKeyState's modifier bits.
inline constexpr std::uint32_t consoleRightAlt = 0x0001, consoleLeftAlt = 0x0002;
inline constexpr std::uint32_t consoleRightCtrl = 0x0004, consoleLeftCtrl = 0x0008;
inline constexpr std::uint32_t consoleShift = 0x0010;

// The key a record stands for; nothing for a release, a modifier or lock key
// alone, or a character that code page 437 lacks. Keys that no command uses
// (arrows, Alt with a letter, a function key with a modifier) are Key::other(),
// as the terminal's escape sequences for them are on Linux.
std::optional<Key> keyForConsoleRecord(const ConsoleKeyRecord& record);

}  // namespace valdrim
