// The real machine under the console: the terminal through ncursesw (the one
// place that includes curses), the exciter's line and the monotonic clock.
// Waits sleep in poll() on the keyboard, the line and a signal pipe.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "serial/serial_port.h"
#include "valdrim/device.h"

namespace valdrim {

class CursesTerminal : public Device {
public:
    // Takes over the terminal; the destructor gives it back, also when a
    // signal or an exception ends the program.
    explicit CursesTerminal(std::unique_ptr<serial::SerialPort> line);
    ~CursesTerminal() override;
    CursesTerminal(const CursesTerminal&) = delete;
    CursesTerminal& operator=(const CursesTerminal&) = delete;

    TimePoint now() override { return Clock::now(); }
    void present(const TextScreen& screen) override;
    std::optional<Key> nextKey(TimePoint deadline, bool watchLine) override;
    bool writeLine(std::string_view bytes) override;
    std::size_t lineWaiting() override;
    std::optional<unsigned char> readLine() override;

private:
    void readKeys();
    void draw(bool force);
    void checkSignals();

    std::unique_ptr<serial::SerialPort> line_;
    std::string received_;
    std::deque<Key> keys_;
    const TextScreen* shown_ = nullptr;
    std::uint64_t shownVersion_ = ~std::uint64_t{0};
    bool lineHungUp_ = false;
    bool keyboardGone_ = false;
    bool colours16_ = false;
};

}  // namespace valdrim
