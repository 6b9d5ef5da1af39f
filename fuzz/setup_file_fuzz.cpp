// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a setup file: both readers must return without faulting, every
// text they return must be a copy of bytes from the input, and the port field
// as a message quotes it is printable and short.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/message_text.h"
#include "common/setup_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto setup = exciter::parseSetupFile(bytes);
    if (setup.portName.size() > size) std::abort();
    for (const auto& preset : setup.presets)
        if (preset.name.size() > size) std::abort();
    auto dos = exciter::parseDosSetupFile(bytes);
    if (dos.setup.has_value() == !dos.error.empty()) std::abort();
    for (std::size_t limit : {exciter::quotedTextLimit, std::size_t{10}}) {
        const std::string shown = exciter::escapedForMessage(setup.portName, limit);
        if (shown.size() > limit) std::abort();
        for (char c : shown)
            if (c < 0x20 || c > 0x7E) std::abort();
    }
    return 0;
}
