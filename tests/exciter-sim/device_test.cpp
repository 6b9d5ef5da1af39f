// SPDX-License-Identifier: GPL-3.0-or-later
// How the virtual exciter carries out commands and keys its beacon, on the
// virtual clock: parameters and their log lines, the "R" answer, direct
// keying, and Morse decoded back with libcw's receiver from the log's times.
#include <gtest/gtest.h>

#include <string>

#include "common/code_tables.h"
#include "common/exciter_commands.h"
#include "exciter-sim/simulator.h"
#include "sim_harness.h"

namespace {

using simtest::MemoryLog;

// The beacon message of a plain-text script: "B", a Morse byte per character, "FF~".
std::string beaconLoad(const std::string& prefixHex, const std::string& text) {
    std::string load = "B" + prefixHex;
    for (unsigned char c : text) load += exciter::hexField(exciter::morseCode(c), 2);
    return load + "FF~";
}

struct Fixture {
    MemoryLog log;
    sim::Simulator simulator{sim::SimulatorConfig{}, log};
    std::string reply;
    void send(const std::string& bytes, double at) { simulator.receive(bytes, at, reply); }
    // The meaning of the last log line whose command field is `command`.
    std::string meaningOf(const std::string& command) const {
        std::string found = "(none)";
        for (const auto& l : simtest::parseLog(log.text()))
            if (l.command == command) found = l.meaning;
        return found;
    }
};

TEST(Device, CarriesOutParameterCommandsAndLogsTheirMeaning) {
    Fixture f;
    f.send("F0FB98C", 1.0);
    f.send("A26", 1.1);
    f.send("K0006", 1.2);
    f.send("K0000", 1.3);
    f.send("M9", 1.4);
    const auto& p = f.simulator.device().parameters();
    EXPECT_EQ(p.frequencyWord, 0x0FB98Cu);
    EXPECT_EQ(p.shiftSteps, 0x26);
    EXPECT_EQ(p.dotWord, 0);
    EXPECT_DOUBLE_EQ(sim::dotSeconds(p), 1 / 64.0);  // the keyer's shortest dot
    EXPECT_EQ(p.mode, 0);                          // M9 is no mode
    EXPECT_EQ(f.meaningOf("F0FB98C"), "frequency 136499.93 Hz (word 1030540)");
    EXPECT_EQ(f.meaningOf("A26"), "shift +38 steps (5.03 Hz)");
    EXPECT_EQ(f.meaningOf("K0006"), "dot length 6/64 s = 0.09375 s");
    EXPECT_EQ(f.meaningOf("K0000"), "dot length 0/64 s = 0 s (keys as 1/64 s)");
    EXPECT_EQ(f.meaningOf("M9"), "unknown mode 9 ignored");
    EXPECT_TRUE(f.reply.empty());

    f.send("S", 2.0);
    f.send("A05", 2.1);
    EXPECT_EQ(f.simulator.device().saved().shiftSteps, 0x26);
    EXPECT_EQ(f.simulator.device().parameters().shiftSteps, 5);

    f.send("R", 3.0);
    EXPECT_EQ(f.reply, "136499.93 Hz, shift 5 steps, dot 0.01562 s, beacon off, 0 bytes\r\n");
    // The longest answer still fits a 70-column report line.
    f.send("FFFFFFFAFFKFFFF" + beaconLoad("", std::string(58, 'E')) + "M5R", 4.0);
    std::size_t last = f.reply.rfind("\r\n", f.reply.size() - 3);
    EXPECT_EQ(f.reply.substr(last + 2), "2222222.09 Hz, shift 255 steps, dot 1024 s, HELL beacon, 59 bytes\r\n");
    f.send("K0001R", 5.0);
    last = f.reply.rfind("\r\n", f.reply.size() - 3);
    EXPECT_LE(f.reply.size() - last - 2, 70u) << f.reply.substr(last + 2);
}

TEST(Device, KeysTheCarrierDirectlyWithItsToneOffset) {
    Fixture f;
    f.send("XTA05", 1.0);
    EXPECT_EQ(f.meaningOf("TA05"), "carrier on at +5 steps (0.66 Hz)");
    EXPECT_EQ(f.simulator.device().air(), (sim::AirState{true, 5, 1030540}));
    f.send("A0A", 1.5);
    EXPECT_EQ(f.meaningOf("A0A"), "shift +10 steps (1.32 Hz), carrier moves there");
    EXPECT_EQ(f.simulator.device().air(), (sim::AirState{true, 10, 1030540}));
    f.send("X", 2.0);
    EXPECT_FALSE(f.simulator.device().air().on);
    f.send("A03", 2.5);  // off: only the shift changes
    EXPECT_FALSE(f.simulator.device().air().on);
    f.send("T", 3.0);
    EXPECT_EQ(f.simulator.device().air(), (sim::AirState{true, 3, 1030540}));
    f.send("F0FAACE", 3.0);  // the carrier on air moves with the base frequency
    EXPECT_EQ(f.simulator.device().air(), (sim::AirState{true, 3, 0x0FAACE}));

    // What a receiver hears: +5 steps, then +10 steps, then +3 steps still on.
    auto marks = simtest::marksFromLog(f.log.text());
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_DOUBLE_EQ(marks[0].down, 1.0);
    EXPECT_DOUBLE_EQ(marks[0].up, 1.5);
    EXPECT_EQ(marks[0].offsetSteps, 5);
    EXPECT_DOUBLE_EQ(marks[1].down, 1.5);
    EXPECT_DOUBLE_EQ(marks[1].up, 2.0);
    EXPECT_EQ(marks[1].offsetSteps, 10);
    EXPECT_DOUBLE_EQ(marks[2].down, 3.0);
    EXPECT_EQ(marks[2].offsetSteps, 3);
}

TEST(Device, AskMorseKeyedByPelmarsEngineDecodesWithLibcw) {
    Fixture f;
    keying::KeyingParameters params;
    params.keyingMode = 0;
    params.elementSeconds = 0.1;
    double t = 1.0;
    simtest::keyWithPelmar(f.simulator, "CQ DE SIM 73", params, t);
    f.simulator.finish(t + 2);
    EXPECT_EQ(simtest::decodeMorse(simtest::marksFromLog(f.log.text()), 0.1, simtest::pelmarCharacterGap), "CQ DE SIM 73");
}

TEST(Device, BeaconKeysItsMemoryInAskAndRepeatsIt) {
    Fixture f;
    f.send("K0008", 0.5);  // 1/8 s dot
    f.send(beaconLoad("", "TEST DE SIM"), 1.0);
    EXPECT_FALSE(f.simulator.device().beaconRunning());  // loaded, not keyed: the mode is 0
    f.send("M1", 2.0);
    EXPECT_TRUE(f.simulator.device().beaconRunning());
    f.simulator.advance(60.0);
    f.send("M0", 60.0);
    EXPECT_FALSE(f.simulator.device().beaconRunning());
    EXPECT_FALSE(f.simulator.device().air().on);
    std::string decoded = simtest::decodeMorse(simtest::marksFromLog(f.log.text()), 0.125);
    EXPECT_EQ(decoded.substr(0, 24), "TEST DE SIM TEST DE SIM ");
    EXPECT_EQ(f.meaningOf("M0"), "beacon off, carrier off");
}

TEST(Device, BeaconFskHoldsTheCarrierAndShiftsTheKeyDown) {
    Fixture f;
    f.send("A04K0008", 0.5);
    f.send(beaconLoad("F2", "CQ"), 1.0);  // the message selects FSK itself
    f.send("M1", 2.0);
    f.simulator.advance(12.0);
    auto marks = simtest::marksFromLog(f.log.text());
    ASSERT_FALSE(marks.empty());
    // The carrier never goes off between elements: every mark starts where one ends.
    std::vector<simtest::Mark> keyed;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (i > 0) {
            EXPECT_DOUBLE_EQ(marks[i].down, marks[i - 1].up);
        }
        if (marks[i].offsetSteps == 4) keyed.push_back(marks[i]);
    }
    EXPECT_EQ(simtest::decodeMorse(keyed, 0.125).substr(0, 5), "CQ CQ");
}

