// SPDX-License-Identifier: GPL-3.0-or-later
// The frame of the controller: state from the setup file, the main screen,
// the command loop, the message clearing and the help command. The commands
// themselves are in realtime_commands.cpp and beacon_compiler.cpp.
#include "valdrim/controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace valdrim {
namespace {

// Draws the main screen of the controller and runs its command loop over a Console.
// Controller::run binds the function keys and a clearing timer once, then alternates between
// drawing and looping: the loop ends by returning after the help pages or by a BackToCommandLoop
// thrown from F9, and both lead to a fresh drawing. Letter commands are picked out in the loop
// itself, while F-keys and the timer arrive as callbacks into the same object. All of them share
// state_ and the message rows 23 and 24, to the left of and below the menu frame.
constexpr std::string_view mainTitle = "LF Exciter Controller and Beacon Message Compiler";
constexpr std::string_view notice = "Settings are lost at power-off unless saved with S.";
constexpr int menuColumn = 64;

// One menu row per entry, each 15 characters between the frame bars.
constexpr std::string_view generalMenu[] = {
    "R Report       ",
    "S SAVE         ",
    "I Send ID      ",
    "H Help ESC Exit",
};
constexpr std::string_view functionMenu[] = {
    "F1  ASK        ",
    "F2  FSK        ",
    "F3  DFSK       ",
    "F4  MFSK       ",
    "F5  HELL       ",
    "F6  FREQ       ",
    "F7  SHIFT      ",
    "F8  SPEED      ",
    "F9  SCRIPT     ",
    "F10 Beacon Off ",
    "F11 TX ON      ",
    "F12 TX OFF     ",
};
static_assert(std::size(functionMenu) == 12 && functionMenu[11].size() == 15);
static_assert(std::all_of(std::begin(generalMenu), std::end(generalMenu),
                          [](std::string_view s) { return s.size() == 15; }));

// A code page 437 box-drawing byte, as are the corners and lines passed to frameRow. Bar, 15
// characters and bar make 17, so the frame fills columns 64 to 80.
const std::string bar = "\xB3";

// Row 1 after the title: from column 65, or further left for a long port
// path, which keeps its end (the part that tells two adapters apart).
std::string connectText(std::string_view portName) {
    constexpr std::string_view lead = "Connect to ";
    constexpr std::string_view ellipsis = "...";
    // The title takes 49 of the 80 columns and one stays blank, which leaves 30. The lead takes 11
    // of them, so a label of up to 19 characters is shown whole; a longer one keeps its last 30 -
    // 11 - 3 = 16 behind the dots.
    constexpr std::size_t room = screenColumns - mainTitle.size() - 1;   // columns 51 to 80
    const std::string label = portLabel(portName);
    if (lead.size() + label.size() <= room) return std::string(lead) + label;
    return std::string(lead) + std::string(ellipsis) +
           label.substr(label.size() - (room - lead.size() - ellipsis.size()));
}

std::string frameRow(char left, char fill, char right) {
    return std::string(1, left) + std::string(15, fill) + std::string(1, right);
}

}  // namespace

DosControllerState stateFromSetup(const exciter::DosSetup& setup) {
    DosControllerState s;
    s.portName = setup.portName;
    s.baudRate = setup.baudRate;
    s.clockHz = setup.clockHz;
    // Derived from the clock, so code that changes clockHz must recompute it.
    s.hzPerStep = exciter::dos::hzPerStep(setup.clockHz);
    return s;
}

std::string deviceTextFor(const DosControllerState& state) {
    return "com" + state.portName + ":" + state.baudRate + ",N,8,1,CS0,DS0";
}

std::string portLabel(std::string_view portName) {
    // The empty test comes first because front() on an empty view is undefined; an empty name
    // gives plain "COM".
    if (!portName.empty() && portName.front() == '/') return std::string(portName);
    return "COM" + std::string(portName);
}

std::string formatWhole(float value, int width) {
    // Rounds in the current floating-point mode, by default to nearest with ties to even: 2.5
    // gives 2 and 3.5 gives 4.
    double whole = std::nearbyint(static_cast<double>(value));
    // Minus zero compares equal to 0, so -0.3, rounded to -0, is replaced by plain 0 here.
    if (whole == 0) whole = 0;  // no "-0"
    char text[64];
    // The largest float has 39 digits before the point, so with a sign it fits the 64 bytes; a
    // width of 64 or more would be cut.
    std::snprintf(text, sizeof text, "%*.0f", width, whole);
    return text;
}

// Keeps a reference, so the console must outlive the controller.
Controller::Controller(Console& console, DosControllerState state)
    : console_(console), state_(std::move(state)) {}

