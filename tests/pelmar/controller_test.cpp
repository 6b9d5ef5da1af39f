// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog's initialisation, re-read of the setup file and handlers, over a
// fake view and a fake port; the transmit thread is not started here.
#include "engine/controller.h"

#include <gtest/gtest.h>

#include <utility>

#include <cctype>
#include <limits>
#include <mutex>
#include <ostream>

#include "tests/engine/fake_link_port.h"
#include "fake_view.h"
#include "engine/display_text.h"
#include "setup_fixture.h"

namespace pelmar {
namespace {

using namespace std::chrono_literals;
using testing::FakeLinkPort;
using testing::FakeView;

// The fixture holds everything the controller works on, so a test can act through the controller
// and then read the view and the port log. The controller is not built in the constructor but by
// the first call of controller(), which leaves a test free to rewrite file_ or set port_
// beforehand.
class ControllerTest : public ::testing::Test {
protected:
    explicit ControllerTest(const std::string& setupText = testing::exampleSetupText()) : file_("controller") {
        file_.write(setupText);
    }
    // Builds and initialises the dialog on the first call and hands back the same object
    // afterwards. Initialisation fills the controls, so a test that types into view_ must call
    // this first, or its text is overwritten.
    Controller& controller() {
        if (!controller_) {
            ControllerOptions options;
            options.setupPath = file_.path();
            options.closeWait = 0ms;
            controller_ = std::make_unique<Controller>(view_, clock_, clockSync_, std::make_unique<FakeLinkPort>(port_),
                                                       options);
            controller_->initialiseDialog();
            // The guard lives only to the end of this block, so writes() can take the same mutex
            // later. The exchange empties the log and keeps the opening commands apart in
            // openingWrites_; without it each list a test compares would begin with "X", "A00".
            std::lock_guard lock(port_.mutex);
            openingWrites_ = std::exchange(port_.writes, {});  // the tests read what follows
        }
        return *controller_;
    }
    // Returns a copy taken under the lock, so a comparison works on a snapshot and not on the log
    // itself.
    std::vector<std::string> writes() {
        std::lock_guard lock(port_.mutex);
        return port_.writes;
    }

