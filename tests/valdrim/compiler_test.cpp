// SPDX-License-Identifier: GPL-3.0-or-later
// F9: the beacon script compiler with its coloured echo, the length limit,
// the download one character per write with its pause, and its failures.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/valdrim/session.h"

namespace valdrim_test {
namespace {

// The name is typed into a field of 51 characters, so the folder must be short.
std::string scratchFolder() {
    const std::string dir = ::testing::TempDir();
    return dir.size() <= 30 ? dir : "/tmp/";
}

// Named by the process and a count too: the tests run side by side, two of
// them with the same name.
std::string scriptFile(const std::string& name, std::string_view bytes) {
    static int made = 0;
    const std::string path =
        scratchFolder() + "valdrim_" + std::to_string(::getpid()) + "_" + std::to_string(++made) + "_" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// F9 at 1 s, the name at 2 s, ESC long after the download.
void compileAt(Session& s, const std::string& path, Clock::duration esc = 60s) {
    s.device.keyAt(1s, Key::function(9));
    s.device.typeAt(2s, path + "\r");
    s.device.typeAt(esc, "\x1b");
}

TEST(Compiler, TheWorkedExampleWithItsColouredEcho) {
    Session s;
    const std::string path = scriptFile("worked", "$M1AB~");
    compileAt(s, path);
    s.device.actionAt(8s, [&] {
        EXPECT_EQ(s.text(4, 10, 18), "Source File Name: ");
        EXPECT_EQ(s.text(4, 30, static_cast<int>(path.size())), path);   // the name covers the dots
        EXPECT_EQ(s.text(4, 28, 2), "? ");
        EXPECT_EQ(s.rowTrimmed(6), "Reading file...");
        EXPECT_EQ(s.rowTrimmed(8), "MODE1AB~FF");
        EXPECT_TRUE(s.screen().colourIs(8, 1, 5, 14));
        EXPECT_TRUE(s.screen().colourIs(8, 6, 5, 15));
        EXPECT_EQ(s.rowTrimmed(10), "Sending file...");
        EXPECT_EQ(s.rowTrimmed(12), "BF10611FF~");
        EXPECT_EQ(s.row(14), "Press ESC to continue... " + spaces(55));
    });
    s.run();
    EXPECT_EQ(s.onLine(), "BF10611FF~");
    EXPECT_EQ(s.text(1, 1, 10), "LF Exciter");   // ESC went back to the main screen
    EXPECT_FALSE(s.ended);
}

TEST(Compiler, CommandsEchoInTheirColours) {
    Session s;
    compileAt(s, scriptFile("colours", "$m3$f0C3500$a04$k0040 e"));
    s.device.actionAt(8s, [&] {
        EXPECT_EQ(s.rowTrimmed(8), "MODE3FREQ0C3500SHIFT04KEY0040 e");
        EXPECT_TRUE(s.screen().colourIs(8, 1, 5, 14));
        EXPECT_TRUE(s.screen().colourIs(8, 6, 10, 13));
        EXPECT_TRUE(s.screen().colourIs(8, 16, 7, 12));
        EXPECT_TRUE(s.screen().colourIs(8, 23, 7, 11));
        EXPECT_TRUE(s.screen().colourIs(8, 30, 2, 15));
    });
    s.run();
    EXPECT_EQ(s.onLine(), "BF3FC0C3500FD04FE00400102");
}

TEST(Compiler, EdgeCasesOfTheScript) {
    const std::pair<std::string, std::string> cases[] = {
        {"E~", "B02FF~"},
        {"", "B"},
        {"\r\n\r\n", "B"},
        {"A\r\nB", "B0611"},
        {"ab", "B0611"},
        {"$XE", "B02"},                    // unknown letter: both characters go
        {" #", "B0100"},
        {"E~T", "B02FF~03"},               // text after the end mark follows it
        {"E\x1aT", "B02"},                 // Ctrl-Z ends the file
        {"E\xe9T", "B0203"},               // above 127: no Morse, skipped
        {"$F12\r\n34", "BFC12\r\n34"},     // argument characters are taken as they stand
        {"\x7f", "B6C"},
    };
    for (const auto& [script, message] : cases) {
        Session s;
        compileAt(s, scriptFile("edge", script));
        s.run();
        EXPECT_EQ(s.onLine(), message) << script;
    }
}

TEST(Compiler, EchoShowsTheTextAsWritten) {
    Session s;
    compileAt(s, scriptFile("echo", "ab\r\n$X#E~tail"));
    s.device.actionAt(8s, [&] {
        EXPECT_EQ(s.rowTrimmed(8), "ab#E~FF");
        EXPECT_EQ(s.rowTrimmed(9), "tail");
    });
    s.run();
}

TEST(Compiler, ANameWithAccentsOpensTheFileOfThatName) {
    Session s;
    const std::string stored = "f\u00FCr\u03C0\u2591.txt";             // u-umlaut, pi, a shade block
    const std::string path = scriptFile(stored, "E~");
    compileAt(s, path.substr(0, path.size() - stored.size()) + "f\x81r\xE3\xB0.txt");   // as typed
    s.run();
    EXPECT_EQ(s.onLine(), "B02FF~");
}

TEST(Compiler, ExactlyOneHundredAndTwentyCharactersAreSent) {
    Session s;
    compileAt(s, scriptFile("120", std::string(58, 'E') + "~"));
    s.run();
    const std::string sent = s.onLine();
    EXPECT_EQ(sent.size(), 120u);
    EXPECT_EQ(sent.substr(sent.size() - 7), "0202FF~");
}

TEST(Compiler, OneMoreIsRefusedAndNothingSent) {
    for (auto [count, excess] : {std::pair{60, 1}, std::pair{63, 7}}) {
        Session s;
        compileAt(s, scriptFile("121", std::string(static_cast<std::size_t>(count), 'E')));
        s.device.actionAt(8s, [&, excess = excess] {
            // The echo stops with the character that took the message past
            // 120, the 60th; it has no end mark, so the messages follow on the next row.
            EXPECT_EQ(s.row(8), std::string(60, 'E') + spaces(20));
            EXPECT_EQ(s.rowTrimmed(9), "Sorry, file is " + std::to_string(excess) + " too long!");
            EXPECT_EQ(s.rowTrimmed(10), "Max 120 characters allowed.");
            EXPECT_EQ(s.rowTrimmed(13), "Press ESC to continue...");
        });
        s.run();
        EXPECT_EQ(s.onLine(), "");
    }
}

// A script of the largest size read compiles far past the limit: the echo
// stops at it, the rest is only counted (the excess is exact), and that costs
// a step per block of the file, not one per character, so keys stay live.
TEST(Compiler, TheLargestScriptIsCountedToItsEndInAFewSteps) {
    const struct {
        const char* name;
        std::string script;
        std::size_t excess;
    } cases[] = {
        {"plain text", std::string(valdrim::Console::maxScriptBytes, 'E'), 2 * valdrim::Console::maxScriptBytes + 1 - 120},
        {"commands and end marks", [] {
             std::string s;
             while (s.size() + 10 <= valdrim::Console::maxScriptBytes) s += "$F0C3500~\r\n";   // 8 + 3 a line
             return s;
         }(), (valdrim::Console::maxScriptBytes / 11) * 11 + 1 - 120},
    };
    for (const auto& c : cases) {
        Session s;
        compileAt(s, scriptFile("large", c.script), 5s);
        std::size_t looksBefore = 0;
        s.device.actionAt(2s - 1ms, [&] { looksBefore = s.device.keyLooks(); });
        s.device.actionAt(4s, [&] {
            int sorry = 1;
            while (sorry < valdrim::screenRows && s.row(sorry).rfind("Sorry", 0) != 0) ++sorry;
            EXPECT_EQ(s.rowTrimmed(sorry), "Sorry, file is " + std::to_string(c.excess) + " too long!") << c.name;
            EXPECT_EQ(s.rowTrimmed(sorry + 1), "Max 120 characters allowed.") << c.name;
            EXPECT_LT(s.device.keyLooks() - looksBefore, 1000u) << c.name;
        });
        s.run();
        EXPECT_EQ(s.onLine(), "") << c.name;
        EXPECT_EQ(s.text(1, 1, 10), "LF Exciter") << c.name;   // ESC was served
    }
}

// Past the bound nothing is compiled: it says so, and a sparse file of 4 GiB
// is refused before a byte of it is read.
TEST(CompilerFailures, AScriptLargerThanTheBoundIsRefusedUnread) {
    const std::string over = scriptFile("over", std::string(valdrim::Console::maxScriptBytes + 1, 'E'));
    const std::string sparse = scratchFolder() + "valdrim_sparse";
    std::ofstream(sparse, std::ios::binary).close();
    std::filesystem::resize_file(sparse, std::uintmax_t{4} << 30);
    for (const std::string& path : {over, sparse}) {
        Session s;
        compileAt(s, path, 5s);
        s.device.actionAt(4s, [&] {
            EXPECT_EQ(s.rowTrimmed(6), "Sorry, file is larger than 1 MiB!") << path;
            EXPECT_EQ(s.rowTrimmed(7), "Nothing sent.") << path;
            EXPECT_EQ(s.rowTrimmed(10), "Press ESC to continue...") << path;
            EXPECT_EQ(s.text(23, 5, 29), spaces(29)) << path;   // not a communications error
        });
        s.run();
        EXPECT_EQ(s.onLine(), "") << path;
        EXPECT_EQ(s.text(1, 1, 10), "LF Exciter") << path;
    }
    std::filesystem::remove(over);
    std::filesystem::remove(sparse);
}

TEST(Download, OneCharacterPerWriteEachFollowedByItsPause) {
    Session s;
    compileAt(s, scriptFile("pace", "$M1AB~"));
    s.device.actionAt(2s + 499ms, [&] { EXPECT_EQ(s.row(14), spaces(80)); });
    s.device.actionAt(2s + 501ms, [&] { EXPECT_EQ(s.rowTrimmed(14), "Press ESC to continue..."); });
    s.run();
    const auto& w = s.device.writes();
    ASSERT_EQ(w.size(), 10u);
    for (std::size_t i = 0; i < w.size(); ++i) {
        EXPECT_EQ(w[i].bytes.size(), 1u);
        EXPECT_EQ(w[i].at, 2s + i * 50ms) << i;   // the pause also follows the last one
    }
}

TEST(Download, FunctionKeysGoOutBetweenCharactersAndTheEchoStaysInPlace) {
    Session s;
    compileAt(s, scriptFile("between", "$M1AB~"));
    s.device.keyAt(2s + 125ms, Key::function(11));
    s.device.actionAt(8s, [&] {
        EXPECT_EQ(s.rowTrimmed(12), "BF10611FF~");
        EXPECT_EQ(s.text(23, 5, 15), "TRANSMITTER ON!");
    });
    s.run();
    EXPECT_EQ(s.onLine(), "BF1T0611FF~");
}

TEST(Download, TheTimerDuringADownloadLeavesTheEchoInPlace) {
    Session s;
    s.device.keyAt(9s, Key::function(9));
    s.device.typeAt(9800ms, scriptFile("tick", "$M1AB~") + "\r");   // sending across the tick at 10 s
    s.device.typeAt(20s, "\x1b");
    s.device.actionAt(19s, [&] { EXPECT_EQ(s.rowTrimmed(12), "BF10611FF~"); });
    s.run();
    EXPECT_EQ(s.onLine(), "BF10611FF~");
}

TEST(Download, OtherKeysDoNothingWhileWaitingForEscAndF9WorksAgain) {
    Session s;
    const std::string path = scriptFile("again", "E~");
    compileAt(s, path, 5s);
    s.device.typeAt(4s, "s");                 // dropped
    s.device.keyAt(6s, Key::function(9));
    s.device.typeAt(7s, path + "\r");
    s.device.typeAt(9s, "\x1b");
    s.run();
    EXPECT_EQ(s.onLine(), "B02FF~B02FF~");
    EXPECT_EQ(s.text(1, 1, 10), "LF Exciter");
}

// F9 ends with the main screen and the command loop, whatever it
// interrupted: nothing of that is drawn or keyed afterwards.
TEST(Download, F9FromAHelpPageEndsInTheCommandLoop) {
    Session s;
    const std::string path = scriptFile("from_help", "E~");
    s.device.typeAt(500ms, "h");
    compileAt(s, path, 6s);                   // F9 at the first page's prompt
    s.device.typeAt(7s, "r");                 // the command loop's, not a help page's
    s.run();
    EXPECT_EQ(s.onLine(), "B02FF~R");
    EXPECT_EQ(s.text(1, 1, 10), "LF Exciter");
    EXPECT_EQ(s.text(3, 64, 17), "\xDA" + std::string(15, '\xC4') + "\xBF");
    for (int row = 4; row <= 24; ++row) EXPECT_EQ(s.text(row, 1, 63), spaces(63)) << row;
}

TEST(Download, F9DuringAnIdMessageDropsItsRestWithTheCarrierOff) {
    Session s;
    const std::string path = scriptFile("during_id", "E~");
    s.device.typeAt(500ms, "i");
    s.device.typeAt(900ms, "tt\r");         // a dash from 0.9 s to 1.2 s, then another
    compileAt(s, path, 6s);                   // F9 at 1 s, inside the first dash
    s.device.endAt(20s);
    s.run();
    std::vector<std::pair<Clock::duration, std::string>> got;
    for (const auto& w : s.device.writes()) got.emplace_back(w.at, w.bytes);
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got.front(), std::make_pair(Clock::duration(900ms), std::string("T")));
    EXPECT_EQ(got.back(), std::make_pair(Clock::duration(6s), std::string("X")));   // as F9 ends
    EXPECT_EQ(s.onLine(), "TB02FF~X");
    EXPECT_EQ(s.text(23, 5, 16), spaces(16));   // no "ID message sent!"
    EXPECT_EQ(s.text(1, 1, 10), "LF Exciter");
}

TEST(Download, StopsAtTheFirstFailedWrite) {
    Session s;
    s.device.failWritesFrom(3);
    compileAt(s, scriptFile("fail", "$M1AB~"));
    s.device.actionAt(8s, [&] {
        EXPECT_EQ(s.text(23, 5, 59), "Exciter communications error!" + spaces(30));
        EXPECT_EQ(s.rowTrimmed(12), "BF10");      // the echo goes on in place
        EXPECT_EQ(s.rowTrimmed(13), "Sending stopped.");
        EXPECT_EQ(s.rowTrimmed(16), "Press ESC to continue...");
    });
    s.run();
    EXPECT_EQ(s.onLine(), "BF1");
    EXPECT_EQ(s.device.writes().size(), 4u);   // the failed one, then nothing
}

TEST(CompilerFailures, AFileThatCannotBeOpenedSendsNothing) {
    Session s;
    compileAt(s, scratchFolder() + "valdrim_no_such_script.txt", 5s);
    s.device.actionAt(4s, [&] {
        EXPECT_EQ(s.text(23, 5, 59), "Exciter communications error!" + spaces(30));
        EXPECT_EQ(s.rowTrimmed(6), "The file is not there.");
        EXPECT_EQ(s.rowTrimmed(7), "Nothing sent.");
        EXPECT_EQ(s.rowTrimmed(10), "Press ESC to continue...");
    });
    s.run();
    EXPECT_EQ(s.onLine(), "");
    EXPECT_EQ(s.text(1, 1, 10), "LF Exciter");
}

// A folder, a device or a pipe opens on Linux but is no script: refused like
// a missing file, with what it is, so the beacon memory is not overwritten
// with an empty message.
TEST(CompilerFailures, ANameThatIsNoPlainFileSendsNothing) {
    const std::string fifo = scratchFolder() + "valdrim_fifo";   // no writer: an open would wait for one
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct Case {
        std::string name, said;
    } cases[] = {
        {scratchFolder(), "The file is a directory, not a regular file."},
        {"/dev/zero", "The file is a device, not a regular file."},
        {fifo, "The file is a FIFO, not a regular file."},
    };
    for (const auto& [name, said] : cases) {
        Session s;
        compileAt(s, name, 5s);
        s.device.actionAt(4s, [&] {
            EXPECT_EQ(s.text(23, 5, 59), "Exciter communications error!" + spaces(30)) << name;
            EXPECT_EQ(s.rowTrimmed(6), said) << name;
            EXPECT_EQ(s.rowTrimmed(7), "Nothing sent.") << name;
        });
        s.run();
        EXPECT_EQ(s.onLine(), "") << name;
        EXPECT_EQ(s.text(1, 1, 10), "LF Exciter") << name;
    }
    std::filesystem::remove(fifo);
}

TEST(CompilerFailures, ACommandCutShortByTheEndOfTheFileSendsNothing) {
    for (const char* script : {"E$F12", "E$", "E$K0\x1a" "00"}) {
        Session s;
        compileAt(s, scriptFile("short", script), 5s);
        s.device.actionAt(4s, [&] {
            EXPECT_EQ(s.text(23, 5, 29), "Exciter communications error!") << script;
            EXPECT_EQ(s.rowTrimmed(8), "E") << script;
            EXPECT_EQ(s.rowTrimmed(9), "Nothing sent.") << script;
            EXPECT_EQ(s.rowTrimmed(12), "Press ESC to continue...") << script;
        });
        s.run();
        EXPECT_EQ(s.onLine(), "") << script;
    }
}

TEST(CompilerFailures, ARefusedNameAsksAgainAndKeepsTheHint) {
    Session s;
    const std::string path = scriptFile("again", "E~");
    s.device.keyAt(1s, Key::function(9));
    s.device.typeAt(2s, "one,two\r");
    s.device.actionAt(3s, [&] {
        EXPECT_EQ(s.text(5, 28, 15), "Redo from start");
        EXPECT_EQ(s.text(4, 10, 61), "Source File Name: ? " + spaces(7) + "......." + spaces(6) + "(Press ENTER to exit)");
    });
    s.device.typeAt(4s, path + "\r");
    s.device.typeAt(60s, "\x1b");
    s.run();
    EXPECT_EQ(s.onLine(), "B02FF~");
}

TEST(CompilerFailures, AnEmptyNameEndsTheProgram) {
    Session s;
    s.device.keyAt(1s, Key::function(9));
    s.device.typeAt(2s, "   \r");
    s.run();
    EXPECT_TRUE(s.ended);
    EXPECT_EQ(s.status, 0);
}

TEST(ExampleScript, TheShippedScriptCompilesUnder120Characters) {
    Session s;
    std::ifstream shipped(std::string(VALDRIM_DOCS_DIR) + "/SCRIPT.TXT", std::ios::binary);
    ASSERT_TRUE(shipped);
    const std::string script{std::istreambuf_iterator<char>(shipped), {}};
    compileAt(s, scriptFile("SCRIPT.TXT", script));
    s.run();
    const std::string sent = s.onLine();
    EXPECT_EQ(sent, "BF2FC0FB98CFD26FE00C018181801090201053F15061212F1FE000601053F15061212FF~");
    EXPECT_LT(sent.size(), 120u);
}

}  // namespace
}  // namespace valdrim_test
