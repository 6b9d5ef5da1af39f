// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes from a rigctld client, in chunks: the session must never fault,
// keep more than a line's bound, answer without a final newline, or ask the
// station for what no request named. The first byte paces the chunks; a zero
// length chunk stands for the typed text having been keyed.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/fuzz_station.h"
#include "remote/rigctld_protocol.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t chunk = data[0] % 64;
    fuzz::CheckingStation station;
    remote::rigctld::Session session(station);
    auto answered = [](const remote::rigctld::Output& out) {
        check(out.reply.empty() || out.reply.back() == '\n');
    };
    for (std::size_t at = 0; at < bytes.size();) {
        if (chunk == 0 || (at / 64) % 3 == 2) {
            station.finishTyped();
            answered(session.typedTextKeyed());
        }
        const std::size_t n = std::min(chunk == 0 ? bytes.size() : chunk, bytes.size() - at);
        answered(session.receive(bytes.substr(at, n)));
        at += n;
        check(session.buffered() <= 2 * remote::rigctld::maxLineBytes + 64);
        if (!session.waiting()) check(session.buffered() <= remote::rigctld::maxLineBytes);
    }
    const std::string line = remote::rigctld::Session::answerLine(station, bytes.substr(0, bytes.find('\n')));
    check(line.empty() || line.back() == '\n');
    return 0;
}
