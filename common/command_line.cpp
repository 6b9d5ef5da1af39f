// SPDX-License-Identifier: GPL-3.0-or-later
// Command lines through getopt_long; see command_line.h. getopt keeps its
// state in globals, so each parse starts it afresh and reads a copy of argv.
#include "common/command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef EXCITER_VERSION
#error "EXCITER_VERSION must be the project's version"
#endif

namespace exciter {
namespace {

// Starts above every character code, so a long-only option can't collide with an option letter or
// with getopt's ':' and '?' results.
constexpr int firstLongOnlyValue = 256;  // getopt values for options without a short name

// The parser tests for the letters C, h and V by value, so a change of letter here needs the same
// change there.
const OptionSpec commonOptions[] = {
    {"directory", 'C', "DIR", "change to DIR, the station's folder, before anything else"},
    {"help", 'h', nullptr, "show this help and exit"},
    {"version", 'V', nullptr, "show the version and exit"},
};

// Every option the program takes, common ones first, with its getopt value.
struct Known {
    // Points into commonOptions or the program's own list, so that list must outlive the table.
    const OptionSpec* entry;
    int value;
};

std::vector<Known> knownOptions(const ProgramSpec& program) {
    std::vector<Known> known;
    for (const OptionSpec& o : commonOptions) known.push_back({&o, o.shortName});
    int longOnly = firstLongOnlyValue;
    // The counter moves only for options without a letter: two of them get 256 and 257, whatever
    // stands between them.
    for (const OptionSpec& o : program.options) known.push_back({&o, o.shortName ? o.shortName : longOnly++});
    return known;
}

// The first match wins, and since the common options come first, they shadow a program option that
// reuses their letter.
const Known* byValue(const std::vector<Known>& known, int value) {
    for (const Known& k : known)
        if (k.value == value) return &k;
    return nullptr;
}

std::string quotedName(const char* typed) { return std::string("'") + typed + "'"; }

// The option as the operator typed it: "--bin" or "-C".
std::string typedName(const Known& k, const char* argument) {
    // A long option is reported by its full name even when abbreviated: "--dir" comes back as
    // "--directory".
    bool typedLong = argument && std::strncmp(argument, "--", 2) == 0;
    if (typedLong || !k.entry->shortName) return std::string("--") + k.entry->longName;
    return std::string("-") + k.entry->shortName;
}

// getopt reports unknown and ambiguous long names alike, so the prefix match is repeated here to
// tell them apart. If a program adds "--verbose", "--ver=1" is cut to "--ver" and reported as
// ambiguous between --version and --verbose.
std::string unknownLongOption(const std::vector<Known>& known, const char* argument) {
    std::string name = argument;
    name = name.substr(0, name.find('='));
    std::string candidates;
    int matches = 0;
    for (const Known& k : known) {
        std::string full = std::string("--") + k.entry->longName;
        if (full.compare(0, name.size(), name) == 0) {
            candidates += (matches++ ? ", " : "") + full;
        }
    }
    if (matches > 1) return "ambiguous option " + quotedName(name.c_str()) + " (" + candidates + ")";
    return "unknown option " + quotedName(name.c_str());
}

}  // namespace

const char* projectVersion() { return EXCITER_VERSION; }

// Turns the option table into getopt's short and long forms, then gathers results until the first
// fault. Help and version don't end the loop, so a fault later on the line still wins over them.
CommandLine parseCommandLine(const ProgramSpec& program, int argc, char* const argv[]) {
    const std::vector<Known> known = knownOptions(program);
    // The leading colon makes getopt answer ':' for a missing value, which keeps it apart from the
    // '?' of an unknown option.
    std::string shortOptions = ":";
    std::vector<option> longOptions;
    for (const Known& k : known) {
        if (k.entry->shortName) {
            shortOptions += k.entry->shortName;
            if (k.entry->valueName) shortOptions += ':';
        }
        // With a null flag pointer getopt_long returns the value itself, so "-h" and "--help"
        // reach the same branch below.
        longOptions.push_back({k.entry->longName, k.entry->valueName ? required_argument : no_argument, nullptr, k.value});
    }
    // getopt_long finds the end of the table by this all-zero entry.
    longOptions.push_back({nullptr, 0, nullptr, 0});
    // getopt_long may reorder the pointers, which must not disturb the caller's argv; the strings
    // themselves are still the caller's.
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);

