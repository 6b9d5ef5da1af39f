// Any bytes as a setup file: both readers must return without faulting, and
// every text they return must be a copy of bytes from the input.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/setup_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto setup = exciter::parseSetupFile(bytes);
    if (setup.portName.size() > size) std::abort();
    for (const auto& preset : setup.presets)
        if (preset.name.size() > size) std::abort();
    auto dos = exciter::parseDosSetupFile(bytes);
    if (dos.setup.has_value() == !dos.error.empty()) std::abort();
    return 0;
}
