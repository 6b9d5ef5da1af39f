// SPDX-License-Identifier: GPL-3.0-or-later
// The documents' file examples as a reader copies them: every SCHEDULE.TXT
// shown in a document (a fenced block of entries and settings) is read by
// `pelmard --plan` beside the example JUV.SET the package ships, and planned
// without a refusal; a preview shown (a block that begins "Plan from") is
// what pelmard prints for the schedule shown before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/packaging/doc_examples.h"
#include "tests/packaging/shell.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using packaging_testing::DocBlock;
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

TEST(DocumentExamples, EveryScheduleShownIsPlannedWithTheExampleSetup) {
    int examples = 0, previews = 0;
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
            // A preview: the first lines of what pelmard prints for the schedule before it.
            static const std::regex header(R"(^Plan from (\d{4}-\d\d-\d\d) (\d\d:\d\d:\d\d) UTC for (\d+) h$)");
            std::smatch m;
            if (block.lines.empty() || !std::regex_match(block.lines[0], m, header)) continue;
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
}

}  // namespace