    testing::SetupFileFixture file_;
    FakeView view_;
    FakeLinkPort::Log port_;
    std::vector<std::string> openingWrites_;
    SystemUtcClock clock_;
    FixedClockSync clockSync_{{true, true, 0.001}};
    // Declared last so that it is destroyed first, while the view, the port log and the clocks it
    // was built on still exist. Keep it below them.
    std::unique_ptr<Controller> controller_;
};

// Checks the whole path from file to screen. The word is the frequency in steps, written in hex:
// the limits case gives about 7.54975 steps a hertz, so 136,500 Hz is 1,030,540.49 steps, rounded
// to 1,030,540, which is 0FB98C.
TEST_F(ControllerTest, InitialisationShowsTheExampleFile) {
    Controller& c = controller();
    EXPECT_EQ(view_.text(Control::frequencyBox), "136,500.00 Hz");
    EXPECT_EQ(view_.text(Control::hexWordLabel), "F0FB98C");
    EXPECT_EQ(view_.text(Control::rangeLabel), "0 - 666,666.67 Hz");
    EXPECT_EQ(view_.text(Control::commsLabel), "Connected to COM1");
    auto presets = view_.entries(Control::modePresetCombo);
    ASSERT_EQ(presets.size(), 10u);
    EXPECT_EQ(presets[0], "0  ASK Morse");
    EXPECT_EQ(presets[9], "9  MFSK 4 seconds");
    EXPECT_EQ(view_.selection(Control::modePresetCombo), 0);
    EXPECT_EQ(view_.entries(Control::messageCombo),
              (std::vector<std::string>{"TEST TEST TEST", "VVV VVV VVV", "HELLO, WORLD", "BEACON TEST"}));
    EXPECT_EQ(view_.selection(Control::messageCombo), 1);
    EXPECT_EQ(view_.focused(), Control::typeAheadBox);
    // At start the exciter is put in a known state: whatever was left keyed goes off, unshifted.
    EXPECT_EQ(openingWrites_, (std::vector<std::string>{"X", "A00"}));
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(c.sendState(), SendState::paused);
    // The start values hold until a preset is applied.
    KeyingParameters p = c.keyingParameters();
    // The expected element is a float widened to double, about 0.1000000015, and would not compare
    // equal to a plain 0.1. An applied preset gives the double 0.1 instead, as the refusal test
    // below expects. The text still shows "0.1".
    EXPECT_EQ(p.keyingMode, 0);
    EXPECT_EQ(p.elementSeconds, static_cast<double>(0.1f));
    EXPECT_EQ(p.shiftSteps, 32);
    EXPECT_EQ(p.shiftHex, "0");
    ModeParametersTexts texts = c.modeParameters();
    EXPECT_EQ(texts.caption, " ASK Morse mode parameters");
    EXPECT_EQ(texts.modeLine, "ASK  MORSE Conventional ON/OFF keyed Morse ");
    EXPECT_EQ(texts.modeValueLine, "    Mode = 0");
    EXPECT_EQ(texts.shiftLine, "    Shift = Hex 0");
    EXPECT_EQ(texts.speedLine, "    Speed = 0.1 seconds");
}

// One start frequency as the setup file spells it, with the box text and the command word expected
// for it.
struct StartCase {
    const char* startHz;
    const char* box;
    const char* word;
};

// GoogleTest finds this by the argument's namespace, so it must stay beside StartCase. Without it
// the parameter would be printed as the raw bytes of its pointers, which tell a reader nothing.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.startHz; }

class StartFrequency : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartFrequency, BoxShowsItAsReadAndTheWordIsLimited) {
    testing::SetupFileFixture file("start");
    file.write(testing::exampleSetupText("1", GetParam().startHz));
    FakeView view;
    FakeLinkPort::Log port;
    SystemUtcClock clock;
    FixedClockSync sync({true, true, 0});
    Controller c(view, clock, sync, std::make_unique<FakeLinkPort>(port), {file.path(), 0ms});
    c.initialiseDialog();
    EXPECT_EQ(view.text(Control::frequencyBox), GetParam().box);
    EXPECT_EQ(view.text(Control::hexWordLabel), GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(Limits, StartFrequency,
                         ::testing::Values(StartCase{"700000", "700,000.00 Hz", "F4CCCCD"},
                                           StartCase{"-5", "-5.00 Hz", "F000000"},
                                           StartCase{"0", "0.00 Hz", "F000000"}));

// With no file the limits, presets and messages all come up blank or zero, yet the lists keep
// their length: four messages, and presets that still carry their number. After the failed open
// nothing more is asked of the port, neither line settings nor the opening commands, which is why
// the list of calls has one entry.
TEST(ControllerWithoutSetupFile, ComesUpEmptyWithNoLink) {
    FakeView view;
    FakeLinkPort::Log port;
    port.openResult = serial::OpenStatus::badName;  // an empty port field names nothing
    SystemUtcClock clock;
    FixedClockSync sync({true, true, 0});
    Controller c(view, clock, sync, std::make_unique<FakeLinkPort>(port), {::testing::TempDir() + "no-such.SET", 0ms});
    c.initialiseDialog();
    EXPECT_EQ(view.text(Control::commsLabel), "Comms failure!");
    EXPECT_EQ(port.calls, std::vector<std::string>{"open "});
    EXPECT_EQ(view.text(Control::frequencyBox), "0.00 Hz");
    EXPECT_EQ(view.text(Control::hexWordLabel), "F000000");
    EXPECT_EQ(view.text(Control::rangeLabel), "0 - 0.00 Hz");
    EXPECT_EQ(view.entries(Control::modePresetCombo)[3], "3  ");
    EXPECT_EQ(view.entries(Control::messageCombo), std::vector<std::string>(4));
    c.onCarrierOn();  // dropped, but the status still changes
    EXPECT_EQ(view.text(Control::statusLabel), "TRANSMIT");
    EXPECT_TRUE(port.writes.empty());
}

// A setup file that cannot be read, or a port that cannot be opened, is told
// with its name and the reason (the window puts it on stderr and in the log),
// not only by the comms label; a denied port with the fix.
TEST(ControllerNotices, NameTheFileOrPortAndWhy) {
    // Each row sets up one failure, or none. The first text in `said` must begin the notice and
    // the second may stand anywhere in it. In the first row both the file and the port fail, and
    // still one notice is expected, the one about the file.
    const struct {
        const char* name;
        bool setupThere;
        const char* port;
        serial::OpenStatus open;
        std::vector<std::string> said;  // what each notice starts with, and a part it holds
    } cases[] = {
        {"no setup file", false, "1", serial::OpenStatus::badName,
         {"JUV.SET in /station: File not found", "No such file or directory"}},
        {"a port not in dialout", true, "/dev/ttyUSB0", serial::OpenStatus::accessDenied,
         {"cannot open the serial port /dev/ttyUSB0: access to the port is denied", "sudo adduser $USER dialout"}},
        // The number as its COM port and the device it stands for, as the system names it.
        {"COM1 is not there", true, "1", serial::OpenStatus::notFound,
         {"cannot open the serial port COM1 (" + *serial::devicePathForPortField("1") +
              "): " + serial::describe(serial::OpenStatus::notFound),
          ""}},
        {"COM1 by name is not there", true, "COM1", serial::OpenStatus::notFound,
         {"cannot open the serial port COM1: " + std::string(serial::describe(serial::OpenStatus::notFound)), ""}},
        {"all is well", true, "1", serial::OpenStatus::ok, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::SetupFileFixture file("notices");
        if (c.setupThere) file.write(testing::exampleSetupText(c.port));
        FakeView view;
        FakeLinkPort::Log port;
        port.openResult = c.open;
        SystemUtcClock clock;
        FixedClockSync sync({true, true, 0});
        std::vector<std::string> notices;
        // The missing file is a name beside the fixture's own that was never written. The notice
        // does not show this path: it names the folder given in setupFolder, so the expected text
        // does not depend on the temporary folder.
        ControllerOptions options{c.setupThere ? file.path() : file.path() + ".missing", 0ms};
        options.setupFolder = "/station";
        // The callback keeps a reference to notices, which is therefore declared before the
        // controller and outlives it.
        options.notice = [&notices](const std::string& text) { notices.push_back(text); };
        Controller controller(view, clock, sync, std::make_unique<FakeLinkPort>(port), options);
        controller.initialiseDialog();
        // The row where all is well ends here, since the checks below index into both lists. The
        // streamed notices.front() is evaluated only when the expectation fails, and then there is
        // a first element.
        if (c.said.empty()) {
            EXPECT_TRUE(notices.empty()) << notices.front();
            continue;
        }
        // An assertion and not an expectation, because the next lines read notices[0] and must not
        // run on an empty list.
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].rfind(c.said[0], 0), 0u) << notices[0];
        EXPECT_NE(notices[0].find(c.said[1]), std::string::npos) << notices[0];
        EXPECT_EQ(view.text(Control::commsLabel), "Comms failure!");
        controller.reloadSetup();  // said again each time the file is read
        EXPECT_EQ(notices.size(), 2u);
    }
}

// What the user types, what the box shows after it is read and limited, and the command sent,
// which is also the text of the word label.
struct EntryCase {
    const char* typed;
    const char* shown;
    const char* command;
};

// Whatever is not a letter or digit is printed as an underscore, so "136.5 kHz" becomes
// "136_5_kHz". The cast is needed because std::isalnum is undefined for a negative char.
void PrintTo(const EntryCase& c, std::ostream* os) {
    for (const char* p = c.typed; *p; ++p) *os << (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
}

// ControllerTest already brings in ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class SetFrequency : public ControllerTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(SetFrequency, ReadsLimitsShowsAndSends) {
    // Called for its effect: the dialog must be initialised before the box is typed into. The
    // focus is then put in the box so that the last check proves the handler moved it away.
    controller();
    view_.focus(Control::frequencyBox);
    view_.setText(Control::frequencyBox, GetParam().typed);
    controller().onSetFrequency();
    EXPECT_EQ(view_.text(Control::frequencyBox), GetParam().shown);
    EXPECT_EQ(view_.text(Control::hexWordLabel), GetParam().command);
    EXPECT_EQ(writes(), std::vector<std::string>{GetParam().command});
    EXPECT_EQ(view_.focused(), Control::typeAheadBox);
}

// The number is read up to the first thing that does not belong to it and the unit is ignored:
// "136.5 kHz" is 136.5 Hz, 1,030.54 steps, rounded to 1031, hex 407. Entries too large for a
// double end at the nearer limit, and text without a number counts as zero.
INSTANTIATE_TEST_SUITE_P(Entries, SetFrequency,
                         ::testing::Values(EntryCase{"136,500.00 Hz", "136,500.00 Hz", "F0FB98C"},
                                           EntryCase{"136500", "136,500.00 Hz", "F0FB98C"},
                                           EntryCase{"136.5 kHz", "136.50 Hz", "F000407"},
                                           EntryCase{"1000000", "666,666.67 Hz", "F4CCCCD"},
                                           EntryCase{"1e999", "666,666.67 Hz", "F4CCCCD"},
                                           EntryCase{"-5", "0.00 Hz", "F000000"},
                                           EntryCase{"-1e999", "0.00 Hz", "F000000"},
                                           EntryCase{"nonsense", "0.00 Hz", "F000000"}));

// The step is the float 0.05 widened to double, so the expected value is computed from 0.05f and
// not from 0.05. One step is about 0.38 of a word step: 136,499.95 Hz is 1,030,540.12 steps and
// rounds to the same word as 136,500 Hz, while 136,500.05 Hz rounds up to the next. A command goes
// out for each click, even when the word is unchanged. The argument multiplies the step: 4 adds
// 0.20 Hz to 136,500.05.
TEST_F(ControllerTest, OneSpinStepMovesFiveHundredthsAndSendsAgain) {
    Controller& c = controller();
    c.onFrequencySpin(-1);
    EXPECT_DOUBLE_EQ(c.frequencyHz(), 136500 - static_cast<double>(0.05f));
    EXPECT_EQ(view_.text(Control::frequencyBox), "136,499.95 Hz");
    c.onFrequencySpin(1);
    EXPECT_EQ(view_.text(Control::frequencyBox), "136,500.00 Hz");
    EXPECT_EQ(writes(), (std::vector<std::string>{"F0FB98C", "F0FB98C"}));  // the word did not change
    c.onFrequencySpin(1);  // 1030540.87 steps
    EXPECT_EQ(writes().back(), "F0FB98D");
    c.onFrequencySpin(4);  // an accelerated step
    EXPECT_EQ(view_.text(Control::frequencyBox), "136,500.25 Hz");
    EXPECT_EQ(view_.focused(), Control::typeAheadBox);
}

// Zero is set through the normal entry first, so the spin starts exactly on the lower limit; one
// step down would give -0.05 Hz and is held at zero.
TEST_F(ControllerTest, SpinStaysWithinTheLimits) {
    controller();
    view_.setText(Control::frequencyBox, "0");
    controller().onSetFrequency();
    controller().onFrequencySpin(-1);
    EXPECT_EQ(view_.text(Control::frequencyBox), "0.00 Hz");
    EXPECT_EQ(writes().back(), "F000000");
}

TEST_F(ControllerTest, CarrierButtonsWriteAndColourTheStatus) {
    Controller& c = controller();
    view_.focus(Control::sendButton);
    // The count is compared as well as the control, because a handler that moved the focus away
    // and back would leave the same control focused.
    int focusMoves = view_.focusCount();
    c.onCarrierOn();
    EXPECT_EQ(view_.text(Control::statusLabel), "TRANSMIT");
    EXPECT_EQ(controlColours(127, c.carrierIndicator())->text, (Rgb{255, 0, 0}));
    c.onCarrierOff();
    EXPECT_EQ(view_.text(Control::statusLabel), "STANDBY");
    EXPECT_EQ(controlColours(127, c.carrierIndicator())->text, (Rgb{0, 126, 0}));
    EXPECT_EQ(writes(), (std::vector<std::string>{"T", "X"}));
    EXPECT_EQ(view_.focusCount(), focusMoves);  // the focus stays on the button
}

// A preset changes only the parameters in force and the texts drawn from them; the port log stays
// empty. The shift is now two hex digits, "04" for 4 steps, where the start value was the bare
// "0".
TEST_F(ControllerTest, PresetAppliesWithoutWritingAndShowsInModeParameters) {
    Controller& c = controller();
    view_.selectEntry(Control::modePresetCombo, 4);
    c.onModePreset();
    EXPECT_TRUE(writes().empty());
    KeyingParameters p = c.keyingParameters();
    EXPECT_EQ(p.keyingMode, 2);
    EXPECT_EQ(p.shiftSteps, 4);
    EXPECT_EQ(p.shiftHex, "04");
    EXPECT_EQ(p.elementSeconds, 3);
    ModeParametersTexts texts = c.modeParameters();
    EXPECT_EQ(texts.caption, " DFSK QRSS 3 mode parameters");
    EXPECT_EQ(texts.modeLine, "DFSK MORSE Dual SHIFT Morse, dash is shifted UP");
    EXPECT_EQ(texts.modeValueLine, "    Mode = 2");
    EXPECT_EQ(texts.shiftLine, "    Shift = Hex 04");
    EXPECT_EQ(texts.speedLine, "    Speed = 3 seconds");
}

// Presets whose element length no loop of the keying could wait on: refused
// when picked, with the reason, and what was in force stays so.
TEST(ControllerPresetRefusal, ElementsShorterThanTheMinimumAreRefusedWithTheReason) {
    // The line that takes the place of preset 1 in the file, and the element length as the refusal
    // must quote it.
    struct Case {
        const char* line;
        const char* shown;
    };
    const Case cases[] = {
        {"zero,0,0,0", "(0 s)"},
        {"negative,1,4,-0.5", "(-0.5 s)"},
        {"not a number,2,4,nan", "(0 s)"},  // read as no number: 0
        {"a millisecond,3,4,0.001", "(0.001 s)"},
        {"missing field,0,4", "(0 s)"},  // the next line's name shifts into the element: no number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string text = testing::exampleSetupText();
        // The 16 is the length of the line searched for, without its line ending, so the
        // replacement keeps the file's line count and the other presets keep their places. If the
        // example text changes, find returns npos and replace throws, so the test cannot go on
        // with an unaltered file.
        text.replace(text.find("ASK QRSS 3,0,0,3"), 16, c.line);
        testing::SetupFileFixture file("refusal");
        file.write(text);
        FakeView view;
        FakeLinkPort::Log port;
        SystemUtcClock clock;
        FixedClockSync sync({true, true, 0});
        Controller controller(view, clock, sync, std::make_unique<FakeLinkPort>(port), {file.path(), 0ms});
        controller.initialiseDialog();
        // A valid preset is applied first so that the state to be kept differs from the start
        // values. Were it left out, the checks at the end could not tell a kept preset from one
        // never applied. It must raise no message itself, as exactly one box is expected below.
        view.selectEntry(Control::modePresetCombo, 2);  // FSK Morse, 0.1 s: applied
        controller.onModePreset();
        view.selectEntry(Control::modePresetCombo, 1);
        controller.onModePreset();
        ASSERT_EQ(view.messageBoxes().size(), 1u);
        // Preset 2 as --preset and the schedule count it, the list's "1" beside it.
        const std::string said = view.messageBoxes()[0].first;
        EXPECT_EQ(said.rfind("Preset 2 (\"1  ", 0), 0u) << said;
        EXPECT_NE(said.find("\" in the Mode list) is not used: its element length " + std::string(c.shown) +
                            " is below the shortest, 0.002 s"),
                  std::string::npos)
            << said;
        KeyingParameters p = controller.keyingParameters();
        EXPECT_EQ(p.keyingMode, 1);
        EXPECT_EQ(p.elementSeconds, 0.1);
        EXPECT_EQ(p.shiftHex, "04");
    }
    // A NaN does not arrive through the file, where "nan" is read as 0, so the function is called
    // directly. It needs its own case because every ordering comparison with NaN is false, and a
    // bare "shorter than the minimum" test would let it through.
    exciter::ModePreset nan{"nan", 0, 0, std::numeric_limits<double>::quiet_NaN()};
    EXPECT_NE(presetRefusal(7, nan).find("(not a number)"), std::string::npos);
}

// The minimum itself is allowed: 0.002 s passes where 0.001 s is refused above. The WSPR line has
// an element of 0 and is accepted because of its mode. The file is rewritten before the first call
// of controller(), which is what reads it.
TEST_F(ControllerTest, TheShortestElementAndWsprPresetsAreApplied) {
    std::string text = testing::exampleSetupText();
    text.replace(text.find("ASK QRSS 3,0,0,3"), 16, "fastest,0,0,0.002");
    text.replace(text.find("FSK Morse,1,4,0.1"), 17, "WSPR,10,11,0");  // WSPR keys no elements
    file_.write(text);
    Controller& c = controller();
    for (int k : {1, 2}) {
        view_.selectEntry(Control::modePresetCombo, k);
        c.onModePreset();
    }
    EXPECT_TRUE(view_.messageBoxes().empty());
    EXPECT_EQ(c.keyingParameters().keyingMode, 10);
}

// The first click leaves the paused start state, so odd clicks send and even ones pause. Sending
// shows TRANSMIT without writing anything from the handler, so four clicks leave just the two
// commands of the pauses.
TEST_F(ControllerTest, FourClicksOfSendData) {
    Controller& c = controller();
    std::vector<std::string> captions, statuses;
    std::vector<SendState> states;
    for (int i = 0; i < 4; ++i) {
        c.onSendData();
        captions.push_back(view_.text(Control::sendButton));
        statuses.push_back(view_.text(Control::statusLabel));
        states.push_back(c.sendState());
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"Sending data", "Paused data", "Sending data", "Paused data"}));
    EXPECT_EQ(statuses, (std::vector<std::string>{"TRANSMIT", "STANDBY", "TRANSMIT", "STANDBY"}));
    EXPECT_EQ(states, (std::vector<SendState>{SendState::sending, SendState::paused, SendState::sending,
                                              SendState::paused}));
    EXPECT_EQ(writes(), (std::vector<std::string>{"X", "X"}));  // each pause switches the carrier off
    EXPECT_FALSE(c.carrierIndicator());
    EXPECT_EQ(view_.focused(), Control::typeAheadBox);
}

