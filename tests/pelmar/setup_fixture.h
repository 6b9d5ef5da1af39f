// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a setup file for a test into the test's temporary directory: the
// station example, with the port field and start frequency to taste.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace pelmar::testing {

// Builds a setup text in memory and puts it in a file that lasts as long as its fixture object. A
// test passes the example or its own text to write(), then gives path() to the code that reads it;
// the constructor only forms the name.
inline std::string exampleSetupText(const std::string& port = "1", const std::string& startHz = "136500",
                                    const std::string& baud = "9600") {
    const char* lines[] = {"ASK Morse,0,0,0.1",  "ASK QRSS 3,0,0,3",   "FSK Morse,1,4,0.1",
                           "FSK QRSS 10,1,4,10", "DFSK QRSS 3,2,4,3",  "DFSK QRSS 10,2,4,10",
                           "Hell slow,3,4,0.5",  "Hell very slow,3,2,2", "MFSK 1 second,4,4,1",
                           "MFSK 4 seconds,4,4,4", "TEST TEST TEST",   "VVV VVV VVV",
                           "\"HELLO, WORLD\"",   "BEACON TEST"};
    // Line order matters: five single values, then ten presets, then four messages.
    std::string text = port + "\r\n" + baud + "\r\n20000000\r\n" + startHz + "\r\n0\r\n";
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

class SetupFileFixture {
public:
    // The process id keeps test programs running at once apart; two fixtures of one name in one
    // process share a file.
    explicit SetupFileFixture(const std::string& name)
        : path_(::testing::TempDir() + "pelmar-" + name + "-" + std::to_string(::getpid()) + ".SET") {}
    ~SetupFileFixture() { std::remove(path_.c_str()); }
    void write(const std::string& text) {
        // Binary keeps each CR LF as given; a second write replaces the whole text.
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << text;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace pelmar::testing
