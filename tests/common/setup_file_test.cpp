// SPDX-License-Identifier: GPL-3.0-or-later
// The setup file readers on the station example, its damaged variants, the
// same file saved with Unix line ends, and what else may stand at its name.
#include "common/setup_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <gtest/gtest.h>

#include "tests/support/comma_locale.h"
#include "tests/support/within.h"

namespace {

using namespace exciter;

// Feeds setup text to two readers, one that fills in whatever it finds and one that stops with an
// error text, and checks the fields that come out. Most of the tests start from these example
// lines, join them with a chosen line end and perhaps alter a line, to show what happens to the
// fields behind it. The values of the unaltered example are checked in one shared function, so
// tests of line ends, locale and disk reading only have to deliver the same content another way.
// Fields are known by position alone, which is why one too many or too few matters.
const char* exampleLines[] = {
    "1", "9600", "20000000", "136500", "0",
    "ASK Morse,0,0,0.1", "ASK QRSS 3,0,0,3", "FSK Morse,1,4,0.1", "FSK QRSS 10,1,4,10",
    "DFSK QRSS 3,2,4,3", "DFSK QRSS 10,2,4,10", "Hell slow,3,4,0.5", "Hell very slow,3,2,2",
    "MFSK 1 second,4,4,1", "MFSK 4 seconds,4,4,4",
    "TEST TEST TEST", "VVV VVV VVV", "\"HELLO, WORLD\"", "BEACON TEST",
};

// The end is added after the last line as well, and an empty string in the list comes out as a
// blank line.
std::string joinLines(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const auto& line : lines) text += line + end;
    return text;
}

// Builds a new vector at each call, so a test can insert or replace lines without touching what
// the others see.
std::vector<std::string> example() { return {std::begin(exampleLines), std::end(exampleLines)}; }

// The example's fifth line, the 0 before the presets, is not checked here; it shows up only in
// tests that push it into a neighbouring field.
void expectExample(const SetupFile& s) {
    EXPECT_EQ(s.portName, "1");
    EXPECT_EQ(s.baudRate, 9600);
    EXPECT_EQ(s.clockHz, 20000000);
    EXPECT_EQ(s.startFrequencyHz, 136500.0);
    const char* names[] = {"ASK Morse", "ASK QRSS 3", "FSK Morse", "FSK QRSS 10", "DFSK QRSS 3",
                           "DFSK QRSS 10", "Hell slow", "Hell very slow", "MFSK 1 second", "MFSK 4 seconds"};
    // Columns follow the preset line after its name: mode, shift, seconds per element. The
    // comparison is exact, so 0.1 read from text must give the same double as the literal here.
    const double values[][3] = {{0, 0, 0.1}, {0, 0, 3}, {1, 4, 0.1}, {1, 4, 10}, {2, 4, 3},
                                {2, 4, 10},  {3, 4, 0.5}, {3, 2, 2}, {4, 4, 1},  {4, 4, 4}};
    for (int k = 0; k < presetCount; ++k) {
        EXPECT_EQ(s.presets[k].name, names[k]);
        EXPECT_EQ(s.presets[k].mode, values[k][0]);
        EXPECT_EQ(s.presets[k].shift, values[k][1]);
        EXPECT_EQ(s.presets[k].elementSeconds, values[k][2]);
    }
    // The quotes of the third message are gone and its comma is kept: within quotes a comma does
    // not end the field.
    EXPECT_EQ(s.messages, (std::array<std::string, 4>{"TEST TEST TEST", "VVV VVV VVV", "HELLO, WORLD", "BEACON TEST"}));
}

TEST(SetupFile, ReadsTheStationExample) { expectExample(parseSetupFile(joinLines(example(), "\r\n"))); }

TEST(SetupFile, UnixLineEndsReadLikeTheirCrLfOriginal) {
    expectExample(parseSetupFile(joinLines(example(), "\n")));
    auto lines = example();
    // Index 5 is the first preset line. A blank line counts as a field of its own, so a reader
    // that took CR LF as two ends, or merged repeated LFs, would place the presets differently in
    // the two texts.
    lines.insert(lines.begin() + 5, "");
    auto crlf = parseSetupFile(joinLines(lines, "\r\n"));
    auto lf = parseSetupFile(joinLines(lines, "\n"));
    EXPECT_EQ(lf.presets[0].name, crlf.presets[0].name);
    EXPECT_EQ(lf.presets[1].name, crlf.presets[1].name);
    EXPECT_EQ(lf.messages, crlf.messages);
}

