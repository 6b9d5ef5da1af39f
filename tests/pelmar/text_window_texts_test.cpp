// SPDX-License-Identifier: GPL-3.0-or-later
// The text window's status line names the serial ports the setup's port
// field can take here, as the port list gives them.
#include "pelmar/text_window_texts.h"

#include <gtest/gtest.h>

namespace pelmar {
namespace {

TEST(TextWindowTexts, TheStatusLineNamesThePortsThePortFieldTakes) {
    struct Case {
        std::vector<serial::PortEntry> ports;
        std::string text;
    };
    const Case cases[] = {
        {{}, "No serial port found here."},
        {{{"1", "/dev/ttyS0"}}, "Serial ports here: 1 = /dev/ttyS0."},
        {{{"3", "COM3"}, {"12", "COM12"}}, "Serial ports here: 3 = COM3, 12 = COM12."},
        {{{"1", "/dev/ttyS0"}, {"/dev/ttyUSB0", "/dev/ttyUSB0"}}, "Serial ports here: 1 = /dev/ttyS0, /dev/ttyUSB0."},
    };
    for (const Case& c : cases) EXPECT_EQ(serialPortsText(c.ports), c.text);

    TextFile loaded;
    loaded.state = TextFile::State::loaded;
    EXPECT_EQ(textWindowStatus(loaded, TextWindowMode::edit, "/st/JUV.SET", "JUV.SET", "/st", {{"5", "COM5"}}),
              "Ctrl+S saves, Ctrl+W closes.   Serial ports here: 5 = COM5.");
    EXPECT_EQ(textWindowStatus(loaded, TextWindowMode::view, "/st/JUVhelp.txt", "JUVhelp.txt", "/st", {}),
              "/st/JUVhelp.txt   No serial port found here.");
}

}  // namespace
}  // namespace pelmar
