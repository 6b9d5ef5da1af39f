// SPDX-License-Identifier: GPL-3.0-or-later
// The commands behind S, R, I and the function keys (F9 aside): one exciter
// command each, or the keyed ID message, with the confirmation on the
// message line. A confirmation is shown only when its command reached the line.
#include "valdrim/controller.h"

#include "common/code_tables.h"
#include "valdrim/entry.h"

namespace valdrim {
namespace {

std::string spaces(std::size_t n) { return std::string(n, ' '); }

}  // namespace

void Controller::saveParameters() {
    if (console_.sendToLine(exciter::saveCommand)) showMessage("Data saved to Exciter." + spaces(31));
}

void Controller::requestReport() {
    state_.reportText.clear();
    console_.sendToLine(exciter::reportCommand);
}

void Controller::showReportCharacters(std::string_view received) {
    std::string& report = state_.reportText;
    const std::size_t before = report.size();
    for (char c : received)
        if (static_cast<unsigned char>(c) >= 32) report.push_back(c);
    if (report.size() == before) return;   // controls only: nothing shown
    if (report.size() > reportShown) report.erase(0, report.size() - reportShown);
    console_.setColour(lightGrey);
    console_.locate(secondRow, messageColumn);
    console_.write(state_.reportText);
    console_.write(spaces(5));
    console_.setColour(brightWhite);
}

void Controller::sendIdMessage() {
    clearMessageLine();
    console_.locate(messageRow, messageColumn);
    console_.writeLine("Enter text:");
    const std::string text = readTextEntry(console_, messageRow, textEntryColumn, entryLastColumn);
    bool allSent = true;
    for (char c : text) allSent = keyMorseCharacter(static_cast<unsigned char>(c), idDotLength) && allSent;
    if (allSent) showMessage("ID message sent!" + spaces(39));
}

bool Controller::keyMorseCharacter(unsigned char c, Clock::duration dot) {
    if (!exciter::hasTableEntry(c)) return true;  // no Morse for it: keyed as nothing, with no gap
    // Set while an element holds the carrier on: keying dropped meanwhile (the
    // end of F9, the end of the program) takes the carrier off with it.
    struct CarrierHeld {
        Console& console;
        bool on = false;
        ~CarrierHeld() {
            if (on) console.sendAtOnce(exciter::carrierOffCommand);
        }
    } held{console_};
    bool sent = true;
    for (exciter::MorseElement e : exciter::morseElements(exciter::morseCode(c))) {
        sent = console_.sendToLine(exciter::carrierOnCommand) && sent;
        held.on = true;
        waitFor(e == exciter::MorseElement::dash ? 3 * dot : dot);
        sent = console_.sendToLine(exciter::carrierOffCommand) && sent;
        held.on = false;
        waitFor(dot);
    }
    sent = console_.sendToLine(exciter::carrierOffCommand) && sent;
    waitFor(3 * dot);
    return sent;
}

void Controller::setMode(exciter::ExciterMode mode, std::string_view confirmation) {
    if (console_.sendToLine(exciter::modeCommand(mode))) showMessage(std::string(confirmation) + spaces(39));
}

void Controller::carrier(bool on) {
    if (on) {
        if (console_.sendToLine(exciter::carrierOnCommand)) showMessage("TRANSMITTER ON!" + spaces(38));
    } else {
        if (console_.sendToLine(exciter::carrierOffCommand)) showMessage("TRANSMITTER OFF!" + spaces(39));
    }
}

void Controller::askMaximum(std::string_view prompt, std::string_view maximum) {
    clearMessageLine();
    console_.locate(messageRow, messageColumn);
    console_.writeLine(prompt);
    console_.locate(secondRow, messageColumn);
    console_.write("(max ");
    console_.write(maximum);
}

namespace {

// Sends the command of an accepted entry and confirms it; a word beyond 32
// bits sends nothing and says so.
void sendEntered(Controller& controller, Console& console, const std::optional<std::string>& command,
                 std::string_view label, std::string_view what) {
    if (!command) {
        controller.clearMessageLine();
        controller.showMessage(std::string(what) + " out of range, nothing sent!");
        return;
    }
    if (!console.sendToLine(*command)) return;
    controller.clearMessageLine();
    controller.showMessage(std::string(label) + *command + " set!");
}

}  // namespace

void Controller::enterFrequency() {
    askMaximum("Enter frequency (Hz)", formatWhole(exciter::dos::maxFrequencyHz(state_.clockHz), 6));
    console_.write("Hz)" + spaces(22));
    const float hz = readNumberEntry(console_, messageRow, numberEntryColumn, entryLastColumn);
    sendEntered(*this, console_, exciter::dos::frequencyCommand(hz, state_.hzPerStep), "Frequency ", "Frequency");
}

void Controller::enterShift() {
    askMaximum("Enter shift (Hz)", formatWhole(256.0f * state_.hzPerStep, 2));
    console_.write("Hz)" + spaces(26));
    const float hz = readNumberEntry(console_, messageRow, numberEntryColumn, entryLastColumn);
    sendEntered(*this, console_, exciter::dos::shiftCommandFromHz(hz, state_.hzPerStep), "Shift ", "Shift");
}

void Controller::enterDotLength() {
    clearMessageLine();
    console_.locate(messageRow, messageColumn);
    console_.writeLine("Enter dot length (sec)");
    console_.locate(secondRow, messageColumn);
    console_.write("(max 1000 sec)" + spaces(19));
    const float seconds = readNumberEntry(console_, messageRow, numberEntryColumn, entryLastColumn);
    sendEntered(*this, console_, exciter::dos::dotLengthCommand(seconds), "Speed ", "Dot length");
}

}  // namespace valdrim
