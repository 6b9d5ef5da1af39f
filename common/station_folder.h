// SPDX-License-Identifier: GPL-3.0-or-later
// Where the programs find their files when no folder was named: the station
// folder that holds JUV.SET, and the installed data (the example setup file,
// Pelmar's help). The rule is a pure function; station_folder_system_<os>.cpp
// gathers its facts from the system and carries it out.
#pragma once

#include <string>
#include <vector>

namespace exciter {

inline constexpr const char* stationFolderName = "dds-lf-exciter";  // under the user's configuration folder
inline constexpr const char* helpFileName = "JUVhelp.txt";

struct StationFacts {
    bool directoryGiven = false;       // -C: the operator named the folder
    bool workingFolderHasSetup = false;  // anything at all named JUV.SET in the working folder
    std::string xdgConfigHome;         // $XDG_CONFIG_HOME, empty when unset
    std::string home;                  // $HOME, empty when unset
};

// The folder to read JUV.SET in, or empty to stay in the working folder: a
// folder named by -C, or a working folder with a JUV.SET, is kept; otherwise
// $XDG_CONFIG_HOME/dds-lf-exciter, or ~/.config/dds-lf-exciter when that is
// unset or relative (the XDG rule: such a value is ignored). Without either
// variable the working folder stays.
std::string stationFolderFor(const StationFacts& facts);

// What entering the station folder did, for stderr and Pelmar's log.
struct StationFolder {
    std::string folder;             // where JUV.SET is read: absolute; empty when unknown
    std::vector<std::string> notes; // said at start: the folder was made now, with or without the example
    std::string whyNotThere;        // the station folder could not be used: said with a missing JUV.SET
};

// Applies the rule to this process: makes the station folder on its first use
// with the installed example JUV.SET in it, and changes into it.
StationFolder enterStationFolder(bool directoryGiven);

// The installed data folders, in the order searched: share/dds-lf-exciter
// beside the program's own bin/ (a staged install, the build tree), then the
// one of the prefix the programs were built for.
std::vector<std::string> dataFolders();
// `name` in the first data folder that has it; empty when none does.
std::string findDataFile(const std::string& name);

// "JUV.SET in /home/op/station: File not found (No such file or directory)".
std::string setupFileProblem(const std::string& folder, const std::string& error, const std::string& detail);

}  // namespace exciter
