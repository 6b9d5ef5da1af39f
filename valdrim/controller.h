// SPDX-License-Identifier: GPL-3.0-or-later
// VALDRIM's controller: the state of one run, the main screen with its
// function menu, the command loop and every command behind the keys. Plain
// procedures over a Console; nothing here knows the terminal or the port.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/exciter_commands.h"
#include "common/setup_file.h"
#include "valdrim/console.h"

namespace valdrim {

struct DosControllerState {
    std::string portName;    // as written in the setup file
    std::string baudRate;    // as written in the setup file
    float clockHz = 0;
    float hzPerStep = 0;
    std::string reportText;  // received since the last "R", at most its last 70 characters
};

DosControllerState stateFromSetup(const exciter::DosSetup& setup);
// "com" + port + ":" + baud + ",N,8,1,CS0,DS0"
std::string deviceTextFor(const DosControllerState& state);
// "COM" + the number, or the path itself for a port given as a path.
std::string portLabel(std::string_view portName);

inline constexpr int messageRow = 23;
inline constexpr int messageColumn = 5;
inline constexpr int secondRow = 24;
inline constexpr int numberEntryColumn = 35;
inline constexpr int textEntryColumn = 20;
inline constexpr int entryLastColumn = 63;   // entries scroll before the menu frame
inline constexpr int reportShown = 70;
inline constexpr auto messageClearingPeriod = std::chrono::seconds(10);
inline constexpr auto idDotLength = std::chrono::milliseconds(100);
inline constexpr std::size_t maxBeaconMessageLength = 120;
inline constexpr long downloadPauseSteps = 50000;
inline constexpr auto emptyStepDuration = std::chrono::microseconds(1);

// Thrown at the end of F9: the main screen and the command loop take over,
// and whatever F9 interrupted is dropped, not resumed.
struct BackToCommandLoop {};

class Controller {
public:
    Controller(Console& console, DosControllerState state);

    // Binds the keys and the timer, draws the main screen and runs the command
    // loop until the program ends (Console::endProgram throws ProgramEnd);
    // the main screen is drawn again after the help pages and after F9.
    [[noreturn]] void run();

    void drawMainScreen();
    // Returns after the help pages, for the caller to redraw.
    void commandLoop();
    void showMessage(std::string_view text);
    void clearMessageLine();
    void clearMessages();              // the 10-second timer
    void showHelp();

    // Behind the keys.
    void saveParameters();
    void requestReport();
    // Characters received from the exciter, in the order they came.
    void showReportCharacters(std::string_view received);
    void sendIdMessage();
    // False when one of its writes failed.
    bool keyMorseCharacter(unsigned char c, Clock::duration dotLength);
    void setMode(exciter::ExciterMode mode, std::string_view confirmation);
    void carrier(bool on);
    void enterFrequency();
    void enterShift();
    void enterDotLength();
    // F9; never returns: it ends the program or throws BackToCommandLoop.
    [[noreturn]] void runScriptCompiler();

    // Compiles the script's bytes into `message` (which starts as "B"), with
    // the echo. Once the message is past maxBeaconMessageLength the echo stops
    // and the rest is only counted: the whole message's length comes back,
    // or nothing when the end of the script cut a command short.
    std::optional<std::size_t> compileScript(std::string_view script, std::string& message);
    bool sendBeaconMessage(const std::string& message);

    const DosControllerState& state() const { return state_; }

private:
    void waitFor(Clock::duration d) { console_.waitUntil(console_.now() + d); }
    void askMaximum(std::string_view prompt, std::string_view maximum);

    Console& console_;
    DosControllerState state_;
};

// The help pages and the communications-error handler.
void writeHelpPage(Console& console, int page);
void onExciterError(Console& console);
inline constexpr std::string_view exciterErrorMessage =
    "Exciter communications error!                              ";
static_assert(exciterErrorMessage.size() == 59, "covers columns 5 to 63");

// A whole number right-aligned in `width` characters; a wider figure is shown whole.
std::string formatWhole(float value, int width);

}  // namespace valdrim
