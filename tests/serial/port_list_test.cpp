// SPDX-License-Identifier: GPL-3.0-or-later
// The port list: the names as the system gives them turned into port fields
// and ordered, and sysfs read from a made-up tty folder (a UART, a USB
// adapter, the 8250 driver's empty placeholders and a virtual console).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "serial/port_list.h"

namespace {

using serial::PortEntry;

TEST(PortEntries, NumberThePortsAFieldNumberNamesAndOrderThem) {
    const struct {
        std::vector<std::string> names;
        std::vector<PortEntry> entries;
    } cases[] = {
        {{"ttyS1", "ttyS0"}, {{"1", "/dev/ttyS0"}, {"2", "/dev/ttyS1"}}},
        {{"ttyUSB0", "ttyS10", "ttyACM0"}, {{"11", "/dev/ttyS10"}, {"/dev/ttyACM0", "/dev/ttyACM0"}, {"/dev/ttyUSB0", "/dev/ttyUSB0"}}},
        {{"COM10", "COM3", "com4"}, {{"3", "COM3"}, {"4", "COM4"}, {"10", "COM10"}}},
        {{"COM3", "COM3", ""}, {{"3", "COM3"}}},
        {{"COM0", "COMX"}, {{"/dev/COM0", "/dev/COM0"}, {"/dev/COMX", "/dev/COMX"}}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(serial::portEntries(c.names), c.entries) << ::testing::PrintToString(c.names);
}

TEST(PortList, ReadsTheTtysWithADeviceAndSkipsEmptyUartPlaceholders) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("port-list-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const auto tty = [&](const std::string& name, bool device, const char* type) {
        fs::create_directories(root / name);
        if (device) fs::create_directories(root / name / "device");
        if (type) std::ofstream(root / name / "type") << type << "\n";
    };
    tty("ttyS0", true, "4");    // a 16550A
    tty("ttyS1", true, "0");    // no UART behind it
    tty("ttyS2", true, nullptr);
    tty("ttyUSB0", true, nullptr);
    tty("tty1", false, nullptr);  // a virtual console: no device
    const std::vector<PortEntry> expected{{"1", "/dev/ttyS0"}, {"/dev/ttyUSB0", "/dev/ttyUSB0"}};
    EXPECT_EQ(serial::listSerialPorts(root.string()), expected);
    EXPECT_TRUE(serial::listSerialPorts((root / "absent").string()).empty());
    fs::remove_all(root);
}

}  // namespace
