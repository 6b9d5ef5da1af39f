// Pelmar's entry point: the command line, then the program is its window.
// The toolkit never sees argv, so no option of its own can change what runs.
#include "pelmar/command_line.h"
#include "pelmar/fltk/pelmar_app.h"

int main(int argc, char** argv) {
    if (auto status = exciter::handleCommandLine(pelmar::commandLine, argc, argv)) return *status;
    return pelmar::fltk::runPelmar();
}