TEST(Device, BeaconLeavesFskForAskThroughKeyUp) {
    Fixture f;
    f.send("A04K0008", 0.5);
    // FSK "EE", then ASK "TT": the carrier FSK held must not run into the first T.
    f.send(beaconLoad("F2", "EE").substr(0, 7) + "F1" + beaconLoad("", "TT").substr(1), 1.0);
    f.send("M1", 2.0);
    f.simulator.advance(6.0);
    std::vector<simtest::Mark> fskKeyed, ask;
    double askFrom = 1e9;
    for (const auto& l : simtest::parseLog(f.log.text()))
        if (l.meaning == "marker: mode 1") askFrom = std::min(askFrom, l.at);
    for (const auto& m : simtest::marksFromLog(f.log.text())) {
        if (m.down < askFrom && m.offsetSteps == 4) fskKeyed.push_back(m);
        if (m.down >= askFrom) ask.push_back(m);
    }
    EXPECT_EQ(simtest::decodeMorse(fskKeyed, 0.125), "EE");
    ASSERT_GE(ask.size(), 2u);
    EXPECT_NEAR(ask[0].up - ask[0].down, 3 * 0.125, 1e-9);
    EXPECT_EQ(simtest::decodeMorse({ask[0], ask[1]}, 0.125), "TT");
}

