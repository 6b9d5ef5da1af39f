// Where the rigctld and cwdaemon listeners start, on the addresses the
// command line gave (already checked: loopback, or --allow-remote). Until
// the protocol faces are part of the build there is none to start.
#include "pelmard/listeners.h"

namespace pelmard {

std::unique_ptr<Listeners> startListeners(remote::Station&, const RemoteOptions&, EventLog&) {
    return std::make_unique<Listeners>();
}

}  // namespace pelmard
