// SPDX-License-Identifier: GPL-3.0-or-later
// Text beyond Latin-1 typed into the real window: the type-ahead box keeps it
// as typed while the thread takes characters from its front, and the line
// gets the folded forms, never "?".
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

}  // namespace
}  // namespace pelmar
