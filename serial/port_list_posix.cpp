// SPDX-License-Identifier: GPL-3.0-or-later
// The ports on POSIX systems, from sysfs: every tty with a device behind it
// (a UART, a USB adapter), save the 8250 driver's ttyS placeholders, whose
// "type" is 0 (no UART there).
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "serial/port_list.h"

namespace serial {

std::vector<PortEntry> listSerialPorts(const std::string& source) {
    namespace fs = std::filesystem;
    const fs::path folder = source.empty() ? fs::path("/sys/class/tty") : fs::path(source);
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!fs::exists(it->path() / "device", ec)) continue;
        if (name.rfind("ttyS", 0) == 0) {
            std::ifstream typeFile(it->path() / "type");
            int type = 0;
            if (!(typeFile >> type) || type == 0) continue;
        }
        names.push_back(name);
    }
    return portEntries(names);
}

}  // namespace serial