TEST_F(ControllerTest, SourceButtonsSetTheIndicatorAndTheCaret) {
    Controller& c = controller();
    c.onSelectMessage();
    EXPECT_TRUE(c.carrierIndicator());  // red at the next painting, sending or not
    EXPECT_TRUE(view_.indicatorShown());
    // The caret is put away from the expected place first, so that finding it at 0 shows that the
    // handler set it.
    view_.setCaret(Control::typeAheadBox, 7);
    c.onSelectKeyboard();
    EXPECT_FALSE(c.carrierIndicator());
    EXPECT_EQ(view_.caret(), 0u);  // the end of the text the thread last read: none yet
    EXPECT_EQ(view_.focused(), Control::typeAheadBox);
}

// The preset, frequency, port and speed are all changed beforehand, so each check can tell what a
// reload resets from what it keeps. 137,000 Hz is 1,034,315.37 steps, hex 0FC84B. The start
// frequency is shown again but not sent: the sole "F" in the log is that of the tuning.
TEST_F(ControllerTest, ReloadReturnsToTheStartFrequencyAndReopensTheLink) {
    Controller& c = controller();
    view_.selectEntry(Control::modePresetCombo, 4);
    c.onModePreset();
    view_.setText(Control::frequencyBox, "137000");
    c.onSetFrequency();
    file_.write(testing::exampleSetupText("3", "136500", "4800"));
    // Marks where the reload's calls begin, so the comparison below covers only those and not the
    // first opening. Their order matters: the carrier goes off while the old port is still open,
    // and the new line is configured before anything is written to it.
    std::size_t callsBefore = port_.calls.size();
    c.reloadSetup();
    EXPECT_EQ(view_.text(Control::frequencyBox), "136,500.00 Hz");
    EXPECT_EQ(view_.text(Control::hexWordLabel), "F0FB98C");
    // The tuning's own "F", then the old line's carrier switched off before
    // it closes, and the new line's exciter put in a known state.
    EXPECT_EQ(writes(), (std::vector<std::string>{"F0FC84B", "X", "X", "A00"}));
    EXPECT_EQ(std::vector<std::string>(port_.calls.begin() + callsBefore, port_.calls.end()),
              (std::vector<std::string>{"write X", "discard", "close", "open 3", "baud 4800", "8N1", "cts on",
                                        "dsr on", "write X", "write A00"}));
    EXPECT_EQ(view_.text(Control::commsLabel), "Connected to COM3");
    EXPECT_EQ(view_.selection(Control::modePresetCombo), 0);
    EXPECT_EQ(c.keyingParameters().keyingMode, 2);  // the preset last applied stays in force
    EXPECT_EQ(c.modeParameters().caption, " DFSK QRSS 3 mode parameters");  // named for it, not for the list
    EXPECT_EQ(view_.focused(), Control::typeAheadBox);
}

