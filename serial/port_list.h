// SPDX-License-Identifier: GPL-3.0-or-later
// The serial ports this machine has, as the setup editor and the help offer
// them: what to put in the setup file's port field, and the device it names.
// port_list_posix.cpp reads sysfs, port_list_win32.cpp the registry's
// SERIALCOMM map; the ordering and naming below are shared.
#pragma once

#include <string>
#include <vector>

namespace serial {

struct PortEntry {
    std::string field;    // for the port field: "3", or a path where no number names it
    std::string device;   // "/dev/ttyS2", "/dev/ttyUSB0", "COM3"
    bool operator==(const PortEntry&) const = default;
};

// The ports present now, numbered ones first by number, then the rest by
// name; empty where none is found or the list cannot be read. `source` is
// where they are read, for tests: the sysfs tty folder ("/sys/class/tty"),
// or the key under HKEY_LOCAL_MACHINE ("HARDWARE\\DEVICEMAP\\SERIALCOMM").
std::vector<PortEntry> listSerialPorts(const std::string& source = {});

// The entries for the devices' names as the system gives them ("ttyS0",
// "ttyUSB0", "COM3"), in the order above; a name twice is given once.
std::vector<PortEntry> portEntries(const std::vector<std::string>& names);

}  // namespace serial
