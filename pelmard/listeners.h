// SPDX-License-Identifier: GPL-3.0-or-later
// The remote protocols' listeners of pelmard, each speaking to the station:
// started once the station is up, stopped (joined) before it goes down. The
// one place where they are set up from the command line's addresses.
#pragma once

#include <memory>
#include <string>

#include "pelmard/event_log.h"
#include "pelmard/options.h"
#include "remote/station.h"

namespace pelmard {

class Listeners {
public:
    virtual ~Listeners() = default;  // stops them; no call reaches the station after it
};

// The faces `options` names, bound and served; what they log goes to `log`.
// Nothing, with the reason in `error` (the face and its address), when one
// cannot be bound: then none is left running.
std::unique_ptr<Listeners> startListeners(remote::Station& station, const RemoteOptions& options, EventLog& log,
                                          std::string& error);

}  // namespace pelmard