// As editors save it: Notepad's byte-order mark before the port, and CR alone
// (old Mac editors) as the line end.
TEST(SetupFile, AByteOrderMarkAndCrAloneReadLikeThePlainFile) {
    for (const std::string& text : {"\xEF\xBB\xBF" + joinLines(example(), "\r\n"), joinLines(example(), "\r"),
                                    "\xEF\xBB\xBF" + joinLines(example(), "\n")}) {
        expectExample(parseSetupFile(text));
        // The second reader gets the same text, since a byte-order mark left in place would become
        // part of its port name.
        const DosSetupResult dos = parseDosSetupFile(text);
        ASSERT_TRUE(dos.setup);
        EXPECT_EQ(dos.setup->portName, "1");
    }
}

TEST(SetupFile, BlankLineShiftsEverythingBehindIt) {
    auto lines = example();
    lines.insert(lines.begin() + 5, "");
    auto s = parseSetupFile(joinLines(lines, "\r\n"));
    EXPECT_EQ(s.presets[0].name, "");
    EXPECT_EQ(s.presets[0].mode, 0);  // "ASK Morse" read as a number
    // A number ends at a blank, so ASK Morse fills two number fields: ASK is the mode and Morse
    // the shift. The preset's first 0 then becomes the seconds, and its second 0 lands here as the
    // next name.
    EXPECT_EQ(s.presets[1].name, "0");
    EXPECT_EQ(s.startFrequencyHz, 136500.0);
}

TEST(SetupFile, UnquotedCommaSplitsAMessage) {
    auto lines = example();
    // Index 17 is the third message, after 5 single fields, 10 presets and 2 messages. Its second
    // half takes the fourth place and pushes BEACON TEST out of the messages.
    lines[17] = "HELLO, WORLD";
    auto s = parseSetupFile(joinLines(lines, "\r\n"));
    EXPECT_EQ(s.messages[2], "HELLO");
    EXPECT_EQ(s.messages[3], "WORLD");
}

TEST(SetupFile, UnitAfterANumberBecomesTheNextField) {
    auto lines = example();
    // The number stops at the blank, Hz fills the spare fifth field, and the 0 meant for that
    // field is read as a name.
    lines[3] = "136500 Hz";
    auto s = parseSetupFile(joinLines(lines, "\r\n"));
    EXPECT_EQ(s.startFrequencyHz, 136500.0);
    EXPECT_EQ(s.presets[0].name, "0");  // the spare field moved into the first name
}

TEST(SetupFile, FieldSyntax) {
    // Blanks and tabs before a field are dropped, but text runs on to the comma, so the port keeps
    // its trailing blank. A number ends at a blank as well as at a comma, and D marks an exponent
    // just as E does: -1.5D2 is -150. The 7 goes to the spare fifth field.
    auto s = parseSetupFile("  /dev/ttyUSB0 ,\t9600.5E0 20000000,-1.5D2,7\r\n");
    EXPECT_EQ(s.portName, "/dev/ttyUSB0 ");
    EXPECT_EQ(s.baudRate, 9600);  // 9600.5 to the even neighbour
    EXPECT_EQ(s.clockHz, 20000000);
    EXPECT_EQ(s.startFrequencyHz, -150.0);
    auto t = parseSetupFile("x\r\n12abc\r\n");
    EXPECT_EQ(t.baudRate, 12);
    EXPECT_EQ(parseDecimalPrefix("abc"), 0.0);
    EXPECT_EQ(parseDecimalPrefix("+.5e1x"), 5.0);
    // An exponent letter with no digits behind it is left out and the number before it stands.
    EXPECT_EQ(parseDecimalPrefix("1e"), 1.0);
    // Too large for a double is as large as one, not nothing.
    EXPECT_EQ(parseDecimalPrefix("1e999"), std::numeric_limits<double>::max());
    EXPECT_EQ(parseDecimalPrefix("-1D999"), -std::numeric_limits<double>::max());
    EXPECT_EQ(parseDecimalPrefix("1e-999"), 0.0);
    // The value is held at the largest 32-bit integer, since converting a double beyond the range
    // of an integer type is undefined in C++.
    EXPECT_EQ(parseSetupFile("x\r\n1e999\r\n").baudRate, std::numeric_limits<std::int32_t>::max());
}

