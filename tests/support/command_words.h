// SPDX-License-Identifier: GPL-3.0-or-later
// A program's command line read from words, as its main() would read argv:
// the tests of each program's own options use it.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "common/command_line.h"

namespace testing_support {

// `args` after the program's name, as argv[1..] would hold them.
inline exciter::CommandLine parseArguments(const exciter::ProgramSpec& program, std::vector<std::string> args) {
    args.insert(args.begin(), program.name);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return exciter::parseCommandLine(program, static_cast<int>(args.size()), argv.data());
}

// The same from one text, split at white space.
inline exciter::CommandLine parseWords(const exciter::ProgramSpec& program, const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return parseArguments(program, words);
}

}  // namespace testing_support
