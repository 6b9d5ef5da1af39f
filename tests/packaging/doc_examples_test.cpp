// SPDX-License-Identifier: GPL-3.0-or-later
// The documents' file examples as a reader copies them: every SCHEDULE.TXT
// shown in a document (a fenced block of entries and settings) is read by
// `pelmard --plan` beside the example JUV.SET the package ships, and planned
// without a refusal; a preview shown (a block that begins "Plan from") is
// what pelmard prints for the schedule shown before it; a preset line shown
// keys in the example JUV.SET; a log of the sim with commands in it is what
// the sim logs for those commands. Every other plain block is one of the
// samples named in isShownOnly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/packaging/doc_examples.h"
#include "tests/packaging/shell.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using packaging_testing::DocBlock;
using packaging_testing::readFile;
using packaging_testing::Result;
using packaging_testing::run;
using packaging_testing::shellQuoted;

// A plain block whose every line, comments and blank lines aside, is a
// schedule's entry (days first) or setting.
bool isSchedule(const DocBlock& block) {
    static const std::regex scheduleLine(R"(^\s*(daily|mon|tue|wed|thu|fri|sat|sun|id\b|id-interval\b))",
                                         std::regex::icase);
    if (!block.language.empty() || block.lines.empty()) return false;
    for (const std::string& line : block.lines) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos && line[start] != '#' && !std::regex_search(line, scheduleLine)) return false;
    }
    return true;
}

// pelmard's preview of `schedule` beside the example JUV.SET, from `now` (as
// PELMAR_UTC_NOW takes it) for `hours`.
Result plan(const std::string& schedule, const std::string& now, const std::string& hours) {
    const testing_support::ScratchDir folder("doc-schedule");
    fs::copy_file(fs::path(EXCITER_SOURCE_DIR) / "docs/JUV.SET", folder.path() / "JUV.SET");
    std::ofstream(folder.path() / "SCHEDULE.TXT", std::ios::binary) << schedule;
    return run("env PELMAR_UTC_NOW=" + now + " " + shellQuoted(PELMARD_PROGRAM) + " -C " +
                   shellQuoted(folder.path().string()) + " --plan " + hours,
               folder.path());
}

// A preset line of JUV.SET: name, mode, shift, element length.
bool isPreset(const DocBlock& block) {
    static const std::regex preset(R"(^[^,]+,\d+,\d+,[0-9.]+$)");
    return block.language.empty() && block.lines.size() == 1 && std::regex_match(block.lines[0], preset);
}

// The plain blocks that are neither a file this test can feed a program nor a
// preview: what the sim's log looks like (its times differ every run) and a
// PAM limits line (read at login, which no test does).
bool isShownOnly(const DocBlock& block) {
    static const std::regex simLog(R"(^\d+\.\d{6} \S)");
    if (block.lines.size() == 1 && block.lines[0] == "@dialout  -  rtprio  10") return true;
    for (const std::string& line : block.lines)
        if (!std::regex_search(line, simLog)) return false;
    return !block.lines.empty();
}

// A command as it came off the line, in the sim's log (not one of its notes).
const std::regex simCommand(R"(^[0-9.]+ ((TA|A)[0-9A-F]{2}|[TXSR]|F[0-9A-F]{6}|K[0-9A-F]{4}|M\d|B[0-9A-F]*~|(<[0-9A-F]{2}>)+) )");

// The bytes of a command as the log shows it: <0D><0A> is CR LF.
std::string bytesOf(const std::string& shown) {
    std::string bytes;
    for (std::size_t i = 0; i < shown.size();) {
        if (shown[i] == '<') {
            bytes += static_cast<char>(std::stoi(shown.substr(i + 1, 2), nullptr, 16));
            i += 4;
        } else {
            bytes += shown[i++];
        }
    }
    return bytes;
}

std::string timesMasked(const std::string& line) {
    static const std::regex time(R"(\d+\.\d{6})");
    return std::regex_replace(line, time, "S.SSSSSS");
}

