// SPDX-License-Identifier: GPL-3.0-or-later
// The FST4W encoder against fst4sim, the wsjtx package's reference, over a
// table of messages (source bits, CRC and all 160 channel symbols); and the
// refusals FST4W adds to WSPR's.
#include "common/fst4w_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/fst4w_tools.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tools.h"

namespace {

using namespace exciter;

// Holds the encoder to a reference program's output stage by stage, to the frame's fixed layout,
// and to the texts it must refuse. The reference comparison parses a message, packs it, takes the
// CRC of the packed bits and then encodes, so the first stage that differs shows where to look.
// Bits are compared as text, highest bit first and padded with zeros to the count given:
// bitText(5, 4) is 0101. The layout and refusal tests need no outside tool.
std::string bitText(std::uint64_t bits, int count) {
    std::string text;
    for (int i = count - 1; i >= 0; --i) text += ((bits >> i) & 1u) ? '1' : '0';
    return text;
}

TEST(Fst4wEncoder, SymbolsEqualFst4simsForCallsOfEveryShapeAndManyPowers) {
    SKIP_WITHOUT_TOOLS("fst4sim");
    testing_support::ScratchDir scratch("fst4sim");
    // One- and two-letter prefixes, a digit first, three-character and
    // six-character calls, the locator grid's corners, powers from 0 to 60.
    const char* messages[] = {
        "K1ABC FN42 37", "G4XYZ IO91 0",   "VK2ABC QF56 60", "A1A AA00 3",    "KA1ABC RR99 7",
        "2E0ABC IO83 10", "9A1AA JN75 13", "W1AW FN31 17",   "JA1XYZ PM95 20", "ZS6ABC KG44 23",
        "LU1ZZZ GF05 27", "OH8ABC KP34 30", "DL1AB JO62 33", "F5XYZ JN18 40",  "M0ABC IO91 43",
        "3D2AG RH91 47",  "k9z en52 57",
    };
    for (const char* message : messages) {
        SCOPED_TRACE(message);
        WsprParse parse = parseFst4wMessage(message);
        // An assertion rather than an expectation, because the parsed message is dereferenced
        // below and an empty one has nothing to pack.
        ASSERT_TRUE(parse.message) << parse.error;
        std::optional<testing_support::Fst4simResult> reference =
            testing_support::fst4sim(message, 120, scratch.path().string());
        ASSERT_TRUE(reference) << "fst4sim did not run or printed something else";
        // The length must be settled first: std::equal below walks the encoder's symbols and would
        // read past the end of a shorter reference.
        ASSERT_EQ(reference->channelSymbols.size(), static_cast<std::size_t>(fst4wSymbolCount));

        WsprPacking packing = packFst4w(*parse.message);
        ASSERT_TRUE(packing.bits);
        EXPECT_EQ(bitText(*packing.bits, 50), reference->sourceBits);
        EXPECT_EQ(bitText(fst4wCrc24(*packing.bits), 24), reference->crcBits);
        Fst4wEncoding encoding = encodeFst4w(*parse.message);
        ASSERT_TRUE(encoding.symbols) << encoding.error;
        EXPECT_TRUE(std::equal(encoding.symbols->begin(), encoding.symbols->end(), reference->channelSymbols.begin()));
    }
}

TEST(Fst4wEncoder, TheFrameIsTheSyncWordsAroundFourDataBlocks) {
    Fst4wEncoding encoding = encodeFst4w({"K1ABC", "FN42", 37});
    ASSERT_TRUE(encoding.symbols);
    const std::uint8_t a[] = {0, 1, 3, 2, 1, 0, 2, 3}, b[] = {2, 3, 1, 0, 3, 2, 0, 1};
    // Sync words of eight symbols start 38 apart, at 0, 38, 76, 114 and 152, with a and b taking
    // turns. That leaves 30 data symbols in each gap, and 5 * 8 + 4 * 30 gives the 160 of the
    // frame.
    for (int at : {0, 76, 152}) EXPECT_TRUE(std::equal(a, a + 8, encoding.symbols->begin() + at)) << at;
    for (int at : {38, 114}) EXPECT_TRUE(std::equal(b, b + 8, encoding.symbols->begin() + at)) << at;
    // Every tone is used in the data: a frame that keys only some cannot be right.
    for (std::uint8_t tone = 0; tone < 4; ++tone)
        EXPECT_TRUE(std::find(encoding.symbols->begin() + 8, encoding.symbols->begin() + 38, tone) !=
                    encoding.symbols->begin() + 38);
}

TEST(Fst4wMessageText, RefusesWhatWsprRefusesAndCallsThatWouldGoOutHashed) {
    struct Case { const char* text; std::string error; } cases[] = {
        {"K1ABC FN42", "an FST4W message is CALL LOC DBM, e.g. K1ABC FN42 37"},
        {"N0CALL FN42 37", "call N0CALL does not pack: at most three letters may follow its digit"},
        {"K1ABC SS42 37", "locator SS42 is not a square from AA00 to RR99"},
        {"K1ABC FN42 5", "power 5 dBm is not an FST4W power: 0, 3, 7, 10, 13, 17, 20, 23, 27, 30, 33, 37, 40, 43, "
                         "47, 50, 53, 57 or 60"},
        {"K1 FN42 37", "call K1 does not pack in FST4W: it needs three characters or more and a letter before its digit"},
        {"22ABC FN42 37",
         "call 22ABC does not pack in FST4W: it needs three characters or more and a letter before its digit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WsprParse parse = parseFst4wMessage(c.text);
        EXPECT_FALSE(parse.message);
        EXPECT_EQ(parse.error, c.error);
        // The WSPR parser supplies a message where the FST4W parser gave none, which lets the
        // encoder's own check be tried. A text that WSPR refuses too, such as the N0CALL one,
        // yields no message and skips this step.
        if (WsprParse wspr = parseWsprMessage(c.text); wspr.message) {
            EXPECT_FALSE(encodeFst4w(*wspr.message).symbols);  // the encoder refuses it too
        }
    }
    WsprParse lower = parseFst4wMessage(" k1abc\tfn42  37 ");
    ASSERT_TRUE(lower.message);
    EXPECT_EQ(lower.message->call, "K1ABC");
}

}  // namespace
