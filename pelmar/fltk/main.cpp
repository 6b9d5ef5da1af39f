// Pelmar's entry point: the command line, then the program is its window.
// The toolkit never sees argv, so no option of its own can change what runs.
#include <string>

#include "common/station_folder.h"
#include "pelmar/command_line.h"
#include "pelmar/fltk/pelmar_app.h"

int main(int argc, char** argv) {
    const exciter::CommandLine given = exciter::parseCommandLine(pelmar::commandLine, argc, argv);
    if (auto status = exciter::handleCommonOptions(pelmar::commandLine, given)) return *status;
    bool schedule = false;
    for (const exciter::GivenOption& option : given.options) schedule |= option.option->longName == std::string("schedule");
    return pelmar::fltk::runPelmar(exciter::enterStationFolder(!given.directories.empty()), schedule);
}
