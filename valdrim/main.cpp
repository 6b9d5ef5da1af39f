// SPDX-License-Identifier: GPL-3.0-or-later
// VALDRIM's start: the command line, the setup file, a check of the terminal,
// the exciter's line, then the terminal and the controller. A failure before the
// screen is drawn goes to stderr with its place, and the program ends with status 1.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "common/command_line.h"
#include "common/message_text.h"
#include "common/setup_file.h"
#include "common/station_folder.h"
#include "valdrim/console.h"
#include "valdrim/controller.h"
#include "valdrim/terminal/exciter_line.h"
#include "valdrim/terminal/terminal.h"

namespace {

std::string description() {
    return std::string(
               "VALDRIM, the text-mode controller of the DDS LF exciter: the exciter's mode,\n"
               "frequency, shift, dot length and carrier from a function-key menu, a Morse ID,\n"
               "and beacon scripts compiled into its beacon memory. It reads JUV.SET in the\n"
               "station folder and opens the serial port named there: the folder given by -C,\n"
               "else the current folder when it has a JUV.SET, else\n") +
           valdrim::defaultStationFolderText() + ", made with the\nexample setup file the first time.\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string about = description();
    const exciter::ProgramSpec commandLine{"valdrim", about.c_str(), {}};
    const exciter::CommandLine given = exciter::parseCommandLine(commandLine, argc, argv);
    if (auto status = exciter::handleCommonOptions(commandLine, given)) return *status;
    using namespace valdrim;
    const exciter::StationFolder station = exciter::enterStationFolder(!given.directories.empty());
    for (const std::string& note : station.notes) std::fprintf(stderr, "VALDRIM: %s\n", note.c_str());
    const exciter::DosSetupResult setup = exciter::readDosSetupFile();
    if (!setup.setup) {
        const std::string file = station.folder.empty() ? exciter::setupFileName
                                                        : station.folder + "/" + exciter::setupFileName;
        std::string why = setup.detail;
        if (!station.whyNotThere.empty()) why += (why.empty() ? "" : ", ") + station.whyNotThere;
        std::fprintf(stderr, "VALDRIM: %s (reading the setup file %s%s%s)\n", setup.error.c_str(),
                     exciter::escapedForMessage(file).c_str(), why.empty() ? "" : ": ", why.c_str());
        return 1;
    }
    // Before the port is taken: a terminal curses cannot drive must leave it untouched.
    if (const auto problem = unusableTerminal()) {
        std::fprintf(stderr, "VALDRIM: %s\n", problem->c_str());
        return 1;
    }
    DosControllerState state = stateFromSetup(*setup.setup);
    const std::string deviceText = deviceTextFor(state);
    LineOpening line = openExciterLine(deviceText);
    if (!line.port) {
        std::fprintf(stderr, "VALDRIM: %s (opening %s: %s)\n", line.error.c_str(),
                     exciter::escapedForMessage(deviceText).c_str(), line.detail.c_str());
        return 1;
    }
    int status = 0;
    std::string fault;
    try {
        // The port goes with the terminal: closed as it unwinds, however the run ends.
        const std::unique_ptr<Device> terminal = openTerminal(std::move(line.port));
        Console console(*terminal);
        Controller controller(console, std::move(state));
        controller.run();
    } catch (const ProgramEnd& end) {
        status = end.status;
    } catch (const std::exception& e) {  // reported once the terminal is back
        fault = e.what();
        status = 1;
    }
    if (!fault.empty()) std::fprintf(stderr, "VALDRIM: %s\n", fault.c_str());
    return status;
}