    CommandLine line;
    auto fail = [&line](std::string error) {
        line.action = CommandLine::Action::error;
        line.error = std::move(error);
        return line;
    };
    optind = 0;  // glibc: start afresh, forgetting any earlier parse
    opterr = 0;  // the faults are reported by the caller, in our words
    for (;;) {
        int value = getopt_long(argc, args.data(), shortOptions.c_str(), longOptions.data(), nullptr);
        if (value == -1) break;
        // After a long option optind is already one past it, so the element before is what was
        // typed; the bounds keep the index inside args.
        const char* typed = optind > 0 && optind <= argc ? args[optind - 1] : nullptr;
        if (value == ':') {
            const Known* k = byValue(known, optopt);
            // BSD's getopt_long (mingw-w64's) gives ':' for "--help=x" too, where glibc gives '?'.
            const char* fault = k->entry->valueName ? " needs a value" : " takes no value";
            return fail("option " + quotedName(typedName(*k, typed).c_str()) + fault);
        }
        if (value == '?') {
            // optopt is 0 when a long name matched nothing or several names; otherwise it holds
            // the value or letter at fault.
            const Known* k = optopt ? byValue(known, optopt) : nullptr;
            // A known option typed in its long form gets here when it was given a value it doesn't
            // take, as in "--help=x".
            if (k && typed && std::strncmp(typed, "--", 2) == 0)
                return fail("option " + quotedName(typedName(*k, typed).c_str()) + " takes no value");
            if (optopt) return fail("unknown option " + quotedName((std::string("-") + char(optopt)).c_str()));
            return fail(unknownLongOption(known, typed ? typed : ""));
        }
        const Known* k = byValue(known, value);
        if (value == 'h') {
            line.action = CommandLine::Action::help;
        } else if (value == 'V') {
            // Help wins in either order: "-h -V" and "-V -h" both show the usage.
            if (line.action != CommandLine::Action::help) line.action = CommandLine::Action::version;
        } else if (value == 'C') {
            line.directories.push_back(optarg);
        } else {
            // optarg is null for an option without a value, hence the empty string.
            line.options.push_back({k->entry, k->entry->valueName ? optarg : ""});
        }
    }
    // Operands have been moved behind the options by now, so the first one left is reported, even
    // after "--help".
    if (optind < argc) return fail("unexpected argument " + quotedName(args[optind]));
    return line;
}

std::string usageText(const ProgramSpec& program) {
    std::string text = std::string("usage: ") + program.name + " [-C DIR]" + (program.options.empty() ? "" : " [OPTION]...") +
                       "\n" + program.description + "\nOptions:\n";
    // The six blanks are as wide as "  -C, ", so long names line up with or without a letter.
    auto lead = [](const OptionSpec& o) {
        std::string s = o.shortName ? std::string("  -") + o.shortName + ", " : std::string("      ");
        s += std::string("--") + o.longName;
        if (o.valueName) s += std::string(" ") + o.valueName;
        return s;
    };
    // A first pass finds the widest lead, so the subtraction in add can't go below zero. With the
    // common options alone the width is 21, from "  -C, --directory DIR", and "  -h, --help" (12)
    // gets 11 blanks before its help text.
    std::size_t width = 0;
    for (const OptionSpec& o : commonOptions) width = std::max(width, lead(o).size());
    for (const OptionSpec& o : program.options) width = std::max(width, lead(o).size());
    auto add = [&](const OptionSpec& o) {
        std::string l = lead(o);
        text += l + std::string(width + 2 - l.size(), ' ') + o.help + "\n";
    };
    for (const OptionSpec& o : program.options) add(o);
    for (const OptionSpec& o : commonOptions) add(o);
    return text;
}

// The GNU form: the name and version on the first line, then the licence.
std::string versionText(const ProgramSpec& program) {
    return std::string(program.name) + " " + projectVersion() +
           "\n"
           "Copyright (C) 2026 the dds-lf-exciter developers.\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

// The fault and where the usage is, as GNU programs say it: the whole usage
// would bury the one line that matters.
int usageError(const ProgramSpec& program, const std::string& error) {
    std::fprintf(stderr, "%s: %s\n%s", program.name, error.c_str(), tryHelpText(program).c_str());
    return 2;
}

std::string tryHelpText(const ProgramSpec& program) {
    return std::string("Try '") + program.name + " --help' for more information.\n";
}

// A returned number is the exit status to end with; nullopt means carry on. Directories are
// changed only for a normal run, so help, version and faults leave the working directory alone.
std::optional<int> handleCommonOptions(const ProgramSpec& program, const CommandLine& line) {
    switch (line.action) {
    case CommandLine::Action::help:
        std::fputs(usageText(program).c_str(), stdout);
        return 0;
    case CommandLine::Action::version:
        std::fputs(versionText(program).c_str(), stdout);
        return 0;
    case CommandLine::Action::error:
        return usageError(program, line.error);
    case CommandLine::Action::run:
        break;
    }
    // Taken in order, each relative to the one before: "-C a -C b" ends in a/b. A failure stops
    // there, with the earlier changes still in force.
    for (const std::string& directory : line.directories) {
        if (::chdir(directory.c_str()) != 0) {
            std::fprintf(stderr, "%s: cannot change to %s: %s\n", program.name, directory.c_str(), std::strerror(errno));
            return 1;
        }
    }
    return std::nullopt;
}

// The parsed line is dropped here, so a program that needs its own options' values must call the
// two steps itself.
std::optional<int> handleCommandLine(const ProgramSpec& program, int argc, char* const argv[]) {
    return handleCommonOptions(program, parseCommandLine(program, argc, argv));
}

}  // namespace exciter
