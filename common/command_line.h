// SPDX-License-Identifier: GPL-3.0-or-later
// The programs' command lines, parsed one way for all of them: the options
// every program takes (-C DIR, --help, --version) and each program's own,
// read with getopt_long into a plain record that nothing has acted on yet.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace exciter {

struct OptionSpec {
    const char* longName;    // "bin" for --bin; never null
    char shortName;          // 0: the long name only
    const char* valueName;   // "SECONDS"; null: the option takes no value
    const char* help;        // one line of the usage text
};

struct ProgramSpec {
    const char* name;                      // "valdrim": the usage, the version and every message start with it
    const char* description;               // lines after the usage line, each ending in "\n"
    std::span<const OptionSpec> options;   // the program's own, in the order the usage lists them
};

struct GivenOption {
    const OptionSpec* option;
    std::string value;                     // empty for an option that takes none
};

struct CommandLine {
    enum class Action { run, help, version, error };
    Action action = Action::run;
    std::string error;                     // with Action::error: what was wrong, for the operator
    std::vector<std::string> directories;  // each -C in the order given; later ones are relative to earlier ones
    std::vector<GivenOption> options;      // the program's own, in the order given
};

// Reads argv[1..argc-1]; argv itself is left as it is. The first fault wins.
CommandLine parseCommandLine(const ProgramSpec& program, int argc, char* const argv[]);

std::string usageText(const ProgramSpec& program);
std::string versionText(const ProgramSpec& program);   // "valdrim 1.0.0\n", then the licence
const char* projectVersion();

// Prints "name: error" and the line that points to --help on stderr; returns
// 2, the status for a bad command line.
int usageError(const ProgramSpec& program, const std::string& error);
std::string tryHelpText(const ProgramSpec& program);   // "Try 'valdrim --help' for more information.\n"

// Carries out what the common options ask: the usage or the version on
// stdout (status 0), a bad command line (status 2), or the changes of folder
// (status 1 when one fails). Returns the status when the program ends here.
std::optional<int> handleCommonOptions(const ProgramSpec& program, const CommandLine& line);

// Both steps, for a program with no options of its own: the first line of its main().
std::optional<int> handleCommandLine(const ProgramSpec& program, int argc, char* const argv[]);

}  // namespace exciter
