// SPDX-License-Identifier: GPL-3.0-or-later
// The serial link: the open sequence and its status texts, one write per
// command, the loss of the device, and the close with its grace period; on a
// fake port (the bytes on a pseudo-terminal: exciter_link_pty_test.cpp).
#include "engine/exciter_link.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "fake_link_port.h"

namespace pelmar {
namespace {

using namespace std::chrono_literals;
using testing::FakeLinkPort;

struct FakeLink {
    FakeLinkPort::Log log;
    ExciterLink link{std::make_unique<FakeLinkPort>(log), 0ms};
    // Opens COM1 and forgets the open's own calls: the test reads what follows.
    void open() {
        {
            std::lock_guard lock(log.mutex);
            log.writes.clear();
        }
        link.openLink("1", 9600);
        std::lock_guard lock(log.mutex);
        EXPECT_EQ(log.writes, (std::vector<std::string>{"X", "A00"}));
        log.calls.clear();
        log.writes.clear();
    }
};

// The settings in order, then the exciter put in a known state: a carrier a
// crash or a lost line left keyed goes off, and a shift left in force too.
TEST(ExciterLink, OpensAppliesTheSettingsInOrderAndSwitchesTheCarrierOff) {
    FakeLink f;
    EXPECT_EQ(f.link.openLink("2", 9600), "Connected to COM2");
    EXPECT_EQ(f.log.calls, (std::vector<std::string>{"open 2", "baud 9600", "8N1", "cts on", "dsr on", "write X",
                                                     "write A00"}));
    EXPECT_TRUE(f.link.isOpen());
}

TEST(ExciterLink, ARefusedSettingIsSkippedAndTheRestApplied) {
    FakeLink f;
    f.log.refused = {"baud", "cts"};
    EXPECT_EQ(f.link.openLink("1", 12345), "Connected to COM1");
    EXPECT_EQ(f.log.calls, (std::vector<std::string>{"open 1", "baud 12345", "8N1", "cts on", "dsr on", "write X",
                                                     "write A00"}));
}

TEST(ExciterLink, FailedOpenReportsFailureAndTouchesNoSetting) {
    for (auto status : {serial::OpenStatus::badName, serial::OpenStatus::notFound, serial::OpenStatus::inUse,
                        serial::OpenStatus::notATerminal, serial::OpenStatus::accessDenied}) {
        FakeLink f;
        f.log.openResult = status;
        EXPECT_EQ(f.link.openLink("", 9600), "Comms failure!");
        EXPECT_EQ(f.log.calls.size(), 1u);
        f.link.sendCommand("T");  // dropped silently
        EXPECT_TRUE(f.log.writes.empty());
    }
}

TEST(ExciterLink, SecondOpenFailsAndKeepsTheFirstConnection) {
    FakeLink f;
    f.open();
    EXPECT_EQ(f.link.openLink("3", 300), "Comms failure!");
    EXPECT_FALSE(f.link.reconnect("1", 9600));
    f.link.sendCommand("X");
    EXPECT_EQ(f.log.writes, std::vector<std::string>{"X"});
}

TEST(ExciterLink, DeviceGoneClosesTheLinkAndLeavesOneNotice) {
    FakeLink f;
    f.open();
    EXPECT_TRUE(f.link.takeStateNotice());  // the open
    EXPECT_FALSE(f.link.takeStateNotice());
    f.log.goneOnWrite = true;
    f.link.sendCommand("T");
    EXPECT_FALSE(f.link.isOpen());
    EXPECT_TRUE(f.link.takeStateNotice());
    EXPECT_FALSE(f.link.takeStateNotice());
    f.log.goneOnWrite = false;
    EXPECT_TRUE(f.link.reconnect("1", 9600));  // the adapter plugged in again
    f.link.sendCommand("X");
    EXPECT_EQ(f.log.writes, (std::vector<std::string>{"X", "A00", "X"}));  // the re-connect's known state first
}

TEST(ExciterLink, CloseWaitsThenDiscardsInputAndCloses) {
    FakeLinkPort::Log log;
    ExciterLink link(std::make_unique<FakeLinkPort>(log));  // the real one-second grace
    link.openLink("1", 9600);
    auto before = std::chrono::steady_clock::now();
    link.closeLink();
    EXPECT_GE(std::chrono::steady_clock::now() - before, 1000ms);
    EXPECT_EQ(log.calls.back(), "close");
    EXPECT_EQ(log.calls[log.calls.size() - 2], "discard");
    EXPECT_FALSE(link.isOpen());

    before = std::chrono::steady_clock::now();
    link.closeLink();  // nothing open: still the wait, nothing else
    EXPECT_GE(std::chrono::steady_clock::now() - before, 1000ms);
    EXPECT_EQ(log.calls.back(), "close");
}

// The commands written before a carrier meant at the base frequency, and
// whether "A00" goes first: only when a shift other than 0 may be in force.
struct BaseCarrierCase {
    std::vector<std::string> before;
    bool unshiftsFirst;
};

TEST(ExciterLink, ABaseCarrierNeverKeysAtAShiftLeftInForce) {
    const BaseCarrierCase cases[] = {
        {{}, false},                            // the link's start: taken as unshifted
        {{"TA04", "X"}, true},                  // a DFSK dash, then the gap
        {{"TA23", "X"}, true},                  // a Hell row or a WSPR tone
        {{"TA0B", "X", "A00"}, false},          // a frame's end
        {{"T", "A05", "A00"}, false},           // FSK: back to base after each element
        {{"T", "A05", "X"}, true},              // FSK paused mid-element
        {{"TA00", "X"}, false},                 // a DFSK dot is at the base frequency
        {{"F0FB98C", "T", "X"}, false},         // tuning and ASK set no shift
        {{"TA0A", "TA00"}, false},
    };
    for (const BaseCarrierCase& c : cases) {
        FakeLink f;
        f.open();
        for (const std::string& command : c.before) f.link.sendCommand(command);
        f.link.sendAtBase("T");
        f.link.sendAtBase("T");  // unshifted now: no second "A00"
        std::vector<std::string> expected = c.before;
        if (c.unshiftsFirst) expected.push_back("A00");
        expected.insert(expected.end(), {"T", "T"});
        EXPECT_EQ(f.log.writes, expected) << ::testing::PrintToString(c.before);
    }
}

TEST(ExciterLink, CloseSwitchesTheCarrierAndTheShiftOffFirst) {
    FakeLink f;
    f.open();
    f.link.sendCommand("TA0B");
    f.log.calls.clear();
    f.link.closeLink();
    EXPECT_EQ(f.log.calls, (std::vector<std::string>{"write X", "write A00", "discard", "close"}));
    f.open();
    f.link.sendCommand("T");
    f.log.calls.clear();
    f.link.closeLink();  // no shift in force: the carrier-off alone
    EXPECT_EQ(f.log.calls, (std::vector<std::string>{"write X", "discard", "close"}));
}

// Waits, on the link's own listener, for a pending carrier-off to go out.
struct UnstalledSignal {
    explicit UnstalledSignal(ExciterLink& link) {
        link.setOnUnstalled([this] {
            std::lock_guard lock(mutex);
            unstalled = true;
            changed.notify_all();
        });
    }
    bool wait() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, [&] { return unstalled; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool unstalled = false;
};

TEST(ExciterLink, ACarrierOffTheLineDidNotTakeStaysPendingAndGoesOutFirst) {
    FakeLink f;
    UnstalledSignal signal(f.link);
    f.open();
    f.link.sendCommand("TA04");
    {
        std::lock_guard lock(f.log.mutex);
        f.log.stalled = true;
    }
    f.link.sendCommand("X");  // held off past its wait
    EXPECT_FALSE(f.link.ready());
    EXPECT_EQ(f.link.statusText(), "Line stalled: carrier-off pending");
    f.link.sendCommand("T");  // nothing goes before the carrier-off
    {
        std::lock_guard lock(f.log.mutex);
        f.log.stalled = false;  // the line takes bytes again
    }
    ASSERT_TRUE(signal.wait());
    EXPECT_TRUE(f.link.ready());
    EXPECT_EQ(f.link.statusText(), "Connected to COM1");
    f.link.sendCommand("T");
    std::lock_guard lock(f.log.mutex);
    EXPECT_EQ(f.log.writes, (std::vector<std::string>{"TA04", "X", "A00", "T"}));
}

// A write the line holds up (a device not reading) keeps nobody else
// waiting on the link: its state reads at once, the dialog's commands are
// queued behind the one under way and go out after it, in their order.
TEST(ExciterLink, AWriteHeldOnTheLineKeepsNoOtherCallerWaiting) {
    FakeLink f;
    f.open();
    f.link.sendCommand("TA05");  // a shift in force: the carrier-off takes it off
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    f.log.duringWrite = [&, done = false](std::string_view bytes) mutable {
        if (bytes != "T" || std::exchange(done, true)) return;
        entered.set_value();
        released.wait();
    };
    std::thread keying([&] { f.link.sendCommand("T", ExciterLink::Wait::forOwnWrite); });
    entered.get_future().wait();
    auto others = std::async(std::launch::async, [&] {
        EXPECT_TRUE(f.link.isOpen());
        EXPECT_EQ(f.link.statusText(), "Connected to COM1");
        f.link.sendCommand("F0FB98C");  // the dialog's: queued
        f.link.sendCarrierOff();
    });
    const bool returned = others.wait_for(20s) == std::future_status::ready;
    EXPECT_TRUE(returned) << "a caller waited on the write under way";
    {
        std::lock_guard lock(f.log.mutex);
        EXPECT_EQ(f.log.writes, std::vector<std::string>{"TA05"});  // nothing went ahead of the held "T"
    }
    release.set_value();
    keying.join();
    others.wait();
    std::lock_guard lock(f.log.mutex);
    EXPECT_EQ(f.log.writes, (std::vector<std::string>{"TA05", "T", "F0FB98C", "X", "A00"}));
}

// How the close goes, and whether it says the carrier is off: a stalled
// line has what it holds flushed and the "X" tried once more; a device that
// went away with the carrier keyed leaves it maybe on.
struct CloseCase {
    const char* name;
    std::vector<std::string> before;  // written while the line takes bytes
    bool stalledBefore = false;       // a "T" the line did not take, its carrier-off pending
    bool stalledAtClose = false;      // the line stops taking bytes only now
    bool flushFrees = false;
    bool goneAfter = false;           // the device goes with the next write
    bool delivered = true;
    std::vector<std::string> calls;
};

TEST(ExciterLink, TheCloseSaysWhetherTheCarrierOffWentOut) {
    const CloseCase cases[] = {
        {"taken", {"T"}, false, false, false, false, true, {"write X", "discard", "close"}},
        {"shifted", {"TA0B"}, false, false, false, false, true, {"write X", "write A00", "discard", "close"}},
        {"stalled, freed by the flush", {"T"}, true, false, true, false, true,
         {"write T", "flush", "write X", "discard", "close"}},
        {"stalling at the close", {"T"}, false, true, true, false, true,
         {"write X", "flush", "write X", "discard", "close"}},
        {"stalled for good", {"T"}, true, false, false, false, false,
         {"write T", "flush", "write X", "flush", "write X", "discard", "close"}},
        {"gone with the carrier keyed", {"T"}, false, false, false, true, false, {"close"}},  // as it went
        {"gone with the carrier off", {"T", "X"}, false, false, false, true, true, {"close"}},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLink f;
        f.open();
        for (const std::string& command : c.before) f.link.sendCommand(command);
        {
            std::lock_guard lock(f.log.mutex);
            f.log.calls.clear();
            f.log.flushFreesTheLine = c.flushFrees;
            f.log.stalled = c.stalledBefore;
            f.log.goneOnWrite = c.goneAfter;
        }
        f.link.stopRetrying();  // the close alone tries the pending carrier-off, not the retries too
        if (c.stalledBefore || c.goneAfter) f.link.sendCommand("T");
        {
            std::lock_guard lock(f.log.mutex);
            f.log.stalled = f.log.stalled || c.stalledAtClose;
        }
        EXPECT_EQ(f.link.closeLink(), c.delivered);
        std::lock_guard lock(f.log.mutex);
        EXPECT_EQ(f.log.calls, c.calls);
    }
}

// After the device went away, a re-connect takes only the device opened
// before (an adapter by its serial number, under whatever device number it
// comes back as): another is not even opened, and is said once; one told
// only once open is closed again with nothing written. A re-read setup's
// open takes whatever the port is then.
TEST(ExciterLink, AReconnectTakesOnlyTheDeviceOpenedBefore) {
    FakeLink f;
    f.log.identity = {"188:0", "A10K3F2C"};
    f.open();
    f.log.goneOnWrite = true;
    f.link.sendCommand("T");
    f.log.goneOnWrite = false;
    ASSERT_FALSE(f.link.isOpen());

    f.log.identity = {"188:0", "B20Q7D1E"};  // another adapter in its place
    f.log.calls.clear();
    EXPECT_FALSE(f.link.reconnect("1", 9600));
    EXPECT_EQ(f.link.lastOpenStatus(), serial::OpenStatus::otherDevice);
    EXPECT_FALSE(f.link.isOpen());
    EXPECT_TRUE(f.log.calls.empty());  // told before it is opened: nothing is done to it
    EXPECT_EQ(f.link.takeOtherDeviceNotice(),
              "the port 1 is device 188:0, USB serial B20Q7D1E, not the device 188:0, USB serial A10K3F2C opened "
              "before: nothing is keyed into it; waiting for that one");
    EXPECT_FALSE(f.link.reconnect("1", 9600));
    EXPECT_EQ(f.link.takeOtherDeviceNotice(), std::nullopt);  // said once
    f.link.sendCommand("T");
    EXPECT_TRUE(f.log.writes.empty());

    f.link.closeLink();
    f.log.identity = {"188:0", "A10K3F2C"};
    f.open();
    f.log.goneOnWrite = true;
    f.link.sendCommand("T");
    f.log.goneOnWrite = false;
    f.log.identity = {};  // a port that cannot be looked at before it is open
    f.log.calls.clear();
    EXPECT_FALSE(f.link.reconnect("1", 9600));  // opened: another device (none at all here), closed again
    EXPECT_EQ(f.log.calls, (std::vector<std::string>{"open 1", "close"}));
    EXPECT_TRUE(f.log.writes.empty());

    f.log.identity = {"188:1", "A10K3F2C"};  // the adapter itself, back under another number
    EXPECT_TRUE(f.link.reconnect("1", 9600));
    EXPECT_EQ(f.log.writes, (std::vector<std::string>{"X", "A00"}));

    f.link.closeLink();
    f.log.identity = {"188:2", "C30R8E2F"};
    EXPECT_EQ(f.link.openLink("1", 9600), "Connected to COM1");  // the setup read again: the port as it is
}

TEST(ExciterLink, StatusTextNamesThePort) {
    EXPECT_EQ(connectedText("1"), "Connected to COM1");
    EXPECT_EQ(connectedText("12"), "Connected to COM12");
    EXPECT_EQ(connectedText("/dev/ttyUSB0"), "Connected to /dev/ttyUSB0");
    // A path may hold any byte but NUL: the label shows control bytes escaped.
    EXPECT_EQ(connectedText("/tmp/exciter\x1b[5m\n"), "Connected to /tmp/exciter\\x1B[5m\\x0A");
}

}  // namespace
}  // namespace pelmar
