// SPDX-License-Identifier: GPL-3.0-or-later
// What tells one serial device from another: the comparison, the text for
// messages, and a USB adapter's serial number read from the device tree
// (none where there is no such tree). The numbers of the device open come
// from the port itself.
#include <filesystem>
#include <fstream>

#include "serial/serial_port.h"

namespace serial {

bool sameDevice(const DeviceIdentity& a, const DeviceIdentity& b) {
    if (!a.usbSerial.empty() || !b.usbSerial.empty()) return a.usbSerial == b.usbSerial;
    return a.number == b.number;
}

std::string describe(const DeviceIdentity& identity) {
    if (identity.number.empty()) return "no device";
    std::string text = "device " + identity.number;
    if (!identity.usbSerial.empty()) text += ", USB serial " + identity.usbSerial;
    return text;
}

// The device tree links each character device's numbers to its place under
// its bus: a USB serial adapter's tty sits a few levels below the USB
// device, whose folder holds idVendor and, when the adapter has one, serial.
std::string usbSerialNumber(unsigned major, unsigned minor, const std::string& sysfsRoot) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path link = fs::path(sysfsRoot) / "dev" / "char" / (std::to_string(major) + ":" + std::to_string(minor));
    fs::path at = fs::canonical(link, error);
    if (error) return {};
    const fs::path root = fs::canonical(sysfsRoot, error);
    for (; !error && at.has_parent_path() && at != root && at != at.root_path(); at = at.parent_path()) {
        if (!fs::exists(at / "idVendor", error)) continue;
        std::ifstream file(at / "serial");
        std::string serial;
        std::getline(file, serial);
        // Shown in messages: printable ASCII only, as a descriptor's string should be.
        std::erase_if(serial, [](char c) { return c < 0x21 || c > 0x7e; });
        return serial;
    }
    return {};
}

}  // namespace serial