TEST(Device, BeaconDfskSendsDashesShiftedAndDotsAtTheBase) {
    Fixture f;
    f.send("A06K0008", 0.5);
    f.send(beaconLoad("F3", "CK"), 1.0);  // C -.-.  K -.-
    f.send("M3", 2.0);
    f.simulator.advance(6.0);
    std::string pattern;
    for (const auto& m : simtest::marksFromLog(f.log.text())) {
        EXPECT_NEAR(m.up - m.down, 0.125, 1e-9);  // every element one unit
        pattern += m.offsetSteps == 6 ? '-' : '.';
    }
    EXPECT_EQ(pattern.substr(0, 7), "-.-.-.-");
}

TEST(Device, ShiftSentWhileTheBeaconKeysMovesItsNextElement) {
    // M is two dashes: the shift sent during the first dash carries the second,
    // in DFSK (dash shifted up) and in FSK (key-down shifted up).
    for (const char* mode : {"F3", "F2"}) {
        Fixture f;
        f.send("A04K0008", 0.5);  // 1/8 s dot
        f.send(beaconLoad(mode, "MM"), 1.0);
        f.send("M1", 2.0);
        f.send("A07", 2.1);
        f.simulator.advance(5.0);
        std::vector<int> shifted;
        for (const auto& m : simtest::marksFromLog(f.log.text()))
            if (m.offsetSteps != 0) shifted.push_back(m.offsetSteps);
        ASSERT_GE(shifted.size(), 4u) << mode;
        EXPECT_EQ(std::vector<int>(shifted.begin(), shifted.begin() + 4), (std::vector<int>{4, 7, 7, 7})) << mode;
    }
}

TEST(Device, BeaconMarkersSetParametersAndF0EndsTheBeacon) {
    Fixture f;
    // FC frequency, FD shift, FE dot length, then E, then mode 0: keyed once, not repeated.
    f.send("BFC0FB98CFD07FE0004" + exciter::hexField(exciter::morseCode('E'), 2) + "F0FF~", 1.0);
    f.send("M1", 2.0);
    f.simulator.advance(30.0);
    const auto& p = f.simulator.device().parameters();
    EXPECT_EQ(p.frequencyWord, 0x0FB98Cu);
    EXPECT_EQ(p.shiftSteps, 7);
    EXPECT_EQ(p.dotWord, 4);
    EXPECT_EQ(p.mode, 0);
    EXPECT_FALSE(f.simulator.device().beaconRunning());
    auto marks = simtest::marksFromLog(f.log.text());
    ASSERT_EQ(marks.size(), 1u);  // one E, at the new dot length
    EXPECT_DOUBLE_EQ(marks[0].down, 2.0);
    EXPECT_DOUBLE_EQ(marks[0].up - marks[0].down, 4 / 64.0);
}

TEST(Device, DirectKeyingIsIgnoredWhileTheBeaconKeys) {
    Fixture f;
    f.send(beaconLoad("", "E"), 1.0);
    f.send("M1", 2.0);  // the dot is 1 s at power-up
    f.send("X", 2.5);
    EXPECT_TRUE(f.simulator.device().air().on);
    EXPECT_EQ(f.meaningOf("X"), "carrier off ignored: the beacon keys the carrier");
    f.send("M0", 2.7);
    EXPECT_FALSE(f.simulator.device().air().on);
    f.send("T", 3.0);
    EXPECT_TRUE(f.simulator.device().air().on);
}

