// SPDX-License-Identifier: GPL-3.0-or-later
// The keying CPU: the kernel's CPU lists read, the CPU chosen (the one asked
// for when it can be had, else the last online one the process may use, said
// so), from a test's own folder in place of /sys; and a thread really pinned.
#include "engine/thread_pinning.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <fstream>
#include <thread>

#include "tests/support/scratch_dir.h"

namespace pelmar {
namespace {

// A malformed list gives nullopt as a whole, never the part that could be read: "0-3," is refused
// although its range is good. The final newline is optional.
TEST(CpuLists, ReadAsTheKernelWritesThem) {
    const struct Case {
        const char* text;
        std::optional<std::set<int>> cpus;
    } cases[] = {
        {"0-14\n", std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"0,2-3,7\n", std::set<int>{0, 2, 3, 7}},
        {"5", std::set<int>{5}},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"3-1", std::nullopt},
        {"a", std::nullopt},
        {"0-3,", std::nullopt},
        {"1,,2", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseCpuList(c.text), c.cpus) << '"' << c.text << '"';
        if (c.cpus) {
            // The sets are compared, not the texts, since a list may come back without the newline
            // it was read with.
            EXPECT_EQ(parseCpuList(cpuListText(*c.cpus)), c.cpus) << cpuListText(*c.cpus);
        }
    }
    // Two neighbours are enough for a range, so 7 and 8 become "7-8", while 5 stands alone.
    EXPECT_EQ(cpuListText({0, 1, 2, 5, 7, 8}), "0-2,5,7-8");
}

TEST(KeyingCpuChoice, TheOneAskedForElseTheLastUsableSaidSo) {
    const std::set<int> online{0, 1, 2, 3};
    const struct Case {
        const char* name;
        std::optional<int> asked;
        // An empty set here sets no limit: with nothing asked for, CPU 3 of 0-3 is still chosen.
        // With 3 asked for and {0, 1} allowed, the usable CPUs are 0 and 1, so the choice falls to
        // 1.
        std::set<int> allowed;
        std::optional<int> cpu;
        const char* warning;  // part of it; empty: none
    } cases[] = {
        {"default: the last online", std::nullopt, {}, 3, ""},
        {"default within the affinity", std::nullopt, {0, 1, 2}, 2, ""},
        {"asked, online", 1, {}, 1, ""},
        {"asked, offline", 9, {}, 3, "--keying-cpu 9: CPU 9 is not online (online: 0-3); keying on CPU 3 instead"},
        {"asked, not ours", 3, {0, 1}, 1, "CPU 3 is not among the CPUs this process may use (0-1); keying on CPU 1"},
        {"none allowed online", std::nullopt, {7}, std::nullopt, "not pinned"},
    };
    for (const Case& c : cases) {
        const KeyingCpu chosen = chooseKeyingCpu(c.asked, online, c.allowed);
        EXPECT_EQ(chosen.cpu, c.cpu) << c.name;
        // An empty text is found in every string, so a case without a warning needs the exact
        // comparison below.
        if (*c.warning) {
            EXPECT_NE(chosen.warning.find(c.warning), std::string::npos) << c.name << ": " << chosen.warning;
        } else {
            EXPECT_EQ(chosen.warning, "") << c.name;
        }
    }
}

TEST(KeyingCpuChoice, ReadsTheOnlineListFromTheFolderGiven) {
    testing_support::ScratchDir folder("cpus");
    const std::set<int> allowed = allowedCpus();
    ASSERT_FALSE(allowed.empty());
    // The list must name a CPU this process may use, or none could be chosen. Where several are
    // allowed, getting the first and not the last shows that the file was read.
    const int first = *allowed.begin();
    std::ofstream(folder.path() / "online") << first << "\n";
    EXPECT_EQ(chooseKeyingCpu(std::nullopt, folder.path()).cpu, first);
    const KeyingCpu missing = chooseKeyingCpu(std::nullopt, folder.path() / "absent");
    EXPECT_FALSE(missing.cpu);
    EXPECT_NE(missing.warning.find("cannot be read"), std::string::npos) << missing.warning;
}

TEST(ThreadPin, TheThreadRunsOnTheChosenCpuAlone) {
    const KeyingCpu chosen = chooseKeyingCpu(std::nullopt);
    ASSERT_TRUE(chosen.cpu) << chosen.warning;
    std::set<int> mask;
    int ranOn = -1;
    bool pinned = false;
    // The pin goes on a thread that ends here, so the test runner's own thread keeps its affinity.
    // The join lets the plain locals be read afterwards.
    std::thread([&] {
        pinned = pinCallingThread(*chosen.cpu);
        mask = allowedCpus();
        ranOn = ::sched_getcpu();
    }).join();
    // The mask and the CPU it ran on tell nothing unless the pin succeeded.
    ASSERT_TRUE(pinned);
    EXPECT_EQ(mask, std::set<int>{*chosen.cpu});
    EXPECT_EQ(ranOn, *chosen.cpu);
    EXPECT_FALSE(pinCallingThread(-1));
}

}  // namespace
}  // namespace pelmar
