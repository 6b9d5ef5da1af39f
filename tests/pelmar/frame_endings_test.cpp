// SPDX-License-Identifier: GPL-3.0-or-later
// Every way a slot frame ends leaves the exciter unkeyed and unshifted, in
// WSPR and in FST4W: "X" then "A00", whether the frame runs to its end or is
// cut by a pause, Carrier OFF, the program's end or a re-read setup.
#include <gtest/gtest.h>

#include "slot_thread_fixture.h"

namespace pelmar {
namespace {

using namespace testing;

std::string framesSetup() {
    return "1\r\n9600\r\n20000000\r\n136500\r\n0\r\n"
           "ASK fast,0,5,0.02\r\nWSPR,10,11,1\r\nFST4W-120,11,0,120\r\np3,0,0,0.1\r\np4,0,0,0.1\r\n"
           "p5,0,0,0.1\r\np6,0,0,0.1\r\np7,0,0,0.1\r\np8,0,0,0.1\r\np9,0,0,0.1\r\n"
           "K1ABC FN42 37\r\nN0CALL FN42 37\r\n\r\nG4XYZ IO91 0\r\n1\r\n";
}

enum class Ending { keyedThrough, pause, carrierOff, exit, reload };

struct EndingCase {
    const char* name;
    int preset;  // 1 WSPR, 2 FST4W-120
    Ending ending;
};

class FrameEndings : public SlotThread, public ::testing::WithParamInterface<EndingCase> {
protected:
    FrameEndings() : SlotThread("frame-endings") {}
};

TEST_P(FrameEndings, LeaveTheCarrierOffAndUnshifted) {
    const EndingCase& c = GetParam();
    startWith(framesSetup());
    view_.selectEntry(Control::modePresetCombo, c.preset);
    controller_->onModePreset();
    selectMessage(0);
    controller_->onSendData();
    // Two commands in: WSPR's first two tones (3, 11 x 3 steps), FST4W's on
    // its grid a step above the dial: a shift is in force either way.
    ASSERT_TRUE(runUntilWritten(2));
    ASSERT_NE(written()[1].command.find_first_not_of("TA0"), std::string::npos) << written()[1].command;
    std::size_t at = written().size();
    switch (c.ending) {
        case Ending::keyedThrough:
            ASSERT_TRUE(runUntil([&] {
                const std::vector<Written> w = written();
                return w.size() >= 2 && w[w.size() - 2].command == "X" && w.back().command == "A00";
            }));
            at = written().size() - 2;
            break;
        case Ending::pause: controller_->onSendData(); break;
        case Ending::carrierOff: controller_->onCarrierOff(); break;
        case Ending::exit: controller_->shutdown(); break;
        case Ending::reload: controller_->reloadSetup(); break;
    }
    ASSERT_GE(written().size(), at + 2);
    EXPECT_EQ(commands(at, 2), (std::vector<std::string>{"X", "A00"}));
    if (c.ending == Ending::pause || c.ending == Ending::exit) {
        keying_.advance(minutes(3));  // past the frame's end: nothing more of it
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(written().size(), at + 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    BothModes, FrameEndings,
    ::testing::Values(EndingCase{"WsprKeyedThrough", 1, Ending::keyedThrough}, EndingCase{"WsprPaused", 1, Ending::pause},
                      EndingCase{"WsprCarrierOff", 1, Ending::carrierOff}, EndingCase{"WsprExit", 1, Ending::exit},
                      EndingCase{"WsprReload", 1, Ending::reload},
                      EndingCase{"Fst4wKeyedThrough", 2, Ending::keyedThrough},
                      EndingCase{"Fst4wPaused", 2, Ending::pause}, EndingCase{"Fst4wCarrierOff", 2, Ending::carrierOff},
                      EndingCase{"Fst4wExit", 2, Ending::exit}, EndingCase{"Fst4wReload", 2, Ending::reload}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelmar
