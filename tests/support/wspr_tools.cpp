// SPDX-License-Identifier: GPL-3.0-or-later
// Running wsprcode and wsprd and reading what they print; see wspr_tools.h.
#include "tests/support/wspr_tools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/tools.h"

// Starts outside programs with their standard output captured through a pipe, and turns the text
// or file they leave into values; it also writes and reads 16-bit mono WAV files byte by byte.
// wsprcode parses the text that runProgram returns, while wsprd uses that call only as a success
// check and takes its decodes from a file in the work folder. Failures come back as an empty
// optional or false, except that wsprd records a test failure and returns an empty list.
extern char** environ;

namespace testing_support {

// `args` must not be empty: its first entry names the program and the whole list becomes its argv.
std::optional<std::string> runProgram(const std::vector<std::string>& args, const std::string& workDir) {
    int out[2];
    // Close-on-exec keeps both pipe ends out of the started program. The copy made as descriptor 1
    // does not inherit the flag, so its standard output survives the exec.
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    expectListed(args.front());
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[4096];
        // Ends when the last write end closes, which is why the parent's own was closed first.
        // Reading before waitpid keeps a program that prints more than the pipe holds from
        // blocking forever.
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

std::optional<WsprcodeResult> wsprcode(const std::string& message) {
    std::optional<std::string> out = runProgram({"wsprcode", message});
    if (!out) return std::nullopt;
    WsprcodeResult result;
    const std::size_t hex = out->find("Hex:");
    const std::size_t channel = out->find("Channel symbols:");
    const std::size_t decoded = out->find("Decoded message:");
    // npos is the largest size_t, so a missing "Decoded message:" passes this test and the symbols
    // are then read to the end of the text.
    if (hex == std::string::npos || channel == std::string::npos || decoded < channel) return std::nullopt;
    const std::size_t hexEnd = out->find('\n', hex);
    std::istringstream hexLine(out->substr(hex + 4, hexEnd - hex - 4));
    for (std::string byte; hexLine >> byte;) result.sourceHex += (result.sourceHex.empty() ? "" : " ") + byte;
    const std::size_t first = channel + std::string("Channel symbols:").size();
    std::istringstream symbols(out->substr(first, decoded - first));
    for (int s; symbols >> s;) result.channelSymbols.push_back(s);
    return result;
}

// The program runs inside `workDir`, so a relative `wavPath` is resolved from there.
std::vector<WsprDecode> wsprd(const std::string& wavPath, const std::string& workDir) {
    std::vector<WsprDecode> decodes;
    if (!runProgram({"wsprd", "-a", workDir, wavPath}, workDir)) {
        ADD_FAILURE() << "wsprd did not run on " << wavPath;
        return decodes;
    }
    // ALL_WSPR.TXT gives the offset and frequency to more digits than the output.
    std::ifstream all(workDir + "/ALL_WSPR.TXT");
    for (std::string line; std::getline(all, line);) {
        std::istringstream fields(line);
        std::string date, time;
        double megahertz = 0;
        WsprDecode d;
        // A line counts only when all eight fields parse; later columns are ignored.
        if (fields >> date >> time >> d.snrDb >> d.dtSeconds >> megahertz >> d.call >> d.locator >> d.powerDbm) {
            // 0.0015 MHz in the file becomes 1500 Hz.
            d.audioHz = megahertz * 1e6;
            decodes.push_back(d);
        }
    }
    return decodes;
}

bool writeWav(const std::string& path, const std::vector<std::int16_t>& samples, int sampleRate) {
    std::ofstream file(path, std::ios::binary);
    auto put = [&](std::uint32_t value, int bytes) {
        // Lowest byte first, as WAV needs: 12000 (0x2EE0) in four bytes goes out as E0 2E 00 00.
        for (int i = 0; i < bytes; ++i) file.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const auto dataBytes = static_cast<std::uint32_t>(2 * samples.size());
    file.write("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data header make 36. Three samples give 42.
    put(36 + dataBytes, 4);
    file.write("WAVEfmt ", 8);
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(static_cast<std::uint32_t>(sampleRate), 4);
    put(static_cast<std::uint32_t>(2 * sampleRate), 4);
    put(2, 2);
    put(16, 2);
    file.write("data", 4);
    put(dataBytes, 4);
    for (std::int16_t s : samples) put(static_cast<std::uint16_t>(s), 2);
    // Flushing brings a late write error into the stream state; a file that never opened gives
    // false too.
    return static_cast<bool>(file.flush());
}

std::optional<WavFile> readWav(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Does no bounds check: callers must first know that `size` bytes exist at `at`.
    auto number = [&](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    // A file that cannot be opened reads as empty and is turned away here.
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return std::nullopt;
    WavFile wav;
    bool format = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = number(at + 4, 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.size()) return std::nullopt;
        if (id == "fmt " && size >= 16) {
            if (number(body, 2) != 1 || number(body + 2, 2) != 1 || number(body + 14, 2) != 16) return std::nullopt;
            wav.sampleRate = static_cast<int>(number(body + 4, 4));
            format = true;
        } else if (id == "data" && format) {
            // An odd last byte is dropped: a size of 5 gives two samples.
            for (std::size_t i = 0; i + 1 < size; i += 2)
                wav.samples.push_back(static_cast<std::int16_t>(number(body + i, 2)));
            return wav;
        }
        // Chunks are padded to an even length, so a 5-byte body advances by 6.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

}  // namespace testing_support
