// SPDX-License-Identifier: GPL-3.0-or-later
// Which wake-up latency request is chosen at start (the keying CPU's, the
// whole machine's, none) and what it says, and how the CPU's file is written
// and given back: on a test's own folder, and once on the kernel's own file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "fake_cpu_folder.h"
#include "tests/engine/fake_latency_request.h"
#include "engine/latency_request.h"

namespace pelmar {
namespace {

using testing::FakeCpuFolder;
using testing::fileText;

std::string takesOf(testing::LatencyRecord& record) {
    std::string text;
    for (const testing::LatencyRecord::Event& e : record.events()) text += e.acquired ? "+" : "-";
    return text;
}

// The keying CPU's file: each value as the kernel takes it, and what it held
// before given back at the release, unless someone changed it meanwhile.
TEST(CpuLatencyRequest, WritesTheValueAndGivesBackWhatWasThere) {
    const struct Case {
        std::int32_t microseconds;
        const char* before;
        const char* held;
    } cases[] = {
        {0, "0", "n/a"},      // polling only: "0" there would mean no constraint at all
        {0, "100", "n/a"},
        {1, "0", "1"},
        {25, "n/a", "25"},
    };
    for (const Case& c : cases) {
        FakeCpuFolder sys({2});
        std::ofstream(cpuLatencyFile(2, sys.path())) << c.before << "\n";
        std::unique_ptr<LatencyRequest> request = makeCpuLatencyRequest(2, nullptr, sys.path());
        request->acquire(c.microseconds);
        EXPECT_EQ(sys.value(2), c.held) << c.microseconds << " from " << c.before;
        request->acquire(c.microseconds);  // again: nothing changes, the first value is still the one given back
        request->release();
        EXPECT_EQ(sys.value(2), c.before) << c.microseconds << " from " << c.before;
        request->release();  // nothing held: nothing happens
        EXPECT_EQ(sys.value(2), c.before);
    }
}

TEST(CpuLatencyRequest, LeavesAnotherValueWrittenMeanwhileAndGivesBackAtTheEnd) {
    FakeCpuFolder sys({2});
    std::unique_ptr<LatencyRequest> request = makeCpuLatencyRequest(2, nullptr, sys.path());
    request->acquire(0);
    std::ofstream(cpuLatencyFile(2, sys.path())) << "50\n";  // an administrator's
    request->release();
    EXPECT_EQ(sys.value(2), "50\n");
    request->acquire(0);
    request.reset();  // the end of the program gives it back too
    EXPECT_EQ(sys.value(2), "50");
}

TEST(CpuLatencyRequest, WhereTheFileRefusesTheWholeMachinesIsAskedInstead) {
    FakeCpuFolder sys({});
    auto record = std::make_shared<testing::LatencyRecord>();
    std::unique_ptr<LatencyRequest> request =
        makeCpuLatencyRequest(4, std::make_unique<testing::FakeLatencyRequest>(record), sys.path());
    request->acquire(0);
    request->release();
    request->acquire(0);
    EXPECT_EQ(takesOf(*record), "+-+");
    EXPECT_FALSE(std::filesystem::exists(cpuLatencyFile(4, sys.path())));
}

// The kernel's own file takes "n/a" and reads it back so, and is given back its value;
// on the first CPU, which the engines of the other tests (on the last) leave alone.
TEST(CpuLatencyRequest, TheKernelsFileTakesTheStrictestValueAndGetsItsOwnBack) {
    const std::set<int> cpus = allowedCpus();
    if (cpus.size() < 2) GTEST_SKIP() << "one CPU: the keying CPU's file is the other tests'";
    const std::optional<int> cpu = *cpus.begin();
    const std::filesystem::path file = cpuLatencyFile(*cpu);
    if (::access(file.c_str(), W_OK) != 0) GTEST_SKIP() << file << " is not writable here";
    const std::string before = fileText(file);
    std::unique_ptr<LatencyRequest> request = makeCpuLatencyRequest(*cpu, nullptr);
    request->acquire(0);
    EXPECT_EQ(fileText(file), "n/a\n");
    request->acquire(20);
    EXPECT_EQ(fileText(file), "20\n");
    request->release();
    EXPECT_EQ(fileText(file), before);
}

// The choice at start, with a plain file standing in for the PM QoS device.
TEST(LatencyChoice, TheKeyingCpusElseTheWholeMachinesElseNoneEachSaid) {
    FakeCpuFolder sys({3});
    const LatencyPaths paths{sys.path(), sys.path() / "cpu_dma_latency"};
    const LatencyPaths noDevice{sys.path(), sys.path() / "absent"};
    std::ofstream(paths.device).flush();
    const struct Case {
        const char* name;
        std::optional<int> cpu;
        LatencyPaths paths;
        LatencyScope scope;
        const char* notice;  // part of it
        const char* written;  // what a take leaves: the CPU's file, the device's bytes
    } cases[] = {
        {"pinned, file writable", 3, paths, LatencyScope::keyingCpu, "held on CPU 3 alone", "n/a"},
        {"pinned, no such file", 5, paths, LatencyScope::wholeMachine,
         "held on every CPU while keying short elements (", "\0\0\0\0"},
        {"not pinned", std::nullopt, paths, LatencyScope::wholeMachine, "the keying thread is not pinned", "\0\0\0\0"},
        {"neither", 5, noDevice, LatencyScope::none, "none asked for", ""},
    };
    for (const Case& c : cases) {
        std::ofstream(paths.device, std::ios::trunc).flush();
        LatencyChoice choice = chooseLatencyRequest(c.cpu, c.paths);
        EXPECT_EQ(choice.scope, c.scope) << c.name;
        EXPECT_NE(choice.notice.find(c.notice), std::string::npos) << c.name << ": " << choice.notice;
        choice.request->acquire(0);
        const std::string written = c.scope == LatencyScope::keyingCpu ? sys.value(3) : fileText(paths.device);
        EXPECT_EQ(written, std::string(c.written, c.scope == LatencyScope::wholeMachine ? 4 : std::strlen(c.written)))
            << c.name;
        choice.request.reset();
        EXPECT_EQ(sys.value(3), "0") << c.name;
    }
    const std::string refusal = chooseLatencyRequest(5, paths).notice;
    EXPECT_NE(refusal.find(cpuLatencyFile(5, sys.path()).string() + " cannot be written (No such file or directory)"),
              std::string::npos)
        << refusal;
    EXPECT_NE(refusal.find("99-cpu-dma-latency.rules"), std::string::npos) << refusal;
}

}  // namespace
}  // namespace pelmar
