// SPDX-License-Identifier: GPL-3.0-or-later
// The WSPR encoder against wsprcode, the wsjtx package's reference, over a
// table of messages; and the message text's parsing with its refusals.
#include "common/wspr_encoder.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/tools.h"
#include "tests/support/wspr_tools.h"

namespace {

using namespace exciter;

// Compares the encoder with a reference program and the parser with the exact wording of its
// refusals. Each message of the table is parsed, its packed bits are compared as hex, and its
// encoded symbols are then compared one by one; a difference in the hex points to the packing, one
// in the symbols alone to the steps after it. The hex text puts single blanks between two-digit
// bytes to match the reference's form. The parsing tests need no outside tool and compare whole
// error texts, so new wording fails them as surely as a new rule.
std::string hexOfBits(std::uint64_t bits) {
    // wsprcode prints the 50 bits left-aligned in seven bytes.
    const std::uint64_t aligned = bits << 6;
    std::string text;
    // Starts at the highest byte. The 50 bits moved up by 6 fill the 56 bits of seven bytes
    // exactly, with six zeros at the bottom: a value of 1 becomes 64 and prints as 00 00 00 00 00
    // 00 40.
    for (int byte = 6; byte >= 0; --byte) {
        // Room for two digits and the closing zero; the mask below keeps the value within two
        // digits.
        char buffer[4];
        std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned>((aligned >> (8 * byte)) & 0xFF));
        text += (text.empty() ? "" : " ") + std::string(buffer);
    }
    return text;
}

TEST(WsprEncoder, SymbolsEqualWsprcodesForEveryPower) {
    SKIP_WITHOUT_TOOLS("wsprcode");
    // Every power of the list once; calls short and long, with one- and
    // two-character prefixes, a digit first, and the locator grid's corners.
    const char* messages[] = {
        "K1ABC FN42 37",  "G4XYZ IO91 0",   "VK2ABC QF56 60", "A1A AA00 3",     "KA1ABC RR99 7",
        "2E0ABC IO83 10", "9A1AA JN75 13",  "W1AW FN31 17",   "JA1XYZ PM95 20", "ZS6ABC KG44 23",
        "LU1ZZZ GF05 27", "OH8ABC KP34 30", "DL1AB JO62 33",  "F5XYZ JN18 40",  "M0ABC IO91 43",
        "PA0ABC JO22 47", "UA9ABC MO06 50", "S59ABC JN76 53", "K9Z EN52 57",    "3D2AG RH91 30",
    };
    for (const char* message : messages) {
        SCOPED_TRACE(message);
        WsprParse parse = parseWsprMessage(message);
        ASSERT_TRUE(parse.message) << parse.error;
        std::optional<testing_support::WsprcodeResult> reference = testing_support::wsprcode(message);
        ASSERT_TRUE(reference) << "wsprcode did not run";
        // Checked ahead of std::equal, which takes its length from the encoder's symbols and
        // trusts the reference to be as long.
        ASSERT_EQ(reference->channelSymbols.size(), static_cast<std::size_t>(wsprSymbolCount));

        WsprPacking packing = packWspr(*parse.message);
        ASSERT_TRUE(packing.bits);
        EXPECT_EQ(hexOfBits(*packing.bits), reference->sourceHex);
        WsprEncoding encoding = encodeWspr(*parse.message);
        ASSERT_TRUE(encoding.symbols);
        EXPECT_TRUE(std::equal(encoding.symbols->begin(), encoding.symbols->end(), reference->channelSymbols.begin()));
    }
}

TEST(WsprMessageText, AcceptsEitherCaseAndAnyBlanks) {
    // The last text also ends in CR LF, which must count as blanks and not as part of the power.
    const char* texts[] = {"K1ABC FN42 37", "k1abc fn42 37", "  K1ABC\tFN42   37\r\n"};
    for (const char* text : texts) {
        WsprParse parse = parseWsprMessage(text);
        ASSERT_TRUE(parse.message) << text << ": " << parse.error;
        EXPECT_EQ(parse.message->call, "K1ABC");
        EXPECT_EQ(parse.message->locator, "FN42");
        EXPECT_EQ(parse.message->powerDbm, 37);
        EXPECT_TRUE(parse.error.empty());
    }
}

