// SPDX-License-Identifier: GPL-3.0-or-later
// The listeners' pump; see listener.h. The sessions decide what to answer
// and the guard when the carrier goes off; this moves bytes, keeps the
// clients, and turns the Station's "typed text keyed" calls into wake-ups.
// What it asks of the system goes through sockets.h.
#include "remote/listener.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "remote/cwdaemon_protocol.h"
#include "remote/rigctld_protocol.h"
#include "remote/sockets.h"

namespace remote {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t readChunk = 4096;           // per client and round: a flood waits its turn
constexpr std::size_t pendingOutputBound = 65536; // a client that does not read is not read from
constexpr std::size_t datagramsPerRound = 16;
constexpr std::size_t pendingRepliesBound = 64;
// Every cwdaemon sender shares this one id in the guard. Ids for rigctld clients start at 1, so
// none can collide with it.
constexpr ClientId cwdaemonClient = 0;

// The cast cuts off fractions: 90.9 s reads as "90 s".
std::string secondsText(SteadyClock::duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count()) + " s";
}

// Where the Station's calls land: a token queue and the signal that wakes
// the pump. Shared, so a call that comes after the listener has gone still
// has something to write to.
struct WakeQueue {
    // The token is queued before the signal is raised, so a pump woken by the signal finds it.
    void push(std::uint64_t token) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            tokens.push_back(token);
        }
        signal.signal();
    }
    // The signal is cleared before the tokens are taken. A push in between costs at most one
    // wake-up with nothing to do; in the other order its signal could be wiped and its token left
    // lying until something else woke the pump.
    std::vector<std::uint64_t> take() {
        signal.clear();
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(tokens, {});
    }
    WakeSignal signal;
    std::mutex mutex;
    std::vector<std::uint64_t> tokens;
};

// One rigctld connection. It goes from closing, when answers are still owed, to gone, when nothing
// more is served, and dropGoneClients() then frees it. An entry may be marked gone in mid-round
// but not erased, because the round holds pointers to it.
struct Client {
    Client(ClientId id, Socket fd, std::string peer, Station& station, SteadyClock::time_point now)
        : id(id), fd(fd), peer(std::move(peer)), session(station), lastHeard(now) {}
    ClientId id;
    Socket fd;
    std::string peer;
    rigctld::Session session;
    SteadyClock::time_point lastHeard;  // its connection, or the last bytes it sent
    std::string output;
    // 0 means no wait, which works because tokens start at 1.
    std::uint64_t waitToken = 0;   // the wake-up its \wait_morse waits for
    bool closing = false;          // ends once its output is sent
    bool released = false;         // its hold on the carrier given up
    bool gone = false;
};

// A cwdaemon reply held back until its token comes out of the wake queue. A newer reply goes to
// the back, so the front is the oldest.
struct PendingReply {
    std::uint64_t token;
    PeerAddress to;
    std::string text;
};

}  // namespace

struct Listener::Pump {
    // The guard reads this->options because the parameter has been moved from by then. That needs
    // options to stay declared before guard, as members are initialized in order of declaration.
    Pump(Station& station, ListenerOptions options) : station(station), options(std::move(options)), guard(this->options.tuneLimit), cw(station) {}
    // This also runs when start() gives up halfway: if the UDP bind fails, the TCP socket already
    // bound is closed here.
    ~Pump() {
        closeSocket(tcpFd);
        closeSocket(udpFd);
    }

    void log(const std::string& text) {
        if (options.log) options.log(text);
    }
    void run();
    void acceptClients();
    Client* idlestClient(SteadyClock::time_point now);
    void readClient(Client& client);
    void writeClient(Client& client);
    void apply(Client& client, rigctld::Output&& out);
    void receiveDatagrams();
    void wakeUps();
    void carrierDeadline();
    void dropGoneClients();
    void release(Client& client);
    std::uint64_t watchTypedText();

    Station& station;
    ListenerOptions options;
    CarrierGuard guard;
    cwdaemon::Session cw;
    std::shared_ptr<WakeQueue> wake = std::make_shared<WakeQueue>();
    Socket tcpFd = noSocket, udpFd = noSocket;
    WakeSignal stop;
    int tcpPort = 0, udpPort = 0;
    std::list<Client> clients;
    ClientId nextClient = 1;
    std::uint64_t nextToken = 1;
    std::deque<PendingReply> replies;
    std::thread thread;
};

// The callback holds a weak pointer and no pointer to the Pump, so a call after the Pump has gone
// finds no queue and does nothing. It only queues a token; sessions, clients and replies are
// touched by the pump's own thread in wakeUps().
std::uint64_t Listener::Pump::watchTypedText() {
    const std::uint64_t token = nextToken++;
    std::weak_ptr<WakeQueue> target = wake;
    station.whenTypedTextKeyed([target, token] {
        if (auto queue = target.lock()) queue->push(token);
    });
    return token;
}

