// SPDX-License-Identifier: GPL-3.0-or-later
// The editor window's file: read for editing and written back in its own line
// ends and encoding, through a temporary file and a rename.
#include "pelmar/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "common/setup_file.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/within.h"

namespace pelmar {
namespace {

namespace fs = std::filesystem;

class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder_.empty()); }
    void write(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
    std::string read() {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> folderNames() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
        return names;
    }

    testing_support::ScratchDir scratch_{"pelmar-text"};
    const fs::path folder_ = scratch_.path();
    const std::string path_ = (folder_ / "JUV.SET").string();
};

struct FormCase {
    const char* name;
    std::string bytes;
    std::string text;       // as edited
    bool crLf, latin1;
    std::string editedSaved;  // the text with "X\n" appended, as written back
};

TEST_F(TextFileTest, ReadsAndWritesBackInTheFilesOwnForm) {
    const FormCase cases[] = {
        {"CR LF", "1\r\n9600\r\n", "1\n9600\n", true, true, "1\r\n9600\r\nX\r\n"},
        {"LF only", "1\n9600\n", "1\n9600\n", false, true, "1\n9600\nX\n"},
        {"one line, no end", "1", "1", true, true, "1X\r\n"},
        {"UTF-8", "Caf\xC3\xA9\r\n", "Caf\xC3\xA9\n", true, false, "Caf\xC3\xA9\r\nX\r\n"},
        {"Latin-1", "Caf\xE9\r\n", "Caf\xC3\xA9\n", true, true, "Caf\xE9\r\nX\r\n"},
    };
    for (const FormCase& c : cases) {
        write(c.bytes);
        TextFile file = loadTextFile(path_);
        ASSERT_EQ(file.state, TextFile::State::loaded) << c.name;
        EXPECT_EQ(file.text, c.text) << c.name;
        EXPECT_EQ(file.crLf, c.crLf) << c.name;
        EXPECT_EQ(file.latin1, c.latin1) << c.name;
        std::string error;
        ASSERT_TRUE(saveTextFile(path_, file.text, file, error)) << c.name << ": " << error;
        EXPECT_EQ(read(), c.bytes) << c.name << ": unchanged text, same bytes";
        ASSERT_TRUE(saveTextFile(path_, file.text + "X\n", file, error)) << c.name << ": " << error;
        EXPECT_EQ(read(), c.editedSaved) << c.name;
    }
    // A character Latin-1 has no room for: the window is told before it is saved as "?".
    write("a\xE9\r\n");
    TextFile latin = loadTextFile(path_);
    std::string error;
    EXPECT_TRUE(savesWhole("\xC3\xA9\xC3\xBF\n", latin));
    EXPECT_FALSE(savesWhole("\xE2\x82\xAC\xC3\xA9\n", latin));
    ASSERT_TRUE(saveTextFile(path_, "\xE2\x82\xAC\xC3\xA9\n", latin, error));
    EXPECT_EQ(read(), "?\xE9\r\n");

    // A file of ASCII alone takes an accent typed into it in the program's own
    // single-byte text, as its setup reader reads it, not as two UTF-8 bytes.
    write("ASK Morse,0,0,0.1\r\n");
    TextFile ascii = loadTextFile(path_);
    ASSERT_TRUE(saveTextFile(path_, "ASK Mors\xC3\xA9,0,0,0.1\n", ascii, error)) << error;
    EXPECT_EQ(read(), "ASK Mors\xE9,0,0,0.1\r\n");
    // A UTF-8 file stays UTF-8.
    write("Caf\xC3\xA9\r\n");
    TextFile utf8 = loadTextFile(path_);
    EXPECT_TRUE(savesWhole("\xE2\x82\xAC\n", utf8));
}

