// SPDX-License-Identifier: GPL-3.0-or-later
// Setup-file text quoted in a message: what a terminal would act on comes out
// escaped, and a long text is cut at a whole character to the limit.
#include "common/message_text.h"

#include <gtest/gtest.h>

namespace {

using exciter::escapedForMessage;

TEST(MessageText, ControlBytesAreEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"},
        {"\x1b]2;owned\x07\x1b[2J", "\\x1B]2;owned\\x07\\x1B[2J"},
        {"a\r\nb\tc", "a\\x0D\\x0Ab\\x09c"},
        {std::string("/dev/pts/4\0/../x", 16), "/dev/pts/4\\x00/../x"},
        {"\x7f\x9b\xe9", "\\x7F\\x9B\\xE9"},     // DEL, an 8-bit CSI, a Latin-1 letter
        {"C:\\x1B", "C:\\\\x1B"},                 // a backslash of its own cannot pass for an escape
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(escapedForMessage(text), shown) << shown;
}

TEST(MessageText, LongTextIsCutAtAWholeCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"abcdefghij", "abcdefghij"},         // exactly the limit: whole
        {"abcdefghijk", "abcdefg..."},
        {"abcdef\x1bxyz", "abcdef..."},       // the escape would not fit: not split
        {"ab\x1b\x1b\x1b", "ab\\x1B..."},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(escapedForMessage(text, 10), shown) << shown;
    const std::string flood = std::string(10'000'000, '\x1b');
    const std::string shown = escapedForMessage(flood);
    EXPECT_LE(shown.size(), exciter::quotedTextLimit);
    EXPECT_GT(shown.size(), exciter::quotedTextLimit - 7);
    EXPECT_EQ(shown.substr(shown.size() - 7), "\\x1B...");
}

}  // namespace