TEST(Device, LoadingWhileTheBeaconKeysRestartsItWithTheNewMessage) {
    Fixture f;
    f.send("K0008", 0.5);
    f.send(beaconLoad("", "EEEEEEEE"), 1.0);
    f.send("M1", 1.0);
    f.simulator.advance(2.0);
    f.log.clear();
    f.send(beaconLoad("", "TTT"), 2.0);
    f.simulator.advance(10.0);
    EXPECT_EQ(simtest::decodeMorse(simtest::marksFromLog(f.log.text()), 0.125).substr(0, 8), "TTT TTT ");
    f.send("B~", 10.0);  // an empty message stops it
    EXPECT_FALSE(f.simulator.device().beaconRunning());
}

TEST(Device, CarrierKeysPressedDuringADownloadNeitherCutNorCorruptIt) {
    // The DOS controller's download, one character a write, with F11 and F12
    // served between two characters; then F1.
    Fixture f;
    const std::string message = beaconLoad("F2FC0FB98CFD26", "VVV DE N0CALL");
    double t = 1.0;
    for (std::size_t i = 0; i < message.size(); ++i, t += 0.05) {
        f.send(std::string(1, message[i]), t);
        if (i == 8) f.send("T", t + 0.01);
        if (i == 20) f.send("X", t + 0.01);
    }
    EXPECT_EQ(f.meaningOf("T"), "carrier on at +0 steps (0.00 Hz)");
    EXPECT_EQ(f.meaningOf("X"), "carrier off");
    EXPECT_EQ(f.meaningOf(message),
              "beacon memory loaded: 21 bytes \"[mode 2][freq 0FB98C][shift 26]VVV DE N0CALL[end]\", end mark");
    EXPECT_EQ(f.simulator.device().parameters().frequencyWord, 1030540u);  // no stray "F" from the message
    EXPECT_EQ(f.simulator.device().beaconMemory().size(), 21u);
    f.send("M1", t);
    EXPECT_TRUE(f.simulator.device().beaconRunning());
}

TEST(Device, ModeWithoutABeaconMessageKeysNothing) {
    Fixture f;
    f.send("M1", 1.0);
    f.simulator.advance(10.0);
    EXPECT_FALSE(f.simulator.device().beaconRunning());
    EXPECT_LT(f.simulator.deadline(), 0);
    EXPECT_EQ(f.meaningOf("M1"), "mode 1 ASK: no beacon message loaded, nothing keyed");
    // Loading with the mode already set starts the beacon.
    f.send(beaconLoad("", "E"), 11.0);
    EXPECT_TRUE(f.simulator.device().beaconRunning());
}

TEST(Device, LoadsCutShortAreLoadedAsFarAsTheyGo) {
    Fixture f;
    f.send("B061", 1.0);
    f.simulator.advance(7.0);  // no byte for 5 s; the half byte is dropped
    EXPECT_EQ(f.simulator.device().beaconMemory(), (std::vector<std::uint8_t>{0x06}));
    EXPECT_EQ(f.meaningOf("B061"), "beacon memory loaded: 1 bytes \"A\", cut short: no byte for 5 s, odd hex digit dropped");
    // F1 at once after a load without its end mark: the old message keys
    // until the load ends, then the new one from the top.
    f.send("B11", 8.0);
    f.send("M1", 8.5);
    EXPECT_TRUE(f.simulator.device().beaconRunning());
    EXPECT_EQ(f.simulator.device().beaconMemory(), (std::vector<std::uint8_t>{0x06}));
    f.simulator.advance(14.0);
    EXPECT_EQ(f.simulator.device().beaconMemory(), (std::vector<std::uint8_t>{0x11}));
    EXPECT_EQ(f.meaningOf("B11"), "beacon memory loaded: 1 bytes \"B\", cut short: no byte for 5 s; beacon keys it from the top in ASK");
    EXPECT_TRUE(f.simulator.device().beaconRunning());
}

}  // namespace