TEST_F(ControllerTest, CommsLabelClickReconnects) {
    Controller& c = controller();
    c.onCommsLabel();  // already open: the slot is taken
    ASSERT_EQ(view_.messageBoxes().size(), 1u);
    EXPECT_EQ(view_.messageBoxes()[0].first, "Failure to start communications or port already open");
    EXPECT_EQ(view_.messageBoxes()[0].second, "Pelmar,a DDS LF Exciter");

    // The flag makes the next write fail, and that failure is what brings the link down. The "T"
    // is not recorded, as the expected list shows, and the slot is free again, so the second click
    // connects instead of raising another message box.
    port_.goneOnWrite = true;  // the adapter is pulled
    c.onCarrierOn();
    EXPECT_EQ(view_.text(Control::commsLabel), "Comms failure!");
    port_.goneOnWrite = false;
    c.onCommsLabel();
    EXPECT_EQ(view_.text(Control::commsLabel), "Connected to COM1");
    c.onCarrierOff();
    // The re-connect's own carrier-off and unshift (the carrier was on when the adapter went), then the button's.
    EXPECT_EQ(writes(), (std::vector<std::string>{"X", "A00", "X"}));
    EXPECT_EQ(view_.messageBoxes().size(), 1u);
}

// A clock check whose answer the test changes.
class SettableClockSync final : public ClockSyncSource {
public:
    // Reading and setting take the same mutex, so a reading is always handed over whole even if
    // the two come from different threads.
    ClockSyncReading read() override {
        std::lock_guard lock(mutex_);
        return reading_;
    }
    void set(ClockSyncReading reading) {
        std::lock_guard lock(mutex_);
        reading_ = reading;
    }

private:
    std::mutex mutex_;
    // The starting answer has its second field false, which the comms label reports as "Clock not
    // synchronised"; when it is true, the third field is judged as the error in seconds.
    ClockSyncReading reading_{true, false, 16};
};

