// SPDX-License-Identifier: GPL-3.0-or-later
// Text typed into the real window: beyond Latin-1 the type-ahead box keeps it
// as typed while the thread takes characters from its front, and the line
// gets the folded forms, never "?"; typed while keying, it goes where the
// operator's caret is, which the thread's takes leave in place.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "keying/character_schedule.h"
#include "setup_fixture.h"
#include "tests/support/pty_exciter.h"
#include "window_fixture.h"

namespace pelmar {
namespace {

// What the thread writes for `text` in ASK with 0.1 s elements, the example's first preset.
std::string askLine(const std::string& text) {
    keying::CharacterKeyer keyer;
    keying::KeyingParameters params;
    params.shiftHex = "00";
    params.shiftSteps = 0;
    std::string line;
    for (unsigned char c : text) {
        line += "T";
        for (const keying::KeyingStep& step : keying::scheduleCharacter(keyer, c, params))
            if (step.kind == keying::KeyingStep::Kind::command) line += step.command;
    }
    return line;
}

TEST_F(WindowEndToEnd, TypedBeyondLatin1IsFoldedOrNotKeyedNeverSentAsAQuestionMark) {
    testing_support::PtyExciter exciter;
    std::ofstream(folder_ / "JUV.SET", std::ios::binary) << testing::exampleSetupText(exciter.slavePath());
    const unsigned long dialog = start();
    ASSERT_NE(dialog, 0u);
    ASSERT_TRUE(exciter.takeOpening("XA00", patience)) << exciter.receivedText();
    type(dialog, "\xE2\x80\x9C" "E\xE2\x82\xAC\xE2\x80\xA6");  // “E€…, before sending starts
    clickControl(dialog, 116);                                    // SEND DATA
    const std::string expected = askLine("\"E...");  // the euro sign has no Morse: not keyed
    ASSERT_TRUE(exciter.waitForText(expected, patience)) << exciter.receivedText();
    EXPECT_EQ(exciter.receivedText(), expected);
    program_->signal(SIGTERM);
    EXPECT_TRUE(program_->waitForExit(patience).has_value());
}

// The caret put after "ABCD", then SEND DATA, and "X" typed once the A is
// under way: however much has been keyed meanwhile, the X is keyed where the
// caret stood among what follows, never moved to the end by the takes.
TEST_F(WindowEndToEnd, TypedWhileKeyingGoesWhereTheCaretIsAmongTheRest) {
    testing_support::PtyExciter exciter;
    std::ofstream(folder_ / "JUV.SET", std::ios::binary) << testing::exampleSetupText(exciter.slavePath());
    const unsigned long dialog = start();
    ASSERT_NE(dialog, 0u);
    ASSERT_TRUE(exciter.takeOpening("XA00", patience)) << exciter.receivedText();
    constexpr int tail = 20;
    type(dialog, "ABCD" + std::string(tail, 'E'));
    keys(dialog, {"ctrl+Home", "Right", "Right", "Right", "Right"});
    clickControl(dialog, 116);  // SEND DATA; the focus goes back to the box
    ASSERT_TRUE(exciter.waitForText("T", patience)) << exciter.receivedText();
    type(dialog, "X");
    const std::string atTheEnd = askLine("ABCD" + std::string(tail, 'E') + "X");
    ASSERT_TRUE(exciter.waitForBytes(atTheEnd.size(), patience)) << exciter.receivedText();
    const std::string line = exciter.receivedText();
    bool amongTheRest = false;
    for (int k = 0; k < tail; ++k)
        amongTheRest = amongTheRest || line == askLine("ABCD" + std::string(k, 'E') + "X" + std::string(tail - k, 'E'));
    EXPECT_TRUE(amongTheRest) << (line == atTheEnd ? "keyed at the end: " : "keyed as ") << line;
    program_->signal(SIGTERM);
    EXPECT_TRUE(program_->waitForExit(patience).has_value());
}

}  // namespace
}  // namespace pelmar