// A file of mixed line ends stays mixed: each line kept, or edited in its
// place, keeps its own end; a new line takes the end of the line above it.
TEST_F(TextFileTest, EachLineKeepsItsOwnEnd) {
    const std::string mixed = "1\r\n9600\n20000000\r\n136500\n0";
    const struct {
        const char* name;
        std::string text;   // as edited
        std::string saved;
    } cases[] = {
        {"unchanged", "1\n9600\n20000000\n136500\n0", mixed},
        {"a line edited in place", "1\n19200\n20000000\n136500\n0", "1\r\n19200\n20000000\r\n136500\n0"},
        {"a line added after an LF line", "1\n9600\nX\n20000000\n136500\n0",
         "1\r\n9600\nX\n20000000\r\n136500\n0"},
        {"a line added after a CR LF line", "1\nX\n9600\n20000000\n136500\n0",
         "1\r\nX\r\n9600\n20000000\r\n136500\n0"},
        {"a line taken out", "1\n20000000\n136500\n0", "1\r\n20000000\r\n136500\n0"},
        {"a last line ended", "1\n9600\n20000000\n136500\n0\n", "1\r\n9600\n20000000\r\n136500\n0\n"},
    };
    for (const auto& c : cases) {
        write(mixed);
        const TextFile file = loadTextFile(path_);
        ASSERT_EQ(file.state, TextFile::State::loaded) << c.name;
        EXPECT_EQ(file.text, "1\n9600\n20000000\n136500\n0") << c.name;
        std::string error;
        ASSERT_TRUE(saveTextFile(path_, c.text, file, error)) << c.name << ": " << error;
        EXPECT_EQ(read(), c.saved) << c.name;
    }
    // A second save matches against the first one's lines, not the file as first read.
    write(mixed);
    const TextFile first = loadTextFile(path_);
    std::string error;
    const std::string once = "1\n9600\nX\n20000000\n136500\n0";
    ASSERT_TRUE(saveTextFile(path_, once, first, error)) << error;
    const TextFile second = afterSave(once, first);
    ASSERT_TRUE(saveTextFile(path_, "1\n9600\nX\nY\n20000000\n136500\n0", second, error)) << error;
    EXPECT_EQ(read(), "1\r\n9600\nX\nY\n20000000\r\n136500\n0");
}

TEST_F(TextFileTest, AMissingFileIsCreatedWithCrLfAndNoTemporaryFileStays) {
    TextFile file = loadTextFile(path_);
    EXPECT_EQ(file.state, TextFile::State::missing);
    EXPECT_TRUE(file.text.empty());
    std::string error;
    ASSERT_TRUE(saveTextFile(path_, "1\n9600\n\xC3\xA9\n", file, error)) << error;
    EXPECT_EQ(read(), "1\r\n9600\r\n\xE9\r\n");
    EXPECT_EQ(folderNames(), std::vector<std::string>{"JUV.SET"});
}

