// SPDX-License-Identifier: GPL-3.0-or-later
// Any datagram to the cwdaemon face: parsing must never fault, text typed
// holds no control bytes, a tune lasts 1 to 10 s, speeds stay within
// cwdaemon's range, replies end in CR LF, and only loopback ends the program.
// The first byte says whether the datagram came from loopback.
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/fuzz_station.h"
#include "remote/cwdaemon_protocol.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool loopback = data[0] & 1;
    const std::string_view datagram(reinterpret_cast<const char*>(data) + 1, size - 1);
    fuzz::CheckingStation station;
    remote::cwdaemon::Session session(station);
    for (int round = 0; round < 2; ++round) {  // twice: an ESC h stored the first time replies the second
        const remote::cwdaemon::Action a = session.handle(datagram, loopback);
        if (a.tuneSeconds) check(*a.tuneSeconds >= 1 && *a.tuneSeconds <= remote::cwdaemon::longestTuneSeconds);
        if (a.replyWhenKeyed) check(a.replyWhenKeyed->size() >= 2 && a.replyWhenKeyed->substr(a.replyWhenKeyed->size() - 2) == "\r\n");
        check(a.exitRefused == (a.kind == remote::cwdaemon::Request::Kind::exit && !loopback));
    }
    check(loopback || station.exits == 0);
    const remote::cwdaemon::Request r = remote::cwdaemon::parse(datagram);
    if (r.kind == remote::cwdaemon::Request::Kind::text) check(r.text.size() <= datagram.size());
    return 0;
}
