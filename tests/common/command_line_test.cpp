// SPDX-License-Identifier: GPL-3.0-or-later
// The shared command-line parser over a table of command lines: the common
// options, a program's own with and without values, abbreviations, and each
// kind of fault named as the operator typed it. Every case parses afresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/command_line.h"

namespace {

// A 0 in the second field means no short letter, and a null value name makes the option a plain
// flag. The long names overlap on purpose: "--se" fits both seconds and setup-file, while "--sp"
// fits speed alone.
const exciter::OptionSpec ownOptions[] = {
    {"out", 0, "DIR", "outputs go to DIR"},
    {"wav", 0, nullptr, "record the audio too"},
    {"seconds", 0, "N", "stop after N seconds"},
    {"setup-file", 0, "PATH", "write a setup file there"},
    {"speed", 's', "FACTOR", "run FACTOR times faster"},
};
const exciter::ProgramSpec program{"testprog", "A program for the tests.\n", ownOptions};

struct Parsed {
    exciter::CommandLine line;
    // The argument vector as it stood after the parse, copied so that a test can see whether the
    // parser moved anything.
    std::vector<std::string> argvAfter;
};

// Builds an argc and argv as main() would get them, with a program path in front and a null
// pointer at the end, and runs the parser on them.
Parsed parse(const std::vector<std::string>& args) {
    std::vector<std::string> storage = {"/usr/bin/testprog"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers aim into the strings of storage, so storage must be complete before this loop;
    // a later insertion could move the strings and leave argv dangling.
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    Parsed p{exciter::parseCommandLine(program, static_cast<int>(storage.size()), argv.data()), {}};
    // The count stops short of the closing null pointer, from which no std::string may be built.
    for (int i = 0; i < static_cast<int>(storage.size()); ++i) p.argvAfter.push_back(argv[i]);
    return p;
}

// "name=value" for each of the program's own options given, in order.
std::string optionsOf(const exciter::CommandLine& line) {
    std::string text;
    // A flag has an empty value and so prints as "wav=", which keeps it apart from an option that
    // was not given.
    for (const auto& o : line.options) text += std::string(text.empty() ? "" : " ") + o.option->longName + "=" + o.value;
    return text;
}

std::string join(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& p : parts) text += (text.empty() ? "" : " ") + p;
    return text;
}

using Action = exciter::CommandLine::Action;

TEST(CommandLine, ParsesATableOfCommandLines) {
    // The rows also fix precedence. Help wins over a version asked for before it, but a fault wins
    // over a help that follows it. An option that needs a value takes the next argument even if it
    // starts with dashes, and after "--" an argument that looks like an option counts as a stray
    // one. Fault texts repeat the spelling typed, short or long, without any "=value" part.
    const struct Case {
        std::vector<std::string> args;
        Action action;
        std::string options;      // "name=value ..." of the program's own
        std::string directories;  // the -C folders, space-separated
        std::string error;
    } cases[] = {
        {{}, Action::run, "", "", ""},
        {{"--help"}, Action::help, "", "", ""},
        {{"-h"}, Action::help, "", "", ""},
        {{"--version"}, Action::version, "", "", ""},
        {{"-V"}, Action::version, "", "", ""},
        {{"--version", "--help"}, Action::help, "", "", ""},
        {{"--he"}, Action::help, "", "", ""},  // an unambiguous abbreviation
        {{"-C", "/srv/station", "-C", "sub"}, Action::run, "", "/srv/station sub", ""},
        {{"-C/srv/station", "--directory=b"}, Action::run, "", "/srv/station b", ""},
        {{"--out", "o", "--wav", "--seconds=3", "-s", "2", "--sp", "5"}, Action::run,
         "out=o wav= seconds=3 speed=2 speed=5", "", ""},
        {{"--out", "--wav"}, Action::run, "out=--wav", "", ""},  // a value is taken as it stands
        {{"--bogus"}, Action::error, "", "", "unknown option '--bogus'"},
        {{"--bogus=1"}, Action::error, "", "", "unknown option '--bogus'"},
        {{"-x"}, Action::error, "", "", "unknown option '-x'"},
        {{"--seconds"}, Action::error, "", "", "option '--seconds' needs a value"},
        {{"-C"}, Action::error, "", "", "option '-C' needs a value"},
        {{"-s"}, Action::error, "", "", "option '-s' needs a value"},
        {{"--wav=1"}, Action::error, "", "", "option '--wav' takes no value"},
        {{"--help=yes"}, Action::error, "", "", "option '--help' takes no value"},
        {{"--se", "3"}, Action::error, "", "", "ambiguous option '--se' (--seconds, --setup-file)"},
        {{"stray", "--wav"}, Action::error, "", "", "unexpected argument 'stray'"},
        {{"--", "--wav"}, Action::error, "", "", "unexpected argument '--wav'"},
        {{"--wav", "--bogus", "--help"}, Action::error, "", "", "unknown option '--bogus'"},  // the first fault wins
    };
    for (const Case& c : cases) {
        const std::string name = "[" + join(c.args) + "]";
        Parsed p = parse(c.args);
        EXPECT_EQ(p.line.action, c.action) << name;
        EXPECT_EQ(p.line.error, c.error) << name;
        // The order is compared for faulty lines too, so this check stands before the early
        // continue below.
        std::vector<std::string> expectedArgv = {"/usr/bin/testprog"};
        expectedArgv.insert(expectedArgv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(p.argvAfter, expectedArgv) << name << ": argv was reordered";
        // After a fault the options and folders gathered so far are not compared, so the empty
        // columns in the error rows promise nothing about them.
        if (c.action == Action::error) continue;
        EXPECT_EQ(optionsOf(p.line), c.options) << name;
        EXPECT_EQ(join(p.line.directories), c.directories) << name;
    }
}

TEST(CommandLine, UsageListsEveryOptionOnceInColumnsAndVersionNamesTheProgram) {
    const std::string usage = exciter::usageText(program);
    // rfind with a start position of 0 can match only at the very beginning, which makes it a
    // prefix test.
    EXPECT_EQ(usage.rfind("usage: testprog [-C DIR] [OPTION]...\nA program for the tests.\n", 0), 0u) << usage;
    std::size_t helpColumn = std::string::npos;
    // Options without a short letter are indented by six spaces, the width of "  -s, ", so that
    // the long names line up.
    for (const char* line : {"      --out DIR", "      --wav", "  -s, --speed FACTOR", "  -C, --directory DIR",
                             "  -h, --help", "  -V, --version"}) {
        // The newline in front ties the match to the start of a line, and the space behind it
        // keeps a longer value name from matching. The position found is that of the newline.
        std::size_t at = usage.find(std::string("\n") + line + " ");
        // This must stop the test, since the column arithmetic below would be meaningless on npos.
        ASSERT_NE(at, std::string::npos) << line << "\n" << usage;
        EXPECT_EQ(usage.find(std::string("\n") + line + " ", at + 1), std::string::npos) << line;
        // Measures from the line's first character to the first non-space after the option text.
        // With the newline at 100 and a help text starting at 130, the column is 29. The first row
        // sets the column that the others must share.
        std::size_t column = usage.find_first_not_of(' ', at + 1 + std::string(line).size()) - at - 1;
        if (helpColumn == std::string::npos) helpColumn = column;
        EXPECT_EQ(column, helpColumn) << line;
    }
    // A program with no options of its own gets a usage line without the "[OPTION]..." part.
    const exciter::ProgramSpec bare{"bare", "", {}};
    EXPECT_EQ(exciter::usageText(bare).rfind("usage: bare [-C DIR]\n", 0), 0u);
    const std::string version = exciter::versionText(bare);
    EXPECT_EQ(version.rfind(std::string("bare ") + exciter::projectVersion() + "\n", 0), 0u) << version;
    EXPECT_NE(version.find("\nLicense GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"),
              std::string::npos) << version;
    EXPECT_NE(std::string(exciter::projectVersion()), "");
}

}  // namespace
