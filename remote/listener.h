// SPDX-License-Identifier: GPL-3.0-or-later
// The network faces of a station: a TCP listener speaking rigctld and a UDP
// one speaking cwdaemon, served by one thread that is a pump around the pure
// sessions (rigctld_protocol.h, cwdaemon_protocol.h) and the carrier guard.
// It sleeps in poll() until a socket, a wake-up from the Station, a carrier
// deadline or the stop; every socket is non-blocking and every read bounded,
// so no client can hold up another, the keying, or the program's end.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "remote/carrier_guard.h"
#include "remote/endpoint.h"
#include "remote/station.h"

namespace remote {

inline constexpr std::size_t defaultMaxClients = 16;
// With every slot taken, a client silent for longer than this gives its slot
// to a new one; WSJT-X polls every second, so a live client never does.
inline constexpr std::chrono::seconds defaultIdleLimit{60};

struct ListenerOptions {
    std::optional<Endpoint> rigctld;   // off when empty
    std::optional<Endpoint> cwdaemon;  // off when empty
    std::chrono::steady_clock::duration tuneLimit = defaultTuneLimit;
    std::size_t maxClients = defaultMaxClients;          // rigctld connections at once
    std::chrono::steady_clock::duration idleLimit = defaultIdleLimit;
    std::function<void(const std::string& event)> log;   // one event per call, no newline; on the listener's thread, in start() on the caller's
};

class Listener {
public:
    // Binds every face `options` names, then starts the thread. Nothing, with
    // the reason in `error` ("rigctld: cannot listen on ..."), when a face
    // cannot be bound. The caller checks
    // remoteRefusal() first; this binds what it is given.
    static std::unique_ptr<Listener> start(Station& station, ListenerOptions options, std::string& error);
    // Stops and joins the thread; a carrier that clients keyed goes off.
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int rigctldPort() const;   // as bound (port 0 asks the system for one); 0 when off
    int cwdaemonPort() const;

    struct Pump;

private:
    explicit Listener(std::unique_ptr<Pump> pump);
    std::unique_ptr<Pump> pump_;
};

}  // namespace remote
