// SPDX-License-Identifier: GPL-3.0-or-later
// The device text and the line behind it; see exciter_line.h.
#include "valdrim/terminal/exciter_line.h"

#include <cctype>

#include "common/message_text.h"

namespace valdrim {
namespace {

// Turns a device text such as COM1:9600,N,8,1,CS0,DS0 into an open, configured serial port. The
// text is split into port field and baud rate first; then the field is checked, opened, and given
// its speed and framing, in that order. A step that fails returns at once with an error and a
// detail but no port, so the caller tests the port.
constexpr std::string_view settingsSuffix = ",N,8,1,CS0,DS0";

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::optional<DeviceText> parseDeviceText(std::string_view text) {
    if (text.size() < 3 || !equalsIgnoringCase(text.substr(0, 3), "com")) return std::nullopt;
    text.remove_prefix(3);
    if (text.size() < settingsSuffix.size() ||
        !equalsIgnoringCase(text.substr(text.size() - settingsSuffix.size()), settingsSuffix))
        return std::nullopt;
    text.remove_suffix(settingsSuffix.size());
    // With COM/dev/a:b:9600 left after the suffix is cut, the last colon gives port field /dev/a:b
    // and rate 9600. A colon at position 0 means an empty port field and is refused.
    const std::size_t colon = text.rfind(':');  // a path may hold colons of its own
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view baud = text.substr(colon + 1);
    // Nine digits keep the rate below 1,000,000,000, so the sum below cannot overflow even a
    // 32-bit long.
    if (baud.empty() || baud.size() > 9) return std::nullopt;
    long rate = 0;
    for (char c : baud) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        rate = rate * 10 + (c - '0');
    }
    if (rate <= 0) return std::nullopt;
    return DeviceText{std::string(text.substr(0, colon)), rate};
}

LineOpening openExciterLine(std::string_view deviceText) {
    LineOpening result;
    const auto parsed = parseDeviceText(deviceText);
    if (!parsed) {
        result.error = "Bad file name";
        result.detail = "the port or baud rate in the setup file is not usable";
        return result;
    }
    if (!serial::devicePathForPortField(parsed->portField)) {
        result.error = "Bad file name";
        result.detail = "port \"" + exciter::escapedForMessage(parsed->portField) + "\" names no serial device";
        return result;
    }
    // Held locally until every setting is accepted: an early return destroys the port object, and
    // the result carries only the texts.
    auto port = std::make_unique<serial::SerialPort>();
    const serial::OpenStatus status = port->openPortField(parsed->portField);
    if (status != serial::OpenStatus::ok) {
        result.error = "Device unavailable";
        result.detail = std::string(serial::describe(status));
        return result;
    }
    if (!port->setBaudRate(parsed->baudRate)) {
        result.error = "Bad file name";
        result.detail = "baud rate " + std::to_string(parsed->baudRate) + " not supported by the device";
        return result;
    }
    // The first refusal skips the calls after it, and all three share one detail text, flow
    // control included.
    if (!port->setRaw8N1() || !port->setCtsFlowControl(false) || !port->setDsrFlowControl(false)) {
        result.error = "Device unavailable";
        result.detail = "the device refused 8 data bits, no parity, 1 stop bit";
        return result;
    }
    result.port = std::move(port);
    return result;
}

}  // namespace valdrim
