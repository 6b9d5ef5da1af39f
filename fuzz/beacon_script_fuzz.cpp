// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a beacon script: VALDRIM's compiler must never fault, only a
// command cut short fails, what it builds stays within three characters per
// script byte and is whole within the limit, its count of the length is
// exact, plain text compiles to hex pairs and end marks only, costing 2 a
// character and 3 an end mark, the screen cursor stays on the screen, and a
// message within the limit reaches the line whole, one character per write.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "valdrim/console.h"
#include "valdrim/controller.h"

namespace {

using fuzz::check;

// A machine with no keys whose clock jumps to each deadline, and a line that
// keeps what is written to it.
class QuietDevice : public valdrim::Device {
public:
    valdrim::TimePoint now() override { return clock_; }
    void present(const valdrim::TextScreen&) override {}
    std::optional<valdrim::Key> nextKey(valdrim::TimePoint deadline, bool) override {
        check(deadline != valdrim::TimePoint::max());  // nothing here may wait for a key
        clock_ = std::max(clock_, deadline);
        return std::nullopt;
    }
    bool writeLine(std::string_view bytes) override {
        check(bytes.size() == 1);
        line += bytes;
        return true;
    }
    std::size_t lineWaiting() override { return 0; }
    std::string readLine(std::size_t) override { return {}; }

    std::string line;

private:
    valdrim::TimePoint clock_{};
};

// The script lives in memory; the compiler opens it by a name like any file.
int scriptFile() {
    static const int fd = ::memfd_create("beacon-script", MFD_CLOEXEC);
    check(fd >= 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = scriptFile();
    check(::ftruncate(fd, 0) == 0);
    check(::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));

    QuietDevice device;
    valdrim::Console console(device);
    console.setErrorHandler([&console] { valdrim::onExciterError(console); });
    valdrim::Controller controller(console, valdrim::DosControllerState{});
    std::string script, why;
    check(console.loadScript("/proc/self/fd/" + std::to_string(fd), script, why) == valdrim::Console::ScriptLoad::loaded);
    check(script.size() == size);
    std::string message = "B";
    const std::optional<std::size_t> length = controller.compileScript(script, message);
    const bool compiled = length.has_value();

    const bool commands = script.find('$') != std::string::npos;
    check(compiled || commands);  // only a command cut short by the end fails
    check(message.size() <= 1 + 3 * size);
    if (compiled) {
        // Built whole within the limit; past it, built only up to the piece that passed it.
        check(*length <= valdrim::maxBeaconMessageLength ? message.size() == *length
                                                         : message.size() > valdrim::maxBeaconMessageLength);
        check(message.size() <= *length);
    }
    if (!commands) {
        check(message.find_first_not_of("B0123456789ABCDEF~") == std::string::npos);
        std::size_t cost = 1;
        for (const char c : std::string_view(script).substr(0, script.find('\x1a'))) {
            const auto byte = static_cast<unsigned char>(c);
            cost += byte == '~' ? 3 : byte >= 32 && byte <= 127 ? 2 : 0;
        }
        check(*length == cost);
    }
    const valdrim::CursorState at = console.screen().state();
    check(at.row >= 1 && at.row <= valdrim::screenRows && at.column >= 1 && at.column <= valdrim::screenColumns + 1);

    if (compiled && *length <= valdrim::maxBeaconMessageLength) {
        check(controller.sendBeaconMessage(message));
        check(device.line == message);
    }
    return 0;
}
