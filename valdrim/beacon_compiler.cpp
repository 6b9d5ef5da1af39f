// F9: the beacon script compiler and the download of its message into the
// exciter's beacon memory, one character per write with a pause after each.
// A script that fails to read sends nothing; a failed write stops the download.
#include "valdrim/controller.h"

#include <cctype>

#include "common/code_tables.h"
#include "valdrim/entry.h"

namespace valdrim {
namespace {

struct ScriptCommand {
    char letter;
    int argumentLength;
    std::string_view shown;
    int colour;
    std::string_view compiled;
};

constexpr ScriptCommand scriptCommands[] = {
    {'M', 1, "MODE", yellow, "F"},
    {'F', 6, "FREQ", lightMagenta, "FC"},
    {'A', 2, "SHIFT", lightRed, "FD"},
    {'K', 4, "KEY", lightCyan, "FE"},
};

const ScriptCommand* findCommand(unsigned char letter) {
    for (const ScriptCommand& command : scriptCommands)
        if (command.letter == std::toupper(letter)) return &command;
    return nullptr;
}

// Runs a step that may fail; after a failure the compiler screen goes on
// where it was, not where the error message left the cursor.
template <class Step>
auto inPlace(Console& c, Step step) {
    const CursorState at = c.screen().state();
    auto result = step();
    if (!result) c.screen().restore(at);
    return result;
}

}  // namespace

bool Controller::compileScript(std::string& message) {
    Console& c = console_;
    const auto read = [&c] { return inPlace(c, [&c] { return c.readScript(); }); };
    while (!c.scriptAtEnd()) {
        const auto ch = read();
        if (!ch) return false;
        if (*ch == '~') {
            message += "FF~";
            c.writeLine("~FF");
            continue;
        }
        if (*ch < 32) continue;           // line ends, tabs and other controls
        if (*ch > 127) continue;          // no table entry: not compiled and not shown
        if (*ch == '$') {
            const auto letter = read();
            if (!letter) return false;    // cut short by the end of the file
            const ScriptCommand* command = findCommand(*letter);
            if (!command) continue;
            std::string argument;
            for (int i = 0; i < command->argumentLength; ++i) {
                const auto a = read();
                if (!a) return false;
                argument.push_back(static_cast<char>(*a));
            }
            c.setColour(command->colour);
            c.write(std::string(command->shown) + argument);
            c.setColour(brightWhite);
            message += std::string(command->compiled) + argument;
            continue;
        }
        c.write(std::string(1, static_cast<char>(*ch)));
        message += exciter::hexField(exciter::morseCode(*ch), 2);
    }
    return true;
}

bool Controller::sendBeaconMessage(const std::string& message) {
    constexpr auto pause = downloadPauseSteps * emptyStepDuration;
    console_.writeLine("Sending file... ");
    console_.writeLine();
    for (char ch : message) {
        const std::string one(1, ch);
        console_.write(one);
        if (!inPlace(console_, [&] { return console_.sendToLine(one); }))
            return false;  // the rest would land in the wrong place
        waitFor(pause);
    }
    return true;
}

void Controller::runScriptCompiler() {
    Console& c = console_;
    c.clearScreen();
    c.locate(4, 10);
    c.write("Source File Name: ................");
    c.locate(4, 50);
    c.writeLine("(Press ENTER to exit)");
    c.setColour(brightWhite);
    const std::string name = readTextEntry(c, 4, 28, screenColumns);
    if (name.empty()) c.endProgram();
    std::string message(1, exciter::beaconLoadLetter);
    if (!inPlace(c, [&] { return c.openScript(name); })) {
        c.writeLine();
        c.writeLine("Nothing sent.");
    } else {
        c.writeLine();
        c.writeLine("Reading file... ");
        c.writeLine();
        const bool compiled = compileScript(message);
        c.closeScript();
        c.writeLine();
        if (!compiled) {
            c.writeLine("Nothing sent.");
        } else if (message.size() > maxBeaconMessageLength) {
            c.write("Sorry, file is");
            c.write(" " + std::to_string(message.size() - maxBeaconMessageLength) + " ");
            c.writeLine("too long!");
            c.writeLine("Max 120 characters allowed.");
        } else if (!sendBeaconMessage(message)) {
            c.writeLine();
            c.writeLine("Sending stopped.");
        }
    }
    c.writeLine();
    c.writeLine();
    c.writeLine("Press ESC to continue... ");
    c.writeLine();
    for (;;) {
        const auto key = c.pollKey();
        if (key && key->is(escapeKey)) break;
        if (!key) c.idle(false);
    }
    throw BackToCommandLoop{};
}

}  // namespace valdrim