// The example with a WSPR preset in place 1 and a duty cycle of one slot in three.
std::string wsprSetupText() {
    // The replaced text is 16 characters long, as in the refusal test. The appended 3 becomes a
    // line of its own only as long as the example text ends with a line break.
    std::string text = testing::exampleSetupText();
    text.replace(text.find("ASK QRSS 3,0,0,3"), 16, "WSPR,10,11,1");
    return text + "3\r\n";
}

// The controller() here hides the fixture's and is not virtual, so tests must derive from this
// class to get the one built with sync_; the base's controller_ stays null. The view, the file,
// the port log and writes() are shared with the base. wsprController_ comes after sync_ so that it
// is destroyed before the clock check it uses.
class WsprControllerTest : public ControllerTest {
protected:
    WsprControllerTest() : ControllerTest(wsprSetupText()) {}
    Controller& controller() {
        if (!wsprController_) {
            wsprController_ = std::make_unique<Controller>(view_, clock_, sync_, std::make_unique<FakeLinkPort>(port_),
                                                           ControllerOptions{file_.path(), 0ms});
            wsprController_->initialiseDialog();
            std::lock_guard lock(port_.mutex);
            openingWrites_ = std::exchange(port_.writes, {});
        }
        return *wsprController_;
    }
    void apply(int preset) {
        // The controller is fetched before the entry is selected, because initialising the dialog
        // puts the selection back to 0 and would undo it.
        Controller& c = controller();
        view_.selectEntry(Control::modePresetCombo, preset);
        c.onModePreset();
    }
    SettableClockSync sync_;
    std::unique_ptr<Controller> wsprController_;
};