// A decimal point is a decimal point whatever the locale: under one whose
// separator is a comma the fractions of the setup file and of Pelmar's
// frequency box still count.
TEST(SetupFile, NumbersReadAlikeUnderADecimalCommaLocale) {
    std::string why;
    const auto comma = testing_support::commaLocale(why);
    if (!comma) GTEST_SKIP() << why;
    const testing_support::WholeLocale inForce(*comma);
    ASSERT_TRUE(inForce.set()) << comma->name;
    // Proves that the comma is really in force; otherwise the checks below would pass under an
    // ordinary locale and show nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(parseDecimalPrefix("0.5"), 0.5);
    EXPECT_EQ(parseDecimalPrefix("136500.5 Hz"), 136500.5);
    EXPECT_EQ(parseDecimalPrefix("-1.25D2"), -125.0);
    EXPECT_EQ(parseDecimalPrefix("0,5"), 0.0);   // the comma ends the number, as it ends the field
    EXPECT_EQ(parseDecimalPrefix("1e999"), std::numeric_limits<double>::max());
    expectExample(parseSetupFile(joinLines(example(), "\r\n")));
}

TEST(SetupFile, WsprDutyCycleFromTheFieldAfterTheMessages) {
    // A result below 1 falls back to the default, and that is judged after rounding: 0.4 becomes 0
    // and so counts as not given. Words read as 0 and end the same way, while a value that is too
    // large is capped instead of dropped.
    struct Case {
        std::vector<std::string> extra;  // lines after the example's last
        int dutyCycle;
    } cases[] = {
        {{}, defaultWsprDutyCycle},            // the example as it always was
        {{"3"}, 3},
        {{"1"}, 1},                            // every slot
        {{""}, defaultWsprDutyCycle},
        {{"0"}, defaultWsprDutyCycle},
        {{"-4"}, defaultWsprDutyCycle},
        {{"every fifth"}, defaultWsprDutyCycle},
        {{"2.5"}, 2},                          // rounded as the presets' numbers are
        {{"0.4"}, defaultWsprDutyCycle},
        {{"1e9"}, maxWsprDutyCycle},
        {{"10", "junk"}, 10},                  // what follows is ignored
    };
    for (const Case& c : cases) {
        auto lines = example();
        lines.insert(lines.end(), c.extra.begin(), c.extra.end());
        SetupFile s = parseSetupFile(joinLines(lines, "\r\n"));
        EXPECT_EQ(s.wsprDutyCycle, c.dutyCycle) << (c.extra.empty() ? "(none)" : c.extra.front());
        // Extra lines at the end must leave the fields before them where they were.
        EXPECT_EQ(s.messages[3], "BEACON TEST");
    }
    // An unquoted comma in a message moves the last message into the duty cycle's place.
    auto lines = example();
    lines[17] = "HELLO, WORLD";
    // A number is needed to make the move visible: the usual BEACON TEST would read as 0 and give
    // the default, the same result as no field at all.
    lines[18] = "7";
    SetupFile shifted = parseSetupFile(joinLines(lines, "\r\n"));
    EXPECT_EQ(shifted.messages[3], "WORLD");
    EXPECT_EQ(shifted.wsprDutyCycle, 7);
    EXPECT_EQ(parseSetupFile("").wsprDutyCycle, defaultWsprDutyCycle);
}

TEST(SetupFile, MissingOrEmptyFileGivesEmptyValues) {
    // This reader reports no error: a file that is not there gives the same empty values as an
    // empty text, so a caller cannot tell the two apart from the result.
    for (const auto& s : {readSetupFile("/nonexistent/JUV.SET"), parseSetupFile("")}) {
        EXPECT_EQ(s.portName, "");
        EXPECT_EQ(s.clockHz, 0);
        EXPECT_EQ(s.startFrequencyHz, 0.0);
        for (const auto& p : s.presets) EXPECT_EQ(p.name, "");
        for (const auto& m : s.messages) EXPECT_EQ(m, "");
    }
}

