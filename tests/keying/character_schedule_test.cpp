// SPDX-License-Identifier: GPL-3.0-or-later
// The keying schedule: the command stream and waits of a character in every
// mode, the MFSK case state, the Hell rows, and preset changes mid-character.
#include "keying/character_schedule.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "common/code_tables.h"

namespace keying {
namespace {

// Each unit is 0.1 s. The shift is given twice, as a number and as hex text, and nothing here
// derives one from the other, so a caller must change both together, as in 40 and "28".
KeyingParameters params(KeyingMode mode, int shiftSteps = 5, std::string shiftHex = "05") {
    KeyingParameters p;
    p.keyingMode = static_cast<int>(mode);
    p.elementSeconds = 0.1;
    p.shiftSteps = shiftSteps;
    p.shiftHex = std::move(shiftHex);
    return p;
}

// "T w1 X w0.5 ..." : commands as written, waits as their units.
std::string render(const std::vector<KeyingStep>& steps) {
    std::string text;
    for (const KeyingStep& s : steps) {
        if (!text.empty()) text += ' ';
        if (s.kind == KeyingStep::Kind::command) {
            text += s.command;
        } else {
            // Only half units and whole units print faithfully; another fraction would be cut to
            // its whole part, 1.5 to "w1".
            std::string units = s.units == 0.5 ? "0.5" : std::to_string(static_cast<int>(s.units));
            text += "w" + units;
        }
    }
    return text;
}

// A new keyer for each call means no MFSK case has been sent yet, so an MFSK stream from here
// begins with a case symbol. Tests about the case carried between characters need a keyer of their
// own.
std::string keyed(int code, const KeyingParameters& p) {
    CharacterKeyer keyer;
    return render(scheduleCharacter(keyer, code, p));
}

// Commands count as taking no time; a character's length is the sum of its waits.
double totalUnits(const std::vector<KeyingStep>& steps) {
    double units = 0;
    for (const KeyingStep& s : steps)
        if (s.kind == KeyingStep::Kind::wait) units += s.units;
    return units;
}

TEST(KeyingModeFromValue, OnlyTheSevenWholeValuesSelectAMode) {
    EXPECT_EQ(keyingModeFromValue(0), KeyingMode::ask);
    EXPECT_EQ(keyingModeFromValue(1), KeyingMode::fsk);
    EXPECT_EQ(keyingModeFromValue(2), KeyingMode::dfsk);
    EXPECT_EQ(keyingModeFromValue(3), KeyingMode::hell);
    EXPECT_EQ(keyingModeFromValue(4), KeyingMode::mfsk);
    EXPECT_EQ(keyingModeFromValue(10), KeyingMode::wspr);
    // From here on the values probe the fallback: gaps between the modes, negatives and fractions
    // all give ask. A fraction is not cut to the mode below it, so 11.5 is not fst4w.
    EXPECT_EQ(keyingModeFromValue(5), KeyingMode::ask);
    EXPECT_EQ(keyingModeFromValue(9), KeyingMode::ask);
    EXPECT_EQ(keyingModeFromValue(11), KeyingMode::fst4w);
    EXPECT_EQ(keyingModeFromValue(12), KeyingMode::ask);
    EXPECT_EQ(keyingModeFromValue(11.5), KeyingMode::ask);
    EXPECT_EQ(keyingModeFromValue(10.5), KeyingMode::ask);
    EXPECT_EQ(keyingModeFromValue(-1), KeyingMode::ask);
    EXPECT_EQ(keyingModeFromValue(1.5), KeyingMode::ask);
}

// One character in one mode, with the stream expected in the notation of render.
struct ModeCase {
    KeyingMode mode;
    int code;
    const char* stream;
};

// Found by GoogleTest when it prints a parameter. The mode's value indexes the names, so cases
// must keep to modes 0 to 4.
void PrintTo(const ModeCase& c, std::ostream* os) {
    static const char* const names[] = {"ask", "fsk", "dfsk", "hell", "mfsk"};
    *os << names[static_cast<int>(c.mode)] << "_" << c.code;
}

class KeyedStream : public ::testing::TestWithParam<ModeCase> {};

TEST_P(KeyedStream, MatchesTheModesSchedule) {
    const ModeCase& c = GetParam();
    EXPECT_EQ(keyed(c.code, params(c.mode)), c.stream);
}

// A is dot, dash. ASK tells them apart by length, one unit against three, DFSK by tone with one
// unit each. In Hell a row's offset is its number times the shift of 5, so rows 3 to 6 of the
// first column are 15, 20, 25 and 30, sent as 0F, 14, 19 and 1E. The MFSK slots use 0, 1, 3, 4 and
// 5 times the shift.
INSTANTIATE_TEST_SUITE_P(
    LetterA, KeyedStream,
    ::testing::Values(
        ModeCase{KeyingMode::ask, 'A', "T w1 X w1 T w3 X w1 X w3"},
        ModeCase{KeyingMode::fsk, 'A', "T A05 w1 A00 w1 A05 w3 A00 w1 w3"},
        ModeCase{KeyingMode::dfsk, 'A', "TA00 w1 X TA05 w1 X w3"},
        ModeCase{KeyingMode::hell, 'A',
                 "TA0F w1 TA14 w1 TA19 w1 TA1E w1 X w0.5 "
                 "X w0.5 X w0.5 TA19 w1 X w0.5 TA23 w1 "
                 "X w0.5 X w0.5 TA19 w1 X w0.5 TA23 w1 "
                 "X w0.5 X w0.5 TA19 w1 X w0.5 TA23 w1 "
                 "TA0F w1 TA14 w1 TA19 w1 TA1E w1 X w0.5 "
                 "X w1 w1 w1 w1 w1"},
        // First MFSK character: the letters shift, then the symbol 3.
        ModeCase{KeyingMode::mfsk, 'A',
                 "TA00 w1 TA05 w1 TA0F w1 TA14 w1 TA19 w1 X "
                 "TA00 w1 TA05 w1 X w1 X w1 X w1 X"}));

// A space is three units without elements: silent in ASK and DFSK, but with the carrier up in FSK.
// In MFSK it is a symbol like others, code 4, so only its third slot has a tone, and a new keyer
// puts the letters shift before it.
INSTANTIATE_TEST_SUITE_P(
    Space, KeyedStream,
    ::testing::Values(
        ModeCase{KeyingMode::ask, ' ', "X w3"},
        ModeCase{KeyingMode::fsk, ' ', "T w3"},
        // The thread's "T" before the character must not stand as a mark through the word gap.
        ModeCase{KeyingMode::dfsk, ' ', "X w3"},
        // Columns 1, 4 and 5 are skipped; 2 and 3 keep their half-unit gaps.
        ModeCase{KeyingMode::hell, ' ',
                 "X w0.5 X w0.5 X w0.5 X w0.5 X w0.5 X w0.5 X w0.5 X w0.5 X w1 w1 w1 w1 w1"},
        ModeCase{KeyingMode::mfsk, ' ',
                 "TA00 w1 TA05 w1 TA0F w1 TA14 w1 TA19 w1 X X w1 X w1 TA0F w1 X w1 X w1 X"}));

// A printable character without Morse elements still takes its three units, keyed just as a space
// is, and is not dropped.
INSTANTIATE_TEST_SUITE_P(
    NoMorseEquivalent, KeyedStream,
    ::testing::Values(ModeCase{KeyingMode::ask, '#', "X w3"},
                      ModeCase{KeyingMode::fsk, '#', "T w3"},
                      ModeCase{KeyingMode::dfsk, '#', "X w3"}));

// DFSK elements are equally long, so two alike in a row would run together as one long tone
// without the silent unit between them. Unlike ones need none, since the tone changes. S therefore
// takes 3 + 2 + 3 = 8 units.
INSTANTIATE_TEST_SUITE_P(
    MorseElements, KeyedStream,
    ::testing::Values(
        // S (dot dot dot) and O (dash dash dash): like elements get a gap.
        ModeCase{KeyingMode::dfsk, 'S', "TA00 w1 X w1 TA00 w1 X w1 TA00 w1 X w3"},
        ModeCase{KeyingMode::dfsk, 'O', "TA05 w1 X w1 TA05 w1 X w1 TA05 w1 X w3"},
        ModeCase{KeyingMode::fsk, 'E', "T A05 w1 A00 w1 w3"}));

TEST(KeyingSchedule, UnknownModeValueAndACharacterInWsprKeyAsAsk) {
    KeyingParameters p = params(KeyingMode::ask);
    // 7 is no mode at all, while 10 is a real one, WSPR, that has no schedule for single
    // characters; both must end up at the ASK stream.
    for (double mode : {7.0, 10.0}) {
        p.keyingMode = mode;
        EXPECT_EQ(keyed('A', p), "T w1 X w1 T w3 X w1 X w3") << mode;
    }
}

TEST(KeyingSchedule, LowerCaseFoldsExceptInHell) {
    for (KeyingMode mode : {KeyingMode::ask, KeyingMode::fsk, KeyingMode::dfsk, KeyingMode::mfsk})
        EXPECT_EQ(keyed('a', params(mode)), keyed('A', params(mode))) << static_cast<int>(mode);
    // The Hell font has its own small letters, so folding there would lose them.
    EXPECT_NE(keyed('a', params(KeyingMode::hell)), keyed('A', params(KeyingMode::hell)));
    // Codes 96..127 read the entries 32 below.
    EXPECT_EQ(keyed('`', params(KeyingMode::ask)), keyed('@', params(KeyingMode::ask)));
}

TEST(KeyingSchedule, CodesOutsideTheTablesKeyNothing) {
    for (KeyingMode mode : {KeyingMode::ask, KeyingMode::fsk, KeyingMode::dfsk, KeyingMode::hell,
                            KeyingMode::mfsk}) {
        // 31 and 128 lie just outside the table's range of 32 to 127; -1 and 300 don't even fit a
        // byte. The keyer must stay inactive after start, and next must answer done, so that a
        // loop waiting for the end of the character stops at once.
        for (int code : {0, 13, 31, 128, 0xE9, 255, -1, 300}) {
            CharacterKeyer keyer;
            keyer.start(code, params(mode));
            EXPECT_FALSE(keyer.active()) << code;
            EXPECT_EQ(keyer.next(params(mode)).kind, KeyingStep::Kind::done);
        }
    }
}

TEST(KeyingSchedule, CharacterWithoutInputLeavesTheMfskCaseAlone) {
    CharacterKeyer keyer;
    scheduleCharacter(keyer, '5', params(KeyingMode::mfsk));
    // 200 has no table entry. Were the case changed by it, the next digit would get a figures
    // shift it doesn't need.
    scheduleCharacter(keyer, 200, params(KeyingMode::mfsk));
    EXPECT_EQ(keyer.lettersFigures(), LettersFigures::figures);
}

TEST(KeyingSchedule, MfskCaseSymbols) {
    const KeyingParameters p = params(KeyingMode::mfsk);
    // Code 31 has all five bits set, so each slot sounds its own tone.
    const std::string lettersShift = "TA00 w1 TA05 w1 TA0F w1 TA14 w1 TA19 w1 X";
    const std::string figuresShift = "TA00 w1 TA05 w1 X w1 TA14 w1 TA19 w1 X";  // 27 = 11011
    CharacterKeyer keyer;
    EXPECT_EQ(keyer.lettersFigures(), LettersFigures::none);

    std::string first = render(scheduleCharacter(keyer, 'E', p));
    // rfind with position 0 can match only at the start, so this asks whether the stream begins
    // with the shift.
    EXPECT_EQ(first.rfind(lettersShift, 0), 0u) << first;
    EXPECT_EQ(keyer.lettersFigures(), LettersFigures::letters);

    // Another letter: no case symbol, just the five slots of the symbol.
    EXPECT_EQ(totalUnits(scheduleCharacter(keyer, 'T', p)), 5);

    std::string digit = render(scheduleCharacter(keyer, '1', p));
    EXPECT_EQ(digit.rfind(figuresShift, 0), 0u) << digit;
    EXPECT_EQ(keyer.lettersFigures(), LettersFigures::figures);
    EXPECT_EQ(totalUnits(scheduleCharacter(keyer, '2', p)), 5);

    // A space after digits belongs to the letters case.
    std::string space = render(scheduleCharacter(keyer, ' ', p));
    // The last case sent was figures, so the space must bring a letters shift first and the keyer
    // must remember it; a digit after this space needs a figures shift again.
    EXPECT_EQ(space.rfind(lettersShift, 0), 0u) << space;
    EXPECT_EQ(keyer.lettersFigures(), LettersFigures::letters);

    // A first character that is a digit gets the figures shift alone.
    keyer.resetLettersFigures();
    std::string afterReset = render(scheduleCharacter(keyer, '1', p));
    EXPECT_EQ(afterReset.rfind(figuresShift, 0), 0u);
    EXPECT_EQ(totalUnits(scheduleCharacter(keyer, 'A', p)), 10);  // letters shift + symbol

    // The case survives a character keyed in another mode.
    scheduleCharacter(keyer, '1', params(KeyingMode::ask));
    EXPECT_EQ(keyer.lettersFigures(), LettersFigures::letters);
}

TEST(KeyingSchedule, HellOffsetsKeepTheLowEightBits) {
    // '1' has column 3 = 31 (rows 3 to 7 set); with 40 steps, row 7 is at 280.
    std::string stream = keyed('1', params(KeyingMode::hell, 40, "28"));
    // Rows 3 to 6 are 120, 160, 200 and 240, or 78, A0, C8 and F0. Row 7 is 280, hex 118, and goes
    // out as 18, since the command has two hex digits for the offset.
    EXPECT_NE(stream.find("TA78 w1 TAA0 w1 TAC8 w1 TAF0 w1 TA18 w1"), std::string::npos) << stream;
}

TEST(KeyingSchedule, HellRowSevenGapOnlyAfterASetRowSix) {
    // '.' = columns 0, 3, 3, 0, 0: rows 3 and 4 set, rows 5 and 6 clear, so row 7 is silent.
    EXPECT_EQ(keyed('.', params(KeyingMode::hell)),
              "TA0F w1 TA14 w1 X w0.5 X w0.5 TA0F w1 TA14 w1 X w0.5 X w0.5 X w1 w1 w1 w1 w1");
}

// Durations over every table entry, against the per-mode formulas.
TEST(KeyingSchedule, CharacterDurationsFollowTheElementCounts) {
    for (int code = 32; code <= 127; ++code) {
        auto elements = exciter::morseElements(exciter::morseCode(code));
        double dots = 0, dashes = 0, likePairs = 0;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            (elements[i] == exciter::MorseElement::dash ? dashes : dots) += 1;
            // Only DFSK pays for like neighbours, so the pairs enter its formula alone.
            if (i + 1 < elements.size() && elements[i] == elements[i + 1]) likePairs += 1;
        }
        CharacterKeyer keyer;
        // A dot is one unit and its gap, a dash three and its gap, and three more close the
        // character. For A that is 2 + 4 + 3 = 9.
        EXPECT_EQ(totalUnits(scheduleCharacter(keyer, code, params(KeyingMode::ask))), 2 * dots + 4 * dashes + 3);
        EXPECT_EQ(totalUnits(scheduleCharacter(keyer, code, params(KeyingMode::fsk))), 2 * dots + 4 * dashes + 3);
        EXPECT_EQ(totalUnits(scheduleCharacter(keyer, code, params(KeyingMode::dfsk))),
                  static_cast<double>(elements.size()) + likePairs + 3);

        // Starts from the five closing units, then adds the columns. For A: 4.5 for the first and
        // the last, 3.5 for each of the three between, 24.5 in all.
        double hell = 5;
        auto glyph = exciter::hellGlyph(code);
        for (int k = 0; k < 5; ++k) {
            // k counts from 0: the second and third columns take their time even when blank, the
            // other three are left out.
            if (glyph[k] == 0 && k != 1 && k != 2) continue;
            for (int mask : {64, 32, 1, 2, 4, 8, 16}) hell += (glyph[k] & mask) ? 1 : 0;
            // Clear rows 3 to 6 cost half a unit each. Rows 1 and 2, masks 64 and 32, cost nothing
            // when clear and so are missing from this list.
            for (int mask : {1, 2, 4, 8}) hell += (glyph[k] & mask) ? 0 : 0.5;
            // Row 7 is mask 16 and row 6 mask 8: a clear row 7 takes time only above a set row 6.
            if (!(glyph[k] & 16) && (glyph[k] & 8)) hell += 0.5;
        }
        EXPECT_EQ(totalUnits(scheduleCharacter(keyer, code, params(KeyingMode::hell))), hell) << code;

        // The keyer is shared by the whole character, and ASK, FSK, DFSK and Hell leave its case
        // at none, so the length is that of one symbol or of a case symbol and one more.
        double mfsk = totalUnits(scheduleCharacter(keyer, code, params(KeyingMode::mfsk)));
        EXPECT_TRUE(mfsk == 5 || mfsk == 10) << code;
    }
}

TEST(KeyingSchedule, FskLeavesTheCarrierOn) {
    for (int code : {'A', 'T', '0', '?'}) {
        CharacterKeyer keyer;
        auto steps = scheduleCharacter(keyer, code, params(KeyingMode::fsk));
        std::string lastCommand;
        for (const auto& s : steps)
            if (s.kind == KeyingStep::Kind::command) lastCommand = s.command;
        // The stream ends by going back to the base tone, not by switching off, so the closing
        // wait passes with the carrier up.
        EXPECT_EQ(lastCommand, "A00") << static_cast<char>(code);
        EXPECT_EQ(render(steps).find('X'), std::string::npos);
    }
}

TEST(KeyingSchedule, PresetChangeTakesEffectPiecemeal) {
    CharacterKeyer keyer;
    KeyingParameters p = params(KeyingMode::fsk);
    keyer.start('A', p);
    EXPECT_EQ(keyer.next(p).command, "T");
    EXPECT_EQ(keyer.next(p).command, "A05");
    // A new preset: another mode and shift. The shift applies at its next use,
    // the mode only from the next character.
    p = params(KeyingMode::ask, 9, "09");
    // The wait was already due for the dot begun under the old preset.
    EXPECT_EQ(keyer.next(p).kind, KeyingStep::Kind::wait);
    EXPECT_EQ(keyer.next(p).command, "A00");
    EXPECT_EQ(keyer.next(p).units, 1);
    // Still an FSK command although the preset now says ASK, but with the new shift: the dash
    // would have been A05.
    EXPECT_EQ(keyer.next(p).command, "A09");
    while (keyer.active()) keyer.next(p);
    EXPECT_EQ(keyer.next(p).kind, KeyingStep::Kind::done);
    // The same keyer, started afresh, now takes up the ASK mode.
    EXPECT_EQ(render(scheduleCharacter(keyer, 'E', p)), "T w1 X w1 X w3");

    // Hell adds the shift row by row, so a change mid-column moves only the rows after it.
    KeyingParameters h = params(KeyingMode::hell, 5, "05");
    keyer.start('A', h);
    EXPECT_EQ(keyer.next(h).command, "TA0F");  // row 3
    h.shiftSteps = 10;
    EXPECT_EQ(keyer.next(h).units, 1);
    // The offset is a running sum, so the new shift is added to the 15 already reached: 25, hex
    // 19. Row number times shift would give 40, TA28.
    EXPECT_EQ(keyer.next(h).command, "TA19");  // row 4: 15 + 10
}

}  // namespace
}  // namespace keying
