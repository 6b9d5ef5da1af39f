// SPDX-License-Identifier: GPL-3.0-or-later
// The documents' examples as a reader copies them: every SCHEDULE.TXT shown
// in a document (a fenced block of entries and settings) is read by
// `pelmard --plan` beside the example JUV.SET the package ships, and planned
// without a refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/packaging/shell.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using packaging_testing::readFile;
using packaging_testing::Result;
using packaging_testing::run;
using packaging_testing::shellQuoted;

struct Example {
    std::string document;
    int line = 0;  // of the opening fence
    std::string text;
};

// The fenced blocks whose every line, comments and blank lines aside, is a
// schedule's entry (days first) or setting.
std::vector<Example> scheduleExamples(const fs::path& document) {
    static const std::regex scheduleLine(R"(^\s*(daily|mon|tue|wed|thu|fri|sat|sun|id\b|id-interval\b))",
                                         std::regex::icase);
    std::vector<Example> found;
    std::istringstream lines(readFile(document));
    Example block;
    bool inside = false, schedule = true;
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (line.rfind("```", 0) == 0) {
            if (inside && schedule && !block.text.empty()) found.push_back(block);
            inside = !inside;
            block = {document.filename().string(), number, ""};
            schedule = true;
            continue;
        }
        if (!inside) continue;
        const std::size_t start = line.find_first_not_of(" \t");
        block.text += line + "\n";
        if (start != std::string::npos && line[start] != '#' && !std::regex_search(line, scheduleLine)) schedule = false;
    }
    return found;
}

// docs/schedule.md, whose examples go with its preview's, is left to its own checks.
TEST(DocumentExamples, EveryScheduleShownIsPlannedWithTheExampleSetup) {
    std::vector<fs::path> documents = {fs::path(EXCITER_SOURCE_DIR) / "README.md"};
    for (const auto& entry : fs::directory_iterator(fs::path(EXCITER_SOURCE_DIR) / "docs"))
        if (entry.path().extension() == ".md" && entry.path().filename() != "schedule.md") documents.push_back(entry.path());
    int examples = 0;
    for (const fs::path& document : documents) {
        for (const Example& example : scheduleExamples(document)) {
            ++examples;
            SCOPED_TRACE(example.document + ":" + std::to_string(example.line));
            const testing_support::ScratchDir folder("doc-schedule");
            fs::copy_file(fs::path(EXCITER_SOURCE_DIR) / "docs/JUV.SET", folder.path() / "JUV.SET");
            std::ofstream(folder.path() / "SCHEDULE.TXT", std::ios::binary) << example.text;
            // A Monday morning, the night's window about to end.
            const Result plan = run("env PELMAR_UTC_NOW=2026-12-28T05:59:50Z " + shellQuoted(PELMARD_PROGRAM) +
                                        " -C " + shellQuoted(folder.path().string()) + " --plan 24",
                                    folder.path());
            EXPECT_EQ(plan.status, 0) << example.text << plan.err;
            EXPECT_EQ(plan.err, "") << example.text;
            EXPECT_EQ(plan.out.rfind("Plan from 2026-12-28 05:59:50 UTC for 24 h\n", 0), 0u) << plan.out.substr(0, 400);
        }
    }
    EXPECT_GE(examples, 1) << "no schedule example found in README.md or docs/";
}

}  // namespace