// The one silent longest beyond the idle limit; never one whose
// \wait_morse waits for the station, as its silence is ours.
Client* Listener::Pump::idlestClient(SteadyClock::time_point now) {
    Client* idlest = nullptr;
    for (Client& client : clients) {
        // Silence of exactly the idle limit is not enough to lose the slot.
        if (client.gone || client.session.waiting() || now - client.lastHeard <= options.idleLimit) continue;
        if (!idlest || client.lastHeard < idlest->lastHeard) idlest = &client;
    }
    return idlest;
}

// Clients that connect and send nothing must not lock the others out: with
// every slot taken, the idlest beyond the limit makes room. It is only marked
// gone here; the round's end closes it, as the poll set still points at it.
void Listener::Pump::acceptClients() {
    for (;;) {
        PeerAddress peer;
        const Socket fd = acceptClient(tcpFd, peer);
        if (fd == noSocket) return;  // none waiting, or a client gone before it was taken
        const std::string text = addressText(peer);
        const auto now = SteadyClock::now();
        // Clients marked gone stay in the list until the round ends. Counting them would make a
        // second newcomer in the same round push out another client for a slot already freed.
        const auto live = std::count_if(clients.begin(), clients.end(), [](const Client& c) { return !c.gone; });
        if (static_cast<std::size_t>(live) >= options.maxClients) {
            Client* idlest = idlestClient(now);
            if (!idlest) {
                closeSocket(fd);
                log("rigctld: " + text + " refused: " + std::to_string(options.maxClients) +
                    " clients already, none silent for over " + secondsText(options.idleLimit));
                continue;
            }
            idlest->gone = true;
            log("rigctld: " + idlest->peer + " dropped: silent for " + secondsText(now - idlest->lastHeard) +
                " with every one of the " + std::to_string(options.maxClients) + " slots taken; " + text +
                " takes its slot");
        }
        // A std::list does not move its elements when it grows, so the pointers this round holds
        // in run() stay good. The new client is first polled in the next round.
        clients.emplace_back(nextClient++, fd, text, station, now);
        log("rigctld: " + text + " connected");
    }
}

// Both ways into a session, received bytes and a finished wait, end here. The reply is only
// appended to the output; writeClient() sends it.
void Listener::Pump::apply(Client& client, rigctld::Output&& out) {
    client.output += out.reply;
    for (const std::string& notice : out.notices) log("rigctld: " + client.peer + ": " + notice);
    // No length is given, so only the tune limit ends this hold.
    if (out.carrier == rigctld::Output::Carrier::switchedOn) guard.switchedOn(client.id, SteadyClock::now());
    if (out.carrier == rigctld::Output::Carrier::switchedOff) guard.switchedOff();
    if (out.waiting) client.waitToken = watchTypedText();
    if (out.close) client.closing = true;
}

void Listener::Pump::readClient(Client& client) {
    char buffer[readChunk];
    const Moved in = receiveSome(client.fd, buffer, sizeof buffer);
    if (in.status == Transfer::closed || in.status == Transfer::failed) {
        // Gone, or only its sending half: what it asked is still answered,
        // but the carrier it keyed goes now.
        release(client);
        // A client that closed its sending half during a \wait_morse stays until the wait is over
        // and its answer has been written. After a failure nothing can be delivered, so it goes at
        // once.
        if (in.status == Transfer::closed && (client.session.waiting() || !client.output.empty()))
            client.closing = true;
        else
            client.gone = true;
        return;
    }
    if (in.status == Transfer::moved) {
        client.lastHeard = SteadyClock::now();
        apply(client, client.session.receive(std::string_view(buffer, in.bytes)));
    }
}

// Sends until the output is empty or the socket takes no more. What is left stays in the output,
// and run() watches the socket for writing as long as there is some.
void Listener::Pump::writeClient(Client& client) {
    while (!client.output.empty()) {
        const Moved out = sendSome(client.fd, client.output.data(), client.output.size());
        if (out.status != Transfer::moved) {
            if (out.status != Transfer::wouldBlock) client.gone = true;
            return;
        }
        client.output.erase(0, out.bytes);
    }
    // Reached only with the output empty, so a closing client goes once it has no wait pending
    // either.
    if (client.closing && !client.session.waiting()) client.gone = true;
}