// Writes the block's commands to a sim as its times say (those within 20 ms
// of each other in one write, as a controller does) and compares the log.
void replaySimSession(const DocBlock& block) {
    const testing_support::ScratchDir folder("doc-sim-log");
    const Result started = run("sh -c " + shellQuoted(shellQuoted(EXCITER_SIM_PROGRAM) + " --out " +
                                                      shellQuoted(folder.path().string()) + " >" +
                                                      shellQuoted((folder.path() / "out").string()) + " 2>&1 & echo $!"),
                               folder.path());
    const pid_t sim = std::atoi(started.out.c_str());
    ASSERT_GT(sim, 0);
    const auto readLog = [&] { return readFile(folder.path() / "exciter-sim.log"); };
    std::string device;
    for (int i = 0; i < 1200 && device.empty(); ++i) {
        const std::string out = readFile(folder.path() / "out");
        if (out.find('\n') != std::string::npos) device = out.substr(0, out.find('\n'));
        else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(device.rfind("/dev/", 0), 0u) << readFile(folder.path() / "out");
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0) << device;
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    std::vector<std::pair<double, std::string>> writes;
    for (const std::string& line : block.lines) {
        std::smatch m;
        if (!std::regex_search(line, m, simCommand)) continue;
        const double at = std::stod(line);
        if (!writes.empty() && at - writes.back().first < 0.020) writes.back().second += bytesOf(m[1]);
        else writes.push_back({at, bytesOf(m[1])});
    }
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::duration<double>(writes[i].first - writes[i - 1].first));
        EXPECT_EQ(::write(fd, writes[i].second.data(), writes[i].second.size()), static_cast<ssize_t>(writes[i].second.size()));
    }
    // The log's lines after its power-up line, as many as the block shows.
    std::vector<std::string> logged;
    for (int i = 0; i < 1200; ++i) {
        std::istringstream log(readLog());
        logged.clear();
        for (std::string line; std::getline(log, line);)
            if (line.find(" power-up ") == std::string::npos) logged.push_back(line);
        if (logged.size() >= block.lines.size()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::close(fd);
    ::kill(sim, SIGTERM);
    ASSERT_GE(logged.size(), block.lines.size()) << readLog();
    for (std::size_t i = 0; i < block.lines.size(); ++i)
        EXPECT_EQ(timesMasked(logged[i]), timesMasked(block.lines[i])) << "line " << i + 1 << " of the log shown";
    for (int i = 0; i < 1200 && readLog().find(" end ") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// A log of the sim with commands in it (its second field a command as it
// came off the line, not one of the log's own notes): a session the test
// replays, whose log must read as shown, times aside.
bool isSimSession(const DocBlock& block) {
    return isShownOnly(block) && std::any_of(block.lines.begin(), block.lines.end(),
                                             [](const std::string& l) { return std::regex_search(l, simCommand); });
}

TEST(DocumentExamples, EveryScheduleShownIsPlannedWithTheExampleSetup) {
    int examples = 0, previews = 0, presets = 0;
    for (const fs::path& document : packaging_testing::markdownDocuments(EXCITER_SOURCE_DIR)) {
        const DocBlock* schedule = nullptr;
        for (const DocBlock& block : packaging_testing::fencedBlocks(document, document.filename().string())) {
            SCOPED_TRACE(block.where());
            if (isSchedule(block)) {
                ++examples;
                schedule = &block;
                // A Monday morning, the night's window about to end.
                const Result r = plan(block.text(), "2026-12-28T05:59:50Z", "24");
                EXPECT_EQ(r.status, 0) << block.text() << r.err;
                EXPECT_EQ(r.err, "") << block.text();
                EXPECT_EQ(r.out.rfind("Plan from 2026-12-28 05:59:50 UTC for 24 h\n", 0), 0u) << r.out.substr(0, 400);
                continue;
            }
            if (isPreset(block)) {
                // In place of the example's WSPR preset (its 15th line), as the README says, and keyed by a schedule.
                ++presets;
                const testing_support::ScratchDir folder("doc-preset");
                std::istringstream example(readFile(fs::path(EXCITER_SOURCE_DIR) / "docs/JUV.SET"));
                std::ofstream setup(folder.path() / "JUV.SET", std::ios::binary);
                int number = 0;
                for (std::string line; std::getline(example, line);) setup << (++number == 15 ? block.lines[0] + "\r" : line) << "\n";
                setup.close();
                std::ofstream(folder.path() / "SCHEDULE.TXT") << "daily 00:00-24:00 10 \"K1ABC FN42 37\"\n";
                const Result r = run("env PELMAR_UTC_NOW=2026-12-28T05:59:50Z " + shellQuoted(PELMARD_PROGRAM) + " -C " +
                                         shellQuoted(folder.path().string()) + " --plan 1",
                                     folder.path());
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_NE(r.out.find("preset 10 \"" + block.lines[0].substr(0, block.lines[0].find(',')) + "\""), std::string::npos)
                    << r.out.substr(0, 400);
                continue;
            }
            if (isShownOnly(block)) {
                if (isSimSession(block)) replaySimSession(block);
                continue;
            }
            // A preview: the first lines of what pelmard prints for the schedule before it.
            static const std::regex header(R"(^Plan from (\d{4}-\d\d-\d\d) (\d\d:\d\d:\d\d) UTC for (\d+) h$)");
            std::smatch m;
            if (!block.language.empty()) continue;  // the shell's, run by DocumentCommands
            ASSERT_TRUE(!block.lines.empty() && std::regex_match(block.lines[0], m, header))
                << "a plain block that is no schedule, preset, preview or sample this test knows:\n" << block.text();
            ++previews;
            ASSERT_NE(schedule, nullptr) << "a preview with no schedule shown before it";
            const Result r = plan(schedule->text(), m[1].str() + "T" + m[2].str() + "Z", m[3].str());
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out.substr(0, block.text().size()), block.text())
                << "the preview shown is not what pelmard prints for the schedule at " << schedule->where();
        }
    }
    EXPECT_GT(examples, 0) << "no schedule example found in README.md or docs/";
    EXPECT_GT(previews, 0) << "docs/schedule.md's preview was not found";
    EXPECT_GT(presets, 0) << "the README's FST4W preset was not found";
}

// Every file of the tree a document names in backticks (`scripts/setup`,
// `tests/sanitizers/lsan.supp`, `build/bin/pelmar_wspr_frame`) is there, so a
// move or a rename cannot leave a stale path behind. Names with a placeholder
// in them (`build-ARCH`, `cpuN`, `waterfall-N.png`, `*`) are passed over.
TEST(DocumentExamples, EveryFileOfTheTreeNamedIsThere) {
    const fs::path source = EXCITER_SOURCE_DIR;
    std::vector<std::string> tops = {".ci"};
    for (const auto& entry : fs::directory_iterator(source))
        if (entry.is_directory() && entry.path().filename().string().rfind("build", 0) != 0)
            tops.push_back(entry.path().filename().string());
    std::string targets;  // every CMakeLists.txt of the tree
    for (auto entry = fs::recursive_directory_iterator(source); entry != fs::recursive_directory_iterator(); ++entry) {
        if (entry->is_directory() && entry->path().filename().string().rfind("build", 0) == 0) entry.disable_recursion_pending();
        else if (entry->path().filename() == "CMakeLists.txt") targets += readFile(entry->path());
    }
    static const std::regex span("`([^`\n]+)`");
    static const std::regex placeholder(R"([A-Z]{2,}[^A-Z]*$|[*?]|\.\.\.|\bN\b|[a-z]N\b|-N\.)");
    int named = 0;
    for (const fs::path& document : packaging_testing::markdownDocuments(source)) {
        const std::string text = readFile(document);
        for (auto m = std::sregex_iterator(text.begin(), text.end(), span); m != std::sregex_iterator(); ++m) {
            std::string path = (*m)[1].str();
            path = path.substr(0, path.find(' '));
            while (!path.empty() && std::string("/.,;:").find(path.back()) != std::string::npos) path.pop_back();
            const std::string top = path.substr(0, path.find('/'));
            const bool built = path.rfind("build/bin/", 0) == 0;
            if (!built && std::find(tops.begin(), tops.end(), top) == tops.end()) continue;
            std::string plain = path;
            for (const char* name : {"JUV.SET", "SCRIPT.TXT", "VALDRIM.TXT", "SCHEDULE.TXT", "README.md"})
                if (const auto at = plain.find(name); at != std::string::npos) plain.erase(at, std::string(name).size());
            if (std::regex_search(plain, placeholder)) continue;
            ++named;
            // A program of build/bin/ is one the tree builds (this build may leave the window's out).
            const bool there = built ? targets.find("add_executable(" + path.substr(10) + " ") != std::string::npos
                                     : fs::exists(source / path);
            EXPECT_TRUE(there) << document.filename() << " names " << path << ", which is not there";
        }
    }
    EXPECT_GT(named, 0);
}

}  // namespace