// The preset's element of 1 is not what the speed line shows: WSPR has a fixed symbol length of
// 8192/12000, about 0.683 seconds. The "1 slot in 3" comes from the line added at the end of the
// file, and the shift of 11 steps appears as hex 0B.
TEST_F(WsprControllerTest, ModeParametersShowTheToneSpacingAndTheDutyCycle) {
    apply(1);
    KeyingParameters p = controller().keyingParameters();
    EXPECT_EQ(p.keyingMode, 10);
    EXPECT_EQ(p.shiftSteps, 11);
    ModeParametersTexts texts = controller().modeParameters();
    EXPECT_EQ(texts.caption, " WSPR mode parameters");
    EXPECT_EQ(texts.modeLine, "WSPR  BEACON 4-FSK on even UTC minutes");
    EXPECT_EQ(texts.modeValueLine, "    Mode = 10");
    EXPECT_EQ(texts.shiftLine, "    Shift = Hex 0B");
    EXPECT_EQ(texts.speedLine, "    Speed = 0.683 seconds a symbol, 1 slot in 3");
    EXPECT_TRUE(writes().empty());
}

// The label has an order of precedence: a failed link first, then the clock while WSPR is in
// force, then the connection. Each new reading is followed by apply(1), since applying the preset
// consults the clock again. An error of 2.5 s is reported with its figure, while 0.02 s is small
// enough to leave the plain connection text.
TEST_F(WsprControllerTest, ClockWarningStandsInTheCommsLabelWhileWsprIsInForce) {
    Controller& c = controller();
    EXPECT_EQ(view_.text(Control::commsLabel), "Connected to COM1");
    apply(1);
    EXPECT_EQ(view_.text(Control::commsLabel), "Clock not synchronised");
    apply(0);  // another mode: the clock does not matter
    EXPECT_EQ(view_.text(Control::commsLabel), "Connected to COM1");
    apply(1);
    port_.goneOnWrite = true;
    c.onCarrierOn();
    EXPECT_EQ(view_.text(Control::commsLabel), "Comms failure!");  // a failed link says so first
    port_.goneOnWrite = false;
    c.onCommsLabel();
    EXPECT_EQ(view_.text(Control::commsLabel), "Clock not synchronised");
    sync_.set({true, true, 2.5});
    apply(1);
    EXPECT_EQ(view_.text(Control::commsLabel), "Clock error 2.5 s");
    sync_.set({true, true, 0.02});
    apply(1);
    EXPECT_EQ(view_.text(Control::commsLabel), "Connected to COM1");
}

}  // namespace
}  // namespace pelmar