void Listener::Pump::receiveDatagrams() {
    for (std::size_t i = 0; i < datagramsPerRound; ++i) {
        // One byte beyond the limit, so that a datagram of 4097 bytes shows as too long and is not
        // mistaken for one of exactly 4096.
        char buffer[cwdaemon::maxDatagramBytes + 1];
        PeerAddress from;
        const Datagram in = receiveDatagram(udpFd, buffer, sizeof buffer, from);
        if (in.status != Transfer::moved) return;
        const std::size_t size = in.bytes;
        const std::string peer = addressText(from);
        if (in.truncated || size > cwdaemon::maxDatagramBytes) {
            log("cwdaemon: request from " + peer + " refused: over " + std::to_string(cwdaemon::maxDatagramBytes) + " bytes");
            continue;
        }
        const cwdaemon::Action a = cw.handle(std::string_view(buffer, size), isLoopback(from));
        if (a.kind == cwdaemon::Request::Kind::refused) log("cwdaemon: request from " + peer + " refused");
        if (a.notice) log("cwdaemon: " + peer + ": " + *a.notice);
        if (a.kind == cwdaemon::Request::Kind::exit)
            log(a.exitRefused ? "cwdaemon: exit request from " + peer + " ignored: not from this machine"
                              : "cwdaemon: exit requested by " + peer);
        if (a.tuneSeconds) {
            // The session has already switched the carrier on; this records the hold, so that
            // carrierDeadline() can end it.
            guard.switchedOn(cwdaemonClient, SteadyClock::now(), std::chrono::seconds(*a.tuneSeconds));
            log("cwdaemon: " + peer + " tunes for " + std::to_string(*a.tuneSeconds) + " s");
        }
        if (a.abort) {
            replies.clear();
            // Only cwdaemon's own hold is given up. If a rigctld client has keyed the carrier too,
            // clientLeft() is false and it stays on.
            if (guard.clientLeft(cwdaemonClient)) station.carrierOff();
        }
        if (a.replyWhenKeyed) {
            if (replies.size() >= pendingRepliesBound) {
                log("cwdaemon: " + std::to_string(pendingRepliesBound) + " replies wait for their text to be keyed: the oldest, to " +
                    addressText(replies.front().to) + ", will not be sent");
                // The dropped reply's token still arrives later; wakeUps() then finds no match and
                // passes over it.
                replies.pop_front();
            }
            // Token 0 matches no wake-up. The next line puts in the real one.
            replies.push_back({0, from, *a.replyWhenKeyed});
            replies.back().token = watchTypedText();
        }
    }
}

void Listener::Pump::wakeUps() {
    for (std::uint64_t token : wake->take()) {
        for (Client& client : clients)
            if (client.waitToken == token && !client.gone) {
                // Cleared before apply(), which stores a new token if the session goes on to wait
                // again.
                client.waitToken = 0;
                apply(client, client.session.typedTextKeyed());
            }
        for (auto it = replies.begin(); it != replies.end(); ++it)
            if (it->token == token) {
                sendDatagram(udpFd, it->text, it->to);
                replies.erase(it);
                // The erase has made the iterator invalid, so the loop must not go on.
                break;
            }
    }
}

void Listener::Pump::carrierDeadline() {
    const auto now = SteadyClock::now();
    // Read before expire(), which ends the hold; afterwards heldFor() would give zero.
    const auto heldFor = guard.heldFor(now);
    if (!guard.expire(now)) return;
    station.carrierOff();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(heldFor).count();
    log("carrier switched off after " + std::to_string(seconds) + " s: a client's carrier ends at the tune limit (" +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(guard.tuneLimit()).count()) +
        " s) or its tune's length");
}

void Listener::Pump::release(Client& client) {
    // A client that hangs up is released in readClient() and comes here again from
    // dropGoneClients(). The flag makes the second call do nothing.
    if (std::exchange(client.released, true)) return;
    if (guard.clientLeft(client.id)) {
        station.carrierOff();
        log("carrier switched off: " + client.peer + " keyed it and left");
    }
}

// Must run after the round has finished with its polled pointers, since erasing a client leaves
// its pointer dangling.
void Listener::Pump::dropGoneClients() {
    for (auto it = clients.begin(); it != clients.end();) {
        if (!it->gone) {
            ++it;
            continue;
        }
        closeSocket(it->fd);
        release(*it);
        log("rigctld: " + it->peer + " left");
        it = clients.erase(it);
    }
}

