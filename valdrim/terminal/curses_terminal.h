// SPDX-License-Identifier: GPL-3.0-or-later
// The real machine under the console: the terminal through ncursesw (the one
// place that includes curses), the exciter's line and the monotonic clock.
// Curses only draws; the keyboard's bytes are read here and decoded by
// KeyDecoder. Waits sleep in poll() on the keyboard, the line and a signal pipe.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "serial/serial_port.h"
#include "valdrim/device.h"
#include "valdrim/key_decoder.h"

struct screen;   // curses' own SCREEN

namespace valdrim {

class CursesTerminal : public Device {
public:
    // Why the terminal that TERM names cannot show the screen; nothing when it
    // can. Touches nothing, so it can be asked before anything is opened.
    static std::optional<std::string> unusableTerminal();

    // Takes over the terminal (std::runtime_error when curses cannot); the
    // destructor gives it back, also when a signal or an exception ends the program.
    explicit CursesTerminal(std::unique_ptr<serial::SerialPort> line);
    ~CursesTerminal() override;
    CursesTerminal(const CursesTerminal&) = delete;
    CursesTerminal& operator=(const CursesTerminal&) = delete;

    TimePoint now() override { return Clock::now(); }
    void present(const TextScreen& screen) override;
    bool screenShown() override;
    std::optional<Key> nextKey(TimePoint deadline, bool watchLine) override;
    bool writeLine(std::string_view bytes) override;
    std::size_t lineWaiting() override;
    std::string readLine(std::size_t maxBytes) override;

private:
    void readKeyboard();
    void resize();
    void draw(bool force);
    void drawCell(int row, int column, const Cell& cell, bool cursor);
    void checkSignals();

    std::unique_ptr<serial::SerialPort> line_;
    ::screen* screen_ = nullptr;
    KeyDecoder decoder_;
    // Per code page 437 byte: whether the locale can show its character; a
    // byte it cannot is drawn with curses' line-drawing set or as '?'.
    std::array<bool, 256> showable_{};
    const TextScreen* shown_ = nullptr;
    std::uint64_t shownVersion_ = ~std::uint64_t{0};
    bool lineHungUp_ = false;
    bool keyboardGone_ = false;
    bool colours16_ = false;
};

}  // namespace valdrim