TEST(WsprMessageText, RefusesWhatDoesNotPackWithTheReason) {
    const std::string powers = "0, 3, 7, 10, 13, 17, 20, 23, 27, 30, 33, 37, 40, 43, 47, 50, 53, 57 or 60";
    // Each row breaks one rule in an otherwise sound message, so the error can name the field at
    // fault. N0CALL has its digit in second place but four letters after it; K1AB2 has a second
    // digit where only letters may stand. A power of -3 is read as a number and then fails the
    // list, while +37 and 37dBm are not taken as numbers at all. The control byte in one call must
    // come back escaped in the error.
    struct Case { const char* text; std::string error; } cases[] = {
        {"", "a WSPR message is CALL LOC DBM, e.g. K1ABC FN42 37"},
        {"K1ABC FN42", "a WSPR message is CALL LOC DBM, e.g. K1ABC FN42 37"},
        {"K1ABC FN42 37 X", "a WSPR message is CALL LOC DBM, e.g. K1ABC FN42 37"},
        {"N0CALL FN42 37", "call N0CALL does not pack: at most three letters may follow its digit"},
        {"G4ABCD IO91 37", "call G4ABCD does not pack: at most three letters may follow its digit"},
        {"ABCDEF FN42 37", "call ABCDEF does not pack: its digit must be the second or third character"},
        {"K FN42 37", "call K does not pack: its digit must be the second or third character"},
        {"K1AB2 FN42 37", "call K1AB2 does not pack: only letters may follow its digit"},
        {"PJ4/K1ABC FN42 37", "call PJ4/K1ABC does not pack: only letters and digits (no prefix or suffix after a /)"},
        {"K1ABC/P FN42 37", "call K1ABC/P does not pack: only letters and digits (no prefix or suffix after a /)"},
        {"<K1ABC> FN42 37", "call <K1ABC> does not pack: a call in <> is sent as a hash, in WSPR's two-message form "
                            "for compound calls, which this beacon does not send: give the call itself, K1ABC"},
        {"K\x1B" "1AB FN42 37", "call K\\x1B1AB does not pack: only letters and digits (no prefix or suffix after a /)"},
        // Seven characters: the 3D0 some programs send for 3DA0 decodes as a different call.
        {"3DA0XYZ KG53 30", "call 3DA0XYZ does not pack: its digit must be the second or third character"},
        {"K1ABC SS42 37", "locator SS42 is not a square from AA00 to RR99"},
        {"K1ABC FN4 37", "locator FN4 is not a square from AA00 to RR99"},
        {"K1ABC FN42AB 37", "locator FN42AB is not a square from AA00 to RR99"},
        {"K1ABC 4N42 37", "locator 4N42 is not a square from AA00 to RR99"},
        {"K1ABC FNA2 37", "locator FNA2 is not a square from AA00 to RR99"},
        {"K1ABC FN42 38", "power 38 dBm is not a WSPR power: " + powers},
        {"K1ABC FN42 61", "power 61 dBm is not a WSPR power: " + powers},
        {"K1ABC FN42 -3", "power -3 dBm is not a WSPR power: " + powers},
        {"K1ABC FN42 37dBm", "power 37dBm is not a whole number of dBm"},
        {"K1ABC FN42 +37", "power +37 is not a whole number of dBm"},
    };
    for (const auto& c : cases) {
        WsprParse parse = parseWsprMessage(c.text);
        // A refusal leaves the message empty as well as setting the error, so callers can test the
        // message alone.
        EXPECT_FALSE(parse.message) << c.text;
        EXPECT_EQ(parse.error, c.error) << c.text;
    }
    // The encoder refuses on its own too, for a message built without the parser.
    WsprEncoding encoding = encodeWspr({"N0CALL", "FN42", 37});
    EXPECT_FALSE(encoding.symbols);
    // The wording equals the parser's for the same call in the table above, so the reason reads
    // alike whichever of the two refuses.
    EXPECT_EQ(encoding.error, "call N0CALL does not pack: at most three letters may follow its digit");
}

}  // namespace
