// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's save on Windows: the file replaced whole in its own form and
// attributes, a new one created, a read-only one refused, and one another
// program holds left whole with nothing of the attempt left beside it.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "pelmar/text_file.h"

namespace {

namespace fs = std::filesystem;

// Each test works in its own folder, named after the process and the test, so runs side by side do
// not meet and names() sees only what the test and the save put there.
class WindowsTextFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("text-file-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can be reused, so leftovers of an earlier run under the same name go first.
        fs::remove_all(folder_);
        ASSERT_TRUE(fs::create_directories(folder_));
        path_ = (folder_ / "JUV.SET").string();
    }
    // Windows does not delete a read-only file, so the attributes are reset before the folder is
    // removed. The error code overload keeps a failed cleanup from throwing.
    void TearDown() override {
        ::SetFileAttributesW(fs::path(path_).c_str(), FILE_ATTRIBUTE_NORMAL);
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    // Binary mode keeps CR LF as given, and the temporary stream closes at the end of the
    // statement, so the bytes are on disk on return.
    void write(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
    std::string read() {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> names() {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(folder_)) found.push_back(e.path().filename().string());
        return found;
    }
    // The file is loaded afresh for each save, so the save is given its present form, or the
    // result of loading a missing file.
    bool save(const std::string& text, std::string& error) {
        return pelmar::saveTextFile(path_, text, pelmar::loadTextFile(path_), error);
    }

    fs::path folder_;
    std::string path_;
};

TEST_F(WindowsTextFile, ReplacesTheFileWholeKeepingItsFormAndAttributes) {
    write("3\r\n9600\r\nCALL\xC4\r\n");
    ASSERT_TRUE(::SetFileAttributesW(fs::path(path_).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    std::string error;
    // The text comes in as UTF-8 with bare LF; C3 84 must go back as the single byte C4 and each
    // LF as CR LF, as the file had them.
    ASSERT_TRUE(save("5\n9600\nCALL\xC3\x84\nNEW\n", error)) << error;
    EXPECT_EQ(read(), "5\r\n9600\r\nCALL\xC4\r\nNEW\r\n");
    EXPECT_TRUE(::GetFileAttributesW(fs::path(path_).c_str()) & FILE_ATTRIBUTE_HIDDEN);
    // A temporary file left by the save would show up as a second name.
    EXPECT_EQ(names(), std::vector<std::string>{"JUV.SET"});
}

TEST_F(WindowsTextFile, AMissingFileIsCreated) {
    std::string error;
    // With no file to take a form from, the new one gets CR LF line ends.
    ASSERT_TRUE(save("1\n", error)) << error;
    EXPECT_EQ(read(), "1\r\n");
    EXPECT_EQ(names(), std::vector<std::string>{"JUV.SET"});
}

TEST_F(WindowsTextFile, AReadOnlyFileIsRefusedAndKept) {
    write("3\r\n");
    ASSERT_TRUE(::SetFileAttributesW(fs::path(path_).c_str(), FILE_ATTRIBUTE_READONLY));
    std::string error;
    EXPECT_FALSE(save("4\n", error));
    EXPECT_EQ(error, "JUV.SET is read-only");
    EXPECT_EQ(read(), "3\r\n");
    EXPECT_EQ(names(), std::vector<std::string>{"JUV.SET"});
}

TEST_F(WindowsTextFile, AFileAnotherProgramHoldsIsLeftWholeAndNothingElseStays) {
    write("3\r\n9600\r\n");
    // Open as a program that lets others read it but not replace or delete it.
    HANDLE held = ::CreateFileW(fs::path(path_).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::string error;
    // The result is kept so that the handle is closed before any check, and TearDown can then
    // delete the file.
    const bool saved = save("4\n9600\n", error);
    ::CloseHandle(held);
    EXPECT_FALSE(saved);
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
    EXPECT_NE(error.find("JUV.SET"), std::string::npos) << error;
    EXPECT_EQ(read(), "3\r\n9600\r\n");
    EXPECT_EQ(names(), std::vector<std::string>{"JUV.SET"});
}

}  // namespace
