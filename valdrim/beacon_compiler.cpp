// F9: the beacon script compiler and the download of its message into the
// exciter's beacon memory, one character per write with a pause after each.
// After any failure nothing is sent, so the beacon memory never holds half a script.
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

}  // namespace

bool Controller::compileScript(std::string& message) {
    Console& c = console_;
    while (!c.scriptAtEnd()) {
        const auto ch = c.readScript();
        if (!ch) return false;
        if (*ch == '~') {
            message += "FF~";
            c.writeLine("~FF");
            continue;
        }
        if (*ch < 32) continue;           // line ends, tabs and other controls
        if (*ch > 127) continue;          // no table entry: not compiled and not shown
        if (*ch == '$') {
            const auto letter = c.readScript();
            if (!letter) return false;    // cut short by the end of the file
            const ScriptCommand* command = findCommand(*letter);
            if (!command) continue;
            std::string argument;
            for (int i = 0; i < command->argumentLength; ++i) {
                const auto a = c.readScript();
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
        if (!console_.sendToLine(one)) return false;  // the rest would land in the wrong place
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
    if (c.openScript(name)) {
        c.writeLine();
        c.writeLine("Reading file... ");
        c.writeLine();
        const bool compiled = compileScript(message);
        c.closeScript();
        c.writeLine();
        if (compiled) {
            if (message.size() > maxBeaconMessageLength) {
                c.write("Sorry, file is");
                c.write(" " + std::to_string(message.size() - maxBeaconMessageLength) + " ");
                c.writeLine("too long!");
                c.writeLine("Max 120 characters allowed.");
            } else {
                sendBeaconMessage(message);
            }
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
    drawMainScreen();
}

}  // namespace valdrim