void Controller::run() {
    using exciter::ExciterMode;
    // The callbacks capture this, so the controller must stay alive and in place for as long as
    // the console may call them.
    console_.bindKey(1, [this] { setMode(ExciterMode::ask, "ASK Mode set!"); });
    console_.bindKey(2, [this] { setMode(ExciterMode::fsk, "FSK Mode set!"); });
    console_.bindKey(3, [this] { setMode(ExciterMode::dfsk, "DFSK Mode set!"); });
    console_.bindKey(4, [this] { setMode(ExciterMode::mfsk, "MFSK Mode set!"); });
    console_.bindKey(5, [this] { setMode(ExciterMode::hell, "HELL Mode set!"); });
    console_.bindKey(6, [this] { enterFrequency(); });
    console_.bindKey(7, [this] { enterShift(); });
    console_.bindKey(8, [this] { enterDotLength(); });
    console_.bindKey(9, [this] { runScriptCompiler(); });
    console_.bindKey(10, [this] { setMode(ExciterMode::beaconOff, "Beacon Mode OFF!"); });
    console_.bindKey(11, [this] { carrier(true); });
    console_.bindKey(12, [this] { carrier(false); });
    console_.startTimer(messageClearingPeriod, [this] { clearMessages(); });
    for (;;) {
        // Only BackToCommandLoop is caught; ProgramEnd passes through and is the way out of this
        // endless loop.
        try {
            drawMainScreen();
            commandLoop();
        } catch (const BackToCommandLoop&) {
        }
    }
}

void Controller::drawMainScreen() {
    Console& c = console_;
    const std::string connect = connectText(state_.portName);
    c.clearScreen();
    c.setColour(yellow);
    c.locate(1, 1);
    c.write(mainTitle);
    c.setColour(lightMagenta);
    // Column 65 holds for texts of up to 16 characters, such as "Connect to COM1". A text of the
    // full 30 starts at 81 - 30 = 51, so it ends exactly in column 80.
    c.locate(1, std::min(65, screenColumns + 1 - static_cast<int>(connect.size())));
    c.writeLine(connect);
    c.setColour(brown);
    c.locate(3, 1);
    c.write(notice);
    c.setColour(yellow);
    c.locate(3, menuColumn);
    c.writeLine(frameRow('\xDA', '\xC4', '\xBF'));
    c.locate(4, menuColumn);
    c.write(bar + "Function Menu: " + bar);
    c.locate(5, menuColumn);
    c.writeLine(frameRow('\xC3', '\xC4', '\xB4'));
    c.setColour(brightWhite);
    // The general entries take rows 6 to 9, the divider row 10, the function keys rows 11 to 22
    // and the bottom edge row 23. One more entry would push the frame into secondRow, which
    // clearMessages blanks up to column 78.
    int row = 6;
    for (std::string_view item : generalMenu) {
        c.locate(row++, menuColumn);
        c.write(bar + std::string(item) + bar);
    }
    c.locate(row++, menuColumn);
    c.writeLine(frameRow('\xC3', '\xC4', '\xB4'));
    for (std::string_view item : functionMenu) {
        c.locate(row++, menuColumn);
        c.write(bar + std::string(item) + bar);
    }
    c.locate(row, menuColumn);
    c.writeLine(frameRow('\xC0', '\xC4', '\xD9'));
    c.setErrorHandler([this] { onExciterError(console_); });
}

void Controller::commandLoop() {
    for (;;) {
        // The keyboard is polled on every pass, before the line, so a long report cannot lock out
        // the keys.
        const std::optional<Key> key = console_.pollKey();
        if (key && key->kind == Key::Kind::character) {
            switch (key->code) {
            // Needs no break: endProgram throws, so control cannot run on into the save command.
            case escapeKey: console_.endProgram();
            case 'S': case 's': saveParameters(); break;
            // Returns instead of breaking because the help text has overwritten the screen and run
            // must redraw it.
            case 'H': case 'h': showHelp(); return;
            case 'I': case 'i': sendIdMessage(); break;
            case 'R': case 'r': requestReport(); break;
            default: break;
            }
        }
        if (console_.charactersWaiting() > 0) {
            showReportCharacters(console_.readCharacters());
            continue;
        }
        // Idles only when a pass found neither a key nor characters; after a key the next one is
        // polled at once.
        if (!key) console_.idle(true);
    }
}

// Overwrites only as many columns as the text has, so the tail of a longer earlier message stays
// unless clearMessageLine runs first.
void Controller::showMessage(std::string_view text) {
    console_.locate(messageRow, messageColumn);
    console_.write(text);
}

void Controller::clearMessageLine() {
    console_.locate(messageRow, messageColumn);
    console_.write(std::string(50, ' '));
}

void Controller::clearMessages() {
    // Stops at column 50 so that the bottom edge of the menu, on this same row from column 64,
    // survives. The row below lies under the frame and can be blanked much further.
    console_.locate(messageRow, 1);
    console_.write(std::string(50, ' '));
    console_.locate(secondRow, 1);
    console_.write(std::string(78, ' '));
}

void Controller::showHelp() {
    Console& c = console_;
    // The cursor is placed only once: page 1 fills rows 5 to 21, and page 2 carries on below the
    // first prompt.
    c.locate(5, 1);
    c.setColour(lightGrey);
    writeHelpPage(c, 1);
    c.setColour(brightWhite);
    c.writeLine("Press a key to continue... ");
    c.writeLine();
    c.waitKey();
    c.setColour(lightGrey);
    writeHelpPage(c, 2);
    c.setColour(brightWhite);
    c.writeLine("Press a key to continue... ");
    c.writeLine();
    c.waitKey();
}

}  // namespace valdrim