TEST_F(TextFileTest, ReplacingKeepsTheModeAndFollowsALink) {
    const std::string real = (folder_ / "station.set").string();
    std::ofstream(real, std::ios::binary) << "1\r\n";
    ::chmod(real.c_str(), 0600);
    fs::create_symlink("station.set", path_);
    TextFile file = loadTextFile(path_);
    std::string error;
    ASSERT_TRUE(saveTextFile(path_, "2\n", file, error)) << error;
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(read(), "2\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Root saving a station's file leaves it its owner's, in its group, with its
// mode; a file with other hard links is written in place, so every name sees
// the new text.
TEST_F(TextFileTest, SavingKeepsTheOwnerGroupModeAndHardLinks) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the file another owner";
    write("1\r\n");
    ASSERT_EQ(::chown(path_.c_str(), 12345, 12346), 0);
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    std::string error;
    ASSERT_TRUE(saveTextFile(path_, "2\n", loadTextFile(path_), error)) << error;
    EXPECT_EQ(read(), "2\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 12346u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    const std::string other = (folder_ / "station.set").string();
    fs::create_hard_link(path_, other);
    struct stat before {};
    ASSERT_EQ(::stat(path_.c_str(), &before), 0);
    ASSERT_TRUE(saveTextFile(path_, "3\nlonger than before\n", loadTextFile(path_), error)) << error;
    EXPECT_EQ(read(), "3\r\nlonger than before\r\n");
    std::ifstream in(other, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "3\r\nlonger than before\r\n");
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, before.st_ino);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_TRUE(saveTextFile(path_, "4\n", loadTextFile(path_), error)) << error;
    EXPECT_EQ(read(), "4\r\n");   // shorter: cut to its new length
    EXPECT_EQ(folderNames().size(), 2u);   // no temporary file left
}

// Someone who may write a file but not give it away (not root, another
// owner's file in a shared folder) has it written in place: it stays its owner's.
TEST_F(TextFileTest, WhoCannotKeepTheOwnerWritesInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make a file of another owner";
    constexpr uid_t nobody = 65534;
    write("1\r\n");
    ASSERT_EQ(::chmod(path_.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string error;
        const bool saved = ::setgid(nobody) == 0 && ::setuid(nobody) == 0 &&
                           saveTextFile(path_, "2\n", loadTextFile(path_), error);
        ::_exit(saved ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read(), "2\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"JUV.SET"});
}

TEST_F(TextFileTest, AFailedSaveSaysWhyAndLeavesNothing) {
    const std::string nowhere = (folder_ / "no-such-folder" / "JUV.SET").string();
    TextFile file = loadTextFile(nowhere);
    EXPECT_EQ(file.state, TextFile::State::missing);
    std::string error;
    EXPECT_FALSE(saveTextFile(nowhere, "1\n", file, error));
    EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
    EXPECT_TRUE(folderNames().empty());

    // A file without write permission is kept: the rename alone would replace it.
    write("1\r\n");
    ::chmod(path_.c_str(), 0444);
    file = loadTextFile(path_);
    EXPECT_FALSE(saveTextFile(path_, "2\n", file, error));
    EXPECT_EQ(error, "JUV.SET is read-only");
    EXPECT_EQ(read(), "1\r\n");
    EXPECT_EQ(folderNames(), std::vector<std::string>{"JUV.SET"});
    fs::remove(path_);

    // A folder where the file should be cannot be read as one.
    fs::create_directory(path_);
    EXPECT_EQ(loadTextFile(path_).state, TextFile::State::unreadable);
}

// What stands at the name may be no text to edit: it is refused at once, with
// the reason, and never waited on or read without end; a file whose text the
// window cannot hold whole is shown, but never written back cut short.
TEST_F(TextFileTest, OnlyARegularFileOfTextUpToTheBoundIsOfferedForEditing) {
    using State = TextFile::State;
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        State state;
        std::string error;
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, State::unreadable,
         "a FIFO, not a regular file"},
        {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, State::unreadable,
         "a device, not a regular file"},
        {"one byte over 1 MiB",
         [](const std::string& p) {
             std::ofstream(p, std::ios::binary) << std::string(exciter::maxSetupFileBytes + 1, ' ');
         },
         State::unreadable, "larger than 1 MiB"},
        {"a NUL byte",
         [](const std::string& p) { std::ofstream(p, std::ios::binary) << std::string("1\r\nA\0B\r\n9600\r\n", 14); },
         State::readOnly, "it holds NUL bytes (shown as \xE2\x90\x80), which this window cannot keep"},
    };
    for (const Case& c : cases) {
        fs::remove(path_);
        c.make(path_);
        const auto file = testing_support::within(std::chrono::seconds(30), [p = path_] { return loadTextFile(p); });
        if (!file) {
            ADD_FAILURE() << c.name << ": the reader blocked";
            continue;
        }
        EXPECT_EQ(file->state, c.state) << c.name;
        EXPECT_EQ(file->error, c.error) << c.name;
        EXPECT_LE(file->text.size(), exciter::maxSetupFileBytes) << c.name;
    }
    // The NUL shown; the file refused for saving, left as it was.
    const TextFile withNul = loadTextFile(path_);
    EXPECT_EQ(withNul.text, "1\nA\xE2\x90\x80" "B\n9600\n");
    std::string error;
    EXPECT_FALSE(saveTextFile(path_, withNul.text, withNul, error));
    EXPECT_EQ(error, withNul.error);
    EXPECT_EQ(read(), std::string("1\r\nA\0B\r\n9600\r\n", 14));
}

}  // namespace
}  // namespace pelmar
