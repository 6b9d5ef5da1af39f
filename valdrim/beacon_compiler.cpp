// SPDX-License-Identifier: GPL-3.0-or-later
// F9: the beacon script compiler and the download of its message into the
// exciter's beacon memory, one character per write with a pause after each.
// A script that fails to read sends nothing; a failed write stops the download.
// The grammar itself is in beacon_script.cpp.
#include "valdrim/controller.h"

#include "common/exciter_commands.h"
#include "valdrim/beacon_script.h"
#include "valdrim/entry.h"

namespace valdrim {
namespace {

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

std::optional<std::size_t> Controller::compileScript(std::string_view script, std::string& message) {
    Console& c = console_;
    ScriptCompiler compiler(script);
    // Shown and built while the message is within the limit; past it, only
    // how far past counts, and that is counted without a step per character.
    while (message.size() <= maxBeaconMessageLength) {
        const std::optional<ScriptPiece> piece = compiler.next();
        if (!piece) break;
        if (piece->colour != brightWhite) c.setColour(piece->colour);
        if (piece->endsLine) c.writeLine(piece->shown);
        else c.write(piece->shown);
        if (piece->colour != brightWhite) c.setColour(brightWhite);
        message += piece->compiled;
    }
    const std::size_t length = message.size() + compiler.restLength();
    if (compiler.cutShort()) {
        inPlace(c, [&c] { return c.raiseError(), false; });   // cut short by the end of the file
        return std::nullopt;
    }
    return length;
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
    std::string script;
    const CursorState beforeLoad = c.screen().state();
    std::string why;
    const Console::ScriptLoad load = c.loadScript(name, script, why);
    if (load == Console::ScriptLoad::failed) c.screen().restore(beforeLoad);
    if (load != Console::ScriptLoad::loaded) {
        c.writeLine();
        if (load == Console::ScriptLoad::tooLarge)
            c.writeLine("Sorry, file is larger than " + std::to_string(Console::maxScriptBytes >> 20) + " MiB!");
        else
            c.writeLine("The file " + why + ".");  // the error line says only that something failed
        c.writeLine("Nothing sent.");
    } else {
        c.writeLine();
        c.writeLine("Reading file... ");
        c.writeLine();
        const std::optional<std::size_t> length = compileScript(script, message);
        c.writeLine();
        if (!length) {
            c.writeLine("Nothing sent.");
        } else if (*length > maxBeaconMessageLength) {
            c.write("Sorry, file is");
            c.write(" " + std::to_string(*length - maxBeaconMessageLength) + " ");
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