// The first four watches have fixed places: stop, wake-up, TCP, UDP. Client i of polled sits at 4
// + i, so both vectors must be filled in step. Each round rebuilds them, as clients come and go.
void Listener::Pump::run() {
    std::vector<SocketWatch> fds;
    std::vector<Client*> polled;
    for (;;) {
        fds.clear();
        polled.clear();
        fds.push_back({.socket = stop.waitOn(), .read = true});
        fds.push_back({.socket = wake->signal.waitOn(), .read = true});
        fds.push_back({.socket = tcpFd, .read = true});  // an absent face is skipped
        fds.push_back({.socket = udpFd, .read = true});
        for (Client& client : clients) {
            // A client that leaves 65536 bytes of answers unread, or whose session holds more than
            // two full lines of input, is not read until that drains. Its further requests wait in
            // the socket, and memory stays bounded.
            const bool room = client.output.size() < pendingOutputBound && client.session.buffered() <= rigctld::maxLineBytes * 2;
            fds.push_back({.socket = client.fd, .read = !client.closing && room, .write = !client.output.empty()});
            polled.push_back(&client);
        }
        int timeout = -1;
        if (const auto deadline = guard.deadline()) {
            // Rounded up: with 0.4 ms left, rounding down would give a timeout of 0 and spin until
            // the deadline. A deadline already past is clamped to 0, and the upper bound of
            // 86400000 ms fits an int.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - SteadyClock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 24 * 3600 * 1000));
        }
        if (std::string error; !waitForSockets(fds, timeout, error)) {
            log("listeners stopped: " + error);
            break;
        }
        if (fds[0].any()) break;
        // Called in every round, since a wait that ended by timeout reports no socket. It comes
        // before the requests, so a hold that has run out ends before new ones are handled.
        carrierDeadline();
        if (fds[1].any()) wakeUps();
        if (fds[2].any()) acceptClients();
        if (fds[3].any()) receiveDatagrams();
        // Goes through polled and not clients: those accepted in this round have no watch yet.
        // acceptClients() may also have marked a polled one gone, which is skipped.
        for (std::size_t i = 0; i < polled.size(); ++i) {
            Client& client = *polled[i];
            if (client.gone) continue;  // dropped for a new client this round
            const SocketWatch& ready = fds[4 + i];
            if (client.closing && ready.hungUp)
                client.gone = true;  // reset while its answer waited: nobody to answer
            else if (ready.readable || ready.hungUp)
                readClient(client);
            // Called whether or not the socket was reported writable, so an answer made in this
            // round leaves at once and a closing client with nothing left to send is marked gone.
            if (!client.gone) writeClient(client);
        }
        dropGoneClients();
    }
    for (Client& client : clients) client.gone = true;
    dropGoneClients();
    // Dropping the clients has released their holds. What may remain is cwdaemon's tune, which has
    // no connection whose end would release it.
    if (guard.held()) {
        guard.switchedOff();
        station.carrierOff();
        log("carrier switched off: the listeners stop");
    }
}

std::unique_ptr<Listener> Listener::start(Station& station, ListenerOptions options, std::string& error) {
    auto pump = std::make_unique<Pump>(station, std::move(options));
    if (!pump->stop.ready() || !pump->wake->signal.ready()) {
        error = "the listeners' wake-up could not be made";
        return nullptr;
    }
    if (const auto& e = pump->options.rigctld) {
        if ((pump->tcpFd = bindTcp(*e, error)) == noSocket) {
            // The bind leaves the reason in error; the face's name goes in front of it.
            error = "rigctld: " + error;
            return nullptr;
        }
        pump->tcpPort = boundPort(pump->tcpFd);
        pump->log("rigctld: listening on " + Endpoint{e->address, pump->tcpPort}.text());
    }
    if (const auto& e = pump->options.cwdaemon) {
        if ((pump->udpFd = bindUdp(*e, error)) == noSocket) {
            error = "cwdaemon: " + error;
            return nullptr;
        }
        pump->udpPort = boundPort(pump->udpFd);
        pump->log("cwdaemon: listening on " + Endpoint{e->address, pump->udpPort}.text());
    }
    // The Pump stays where it is on the heap when its unique_ptr moves, so the thread may keep
    // this pointer. The thread starts last, once sockets and ports are set, and no failure path
    // above has a running thread to join.
    Pump* p = pump.get();
    pump->thread = std::thread([p] { p->run(); });
    // The constructor is private, out of reach of std::make_unique.
    return std::unique_ptr<Listener>(new Listener(std::move(pump)));
}

Listener::Listener(std::unique_ptr<Pump> pump) : pump_(std::move(pump)) {}

// The thread must have ended before pump_ is destroyed, as run() uses the Pump to its last line.
// It also uses the Station on its way out, so the Station must outlive the listener. Do not
// destroy the listener from its own log callback on that thread: it would be joining itself.
Listener::~Listener() {
    pump_->stop.signal();
    pump_->thread.join();
}

// Both ports are set before the thread starts and do not change afterwards, so they can be read
// without a lock.
int Listener::rigctldPort() const { return pump_->tcpPort; }
int Listener::cwdaemonPort() const { return pump_->udpPort; }

}  // namespace remote
