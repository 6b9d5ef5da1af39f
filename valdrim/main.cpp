// VALDRIM's start: the setup file, the exciter's line, then the terminal and
// the controller. A failure before the screen is drawn goes to stderr with
// its place, and the program ends with status 1.
#include <cstdio>
#include <exception>

#include "common/message_text.h"
#include "common/setup_file.h"
#include "valdrim/console.h"
#include "valdrim/controller.h"
#include "valdrim/terminal/curses_terminal.h"
#include "valdrim/terminal/exciter_line.h"

int main() {
    using namespace valdrim;
    const exciter::DosSetupResult setup = exciter::readDosSetupFile();
    if (!setup.setup) {
        std::fprintf(stderr, "VALDRIM: %s (reading the setup file %s%s%s)\n", setup.error.c_str(),
                     exciter::setupFileName, setup.detail.empty() ? "" : ": ", setup.detail.c_str());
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
    {
        CursesTerminal terminal(std::move(line.port));
        Console console(terminal);
        Controller controller(console, std::move(state));
        try {
            controller.run();
        } catch (const ProgramEnd& end) {
            status = end.status;
        } catch (const std::exception& e) {  // reported once the terminal is back
            fault = e.what();
            status = 1;
        }
    }
    if (!fault.empty()) std::fprintf(stderr, "VALDRIM: %s\n", fault.c_str());
    return status;
}
