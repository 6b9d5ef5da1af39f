// SPDX-License-Identifier: GPL-3.0-or-later
// Where the rigctld and cwdaemon listeners start, on the addresses the
// command line gave (already checked: loopback, or --allow-remote): one
// remote::Listener serves both, its events logged as pelmard's own lines.
#include "pelmard/listeners.h"

#include <chrono>
#include <optional>

#include "remote/listener.h"

namespace pelmard {
namespace {

class RemoteListeners final : public Listeners {
public:
    explicit RemoteListeners(std::unique_ptr<remote::Listener> listener) : listener_(std::move(listener)) {}

private:
    std::unique_ptr<remote::Listener> listener_;
};

std::optional<remote::Endpoint> endpointOf(const std::optional<ListenAddress>& address) {
    if (!address) return std::nullopt;
    return remote::Endpoint{address->host, address->port};
}

}  // namespace

std::unique_ptr<Listeners> startListeners(remote::Station& station, const RemoteOptions& options, EventLog& log,
                                          std::string& error) {
    if (!options.rigctld && !options.cwdaemon) return std::make_unique<Listeners>();
    remote::ListenerOptions o;
    o.rigctld = endpointOf(options.rigctld);
    o.cwdaemon = endpointOf(options.cwdaemon);
    o.tuneLimit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(options.tuneLimitSeconds));
    // Any thread; the log's own thread writes them.
    o.log = [&log](const std::string& event) { log.write(Level::notice, event); };
    std::unique_ptr<remote::Listener> listener = remote::Listener::start(station, std::move(o), error);
    if (!listener) return nullptr;
    return std::make_unique<RemoteListeners>(std::move(listener));
}

}  // namespace pelmard
