// SPDX-License-Identifier: GPL-3.0-or-later
// The two help pages that H shows, written line by line at the cursor, and
// the handler that reports every failure once the main screen is up.
#include "valdrim/controller.h"

#include <array>

namespace valdrim {
namespace {

// Holds the text of two help pages and writes them, along with the communications-error message,
// through a Console. Controller::showHelp sets the cursor before page 1 and waits for a key after
// each page, while drawMainScreen installs onExciterError as the console's error handler. Neither
// function keeps state. The lines of this page have at most 62 characters, so from column 1 they
// end left of the menu frame in column 64.
constexpr std::array<std::string_view, 17> helpPage1 = {
    "DDS LF EXCITER CONTROL PROGRAM HELP",
    "",
    "This program offers three main functions:",
    "",
    "1. Real time control of the transmitter, turning it on, off,",
    "   and sending an ID message. This allows you to tune and test",
    "   the Exciter.",
    "",
    "2. To `compile' a text file message into a beacon message",
    "   which it then `downloads' into the Exciter message memory.",
    "   This message can include text as well as frequency, mode,",
    "   speed, and FSK shift commands.",
    "",
    "3. It allows the current parameters (frequency, mode, speed,",
    "   and shift) to be permanently stored for instant start-up",
    "   when power is applied, even without the computer.",
    "",
};

// The array size is written out: a surplus line fails to compile, but a missing one leaves an
// empty entry that shows as a blank row.
constexpr std::array<std::string_view, 21> helpPage2 = {
    "Use the menu commands which appear to the right to control the program.",
    "The upper group are general commands. The lower group use the`F' or",
    "`Function' keys on the keyboard, and offer direct control of the LF",
    "Exciter, changing mode, or setting the frequency, keying speed, or FSK",
    "shift. Remember that these changes will be lost when power is removed,",
    "unless the SAVE command (in the upper group) has been used.",
    "",
    "The Script command (F9) reads a text file and converts the contents",
    "into Morse characters and commands. It then sends this data to be",
    "saved in the Exciter beacon memory. Any suitable text file will do,",
    "provided it contains less than 120 compiled characters and the commands",
    "are used correctly. There is no error checking, so take care!",
    "",
    "The script commands correspond directly to the F, A, M and K commands",
    "in the Exciter, and are sent as `$Fhhmmll', `$Axx', `$Mn', and `$Knnnn'",
    "respectively. As the file is compiled, the commands appear on the screen,",
    "so you can check that you have sent what you intend. The Exciter is good",
    "for about 100,000 SAVE cycles! There is no capability for compiling bit-maps.",
    "",
    "For more information, read VALDRIM.TXT and see the example SCRIPT.TXT.",
    "",
};
// Ties the line to its index as well as its length, so adding or removing a line above it stops
// the build until the index is adjusted.
static_assert(helpPage2[14].size() == 71, "the line of script commands");
// Measures this one entry only; if another line becomes the longest, the index and length must
// move to it.
static_assert(helpPage2[17].size() == 77, "the longest line fits 80 columns");

}  // namespace

void writeHelpPage(Console& console, int page) {
    // A generic lambda, because arrays of 17 and 21 lines are different types.
    const auto write = [&](const auto& lines) {
        for (std::string_view line : lines) console.writeLine(line);
    };
    // Every page number other than 1 shows the second page.
    if (page == 1) write(helpPage1);
    else write(helpPage2);
}

void onExciterError(Console& console) {
    console.locate(messageRow, messageColumn);
    // The padding wipes an earlier message up to column 63, just short of the frame. The visible
    // 29 characters end in column 33, within the part that clearMessages blanks.
    console.write(exciterErrorMessage);
}

}  // namespace valdrim