TEST(DosSetupFile, ReadsTheFirstFiveFields) {
    auto r = parseDosSetupFile(joinLines(example(), "\r\n"));
    ASSERT_TRUE(r.setup);
    EXPECT_EQ(r.setup->portName, "1");
    EXPECT_EQ(r.setup->baudRate, "9600");
    // The baud rate stays text in this reader, while clock and frequency are floats. Both example
    // values fit a float exactly, so comparing for equality is sound.
    EXPECT_EQ(r.setup->clockHz, 20000000.0f);
    EXPECT_EQ(r.setup->startFrequencyHz, 136500.0f);
}

TEST(DosSetupFile, StopsWithTheErrorText) {
    EXPECT_EQ(readDosSetupFile("/nonexistent/JUV.SET").error, "File not found");
    EXPECT_EQ(parseDosSetupFile("").error, "Input past end of file");
    // Four complete fields are not enough: the line end after the fourth does not count as an
    // empty fifth. The next check shows that a fifth field may end with the text itself, without a
    // line end.
    EXPECT_EQ(parseDosSetupFile("1\r\n9600\r\n20000000\r\n136500\r\n").error, "Input past end of file");
    EXPECT_TRUE(parseDosSetupFile("1\r\n9600\r\n20000000\r\n136500\r\n0").setup);
    EXPECT_TRUE(parseDosSetupFile("1,9600,20000000,136500,0\n").setup);
}

TEST(SetupFile, ReadsFromDisk) {
    // The process number in the name keeps test processes that run at the same time from sharing a
    // file.
    auto path = std::filesystem::temp_directory_path() / ("JUV-" + std::to_string(::getpid()) + ".SET");
    // The stream is a temporary, so it is closed, and the text written out, at the end of this
    // statement and before the readers open the path.
    std::ofstream(path, std::ios::binary) << joinLines(example(), "\r\n");
    expectExample(readSetupFile(path.string()));
    EXPECT_TRUE(readDosSetupFile(path.string()).setup);
    std::filesystem::remove(path);
}

using testing_support::within;

// The size must be at least the length of the joined example, because resize would otherwise cut
// fields off instead of adding blanks.
std::string exampleOfSize(std::size_t size) {
    std::string text = joinLines(example(), "\r\n");
    text.resize(size, ' ');  // behind the last field: ignored
    return text;
}

TEST(SetupFileOnDisk, OnlyARegularFileUpToTheBoundIsRead) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("setup-odd-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* dosError;
        const char* detail;
    };
    // The symbolic link is judged by what it points to, so it is reported as a device. An
    // oversized file has an error text of its own, while the other three share the one for a
    // missing file and differ only in the detail.
    const Case cases[] = {
        {"directory", [](const fs::path& p) { fs::create_directory(p); }, "File not found",
         "a directory, not a regular file"},
        {"fifo", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, "File not found", "a FIFO, not a regular file"},
        {"link to zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "File not found",
         "a device, not a regular file"},
        {"one byte over the bound",
         [](const fs::path& p) { std::ofstream(p, std::ios::binary) << exampleOfSize(maxSetupFileBytes + 1); },
         "File too large", "larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        const fs::path path = dir / c.name;
        c.make(path);
        // A time limit is needed because a careless reader would hang here: opening a FIFO to read
        // waits for a writer, and /dev/zero has no end. The path is captured by value, so the call
        // holds its own copy.
        const auto dos = within(std::chrono::seconds(30), [p = path.string()] { return readDosSetupFile(p); });
        ASSERT_TRUE(dos) << c.name << ": the reader blocked";
        EXPECT_FALSE(dos->setup) << c.name;
        EXPECT_EQ(dos->error, c.dosError) << c.name;
        EXPECT_EQ(dos->detail, c.detail) << c.name;
        const auto full = within(std::chrono::seconds(30), [p = path.string()] { return readSetupFile(p); });
        ASSERT_TRUE(full) << c.name << ": the reader blocked";
        EXPECT_EQ(full->portName, "") << c.name;  // read as an unreadable file: nothing
        EXPECT_EQ(full->clockHz, 0) << c.name;
    }
    // The bound is inclusive: a file of exactly that size is read by both readers, while one byte
    // more was refused above.
    const fs::path atBound = dir / "at the bound";
    std::ofstream(atBound, std::ios::binary) << exampleOfSize(maxSetupFileBytes);
    expectExample(readSetupFile(atBound.string()));
    EXPECT_TRUE(readDosSetupFile(atBound.string()).setup);
    fs::remove_all(dir);
}

}  // namespace
