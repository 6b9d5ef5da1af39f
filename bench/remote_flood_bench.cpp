// SPDX-License-Identifier: GPL-3.0-or-later
// The keying thread's timing while clients flood the rigctld face: the whole
// engine as Pelmar and pelmard run it (controller on an owner thread that
// also serves the station face, transmit thread with its wake-up tuning,
// serial link into the pty fixture) keys a fixed message, once with nobody
// connected and once with clients sending "f", "\get_beacon" and junk as
// fast as the listener takes them. Prints markdown rows; asserts nothing.
// Run build/bin/remote_flood_bench [--quick].
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/line_timing.h"
#include "bench/stamping_port.h"
#include "keying/character_schedule.h"
#include "engine/controller.h"
#include "engine/station_face.h"
#include "remote/listener.h"
#include "tests/pelmar/fake_view.h"
#include "tests/pelmar/owner_thread.h"

namespace {

using namespace std::chrono_literals;
using bench::TimedRun;

struct Row {
    const char* name;
    double elementSeconds;
};
const Row rows[] = {
    {"ASK 20 ms", 0.02},
    {"ASK 100 ms", 0.1},
};
// Each client runs a writer and a reader thread, so four of them put eight threads in competition
// with the engine.
constexpr int floodClients = 4;
// What each client sends over and over: reads, a state dump, an unknown
// command, bytes that are no text, and a line far over the limit.
const std::string floodChunk = "f\n\\get_beacon\nxyzzy 1 2 3\n\x01\x02\xff\xfe\n" + std::string(5000, 'A') + "\n";

// These values have to agree with the "bench" preset that setupFile() writes: the plan is computed
// from the ones here, while the engine keys from the file.
keying::KeyingParameters parametersOf(const Row& row) { return {0, row.elementSeconds, 5, "05"}; }

// Appends whole messages until the planned commands, not the characters, reach the number asked
// for; a character takes several commands, so the text is shorter than that number.
std::string messageFor(const Row& row, std::size_t commands) {
    const std::string message = "CQ CQ DE TEST TEST = RST 599 5NN 73 TU K ";
    std::string text = message;
    while (bench::characterPlan(text, parametersOf(row)).commands.size() < commands) text += message;
    return text;
}

// Writes the setup the controller loads: the pty's path as the port, then the line and frequency
// fields, the preset under test and nine fillers to make ten. The process id in the name keeps two
// benchmarks running at once apart; runEngine() deletes the file, so each run writes it anew.
std::string setupFile(const std::string& port, const Row& row) {
    const std::string path = "/tmp/remote-flood-bench-" + std::to_string(::getpid()) + ".SET";
    std::ofstream out(path, std::ios::binary);
    out << port << "\r\n9600\r\n20000000\r\n136500\r\n0\r\nbench,0,5," << row.elementSeconds << "\r\n";
    for (int k = 1; k < 10; ++k) out << "p" << k << ",0,0,0.1\r\n";
    out << "A\r\nB\r\nC\r\nD\r\n";
    return path;
}

// A client that writes its chunk and reads the answers, each on a thread of
// its own, until stopped; counts the bytes answered.
class FloodClient {
public:
    explicit FloodClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // When the connection fails no thread is started; the destructor's joinable() checks allow
        // for that, and answered() stays 0.
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        writer_ = std::thread([this] {
            // send() blocks while the socket's buffer is full, which paces the flood to what the
            // listener takes. MSG_NOSIGNAL makes a closed connection end the loop with an error,
            // where SIGPIPE would end the benchmark.
            while (!stop_ && ::send(fd_, floodChunk.data(), floodChunk.size(), MSG_NOSIGNAL) > 0) {
            }
        });
        // Answers are drained on a separate thread so that a writer blocked in send() cannot keep
        // them from being read.
        reader_ = std::thread([this] {
            char buffer[65536];
            for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;) answered_ += static_cast<std::size_t>(n);
        });
    }
    ~FloodClient() {
        // The flag alone cannot wake a thread blocked in send() or recv(); the shutdown does that.
        // The descriptor is closed only after both joins, so neither thread can use a number that
        // has since been given to another file.
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        if (writer_.joinable()) writer_.join();
        if (reader_.joinable()) reader_.join();
        ::close(fd_);
    }
    std::size_t answered() const { return answered_; }

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    // Atomic because runEngine() reads the count while the reader thread is still adding to it.
    std::atomic<std::size_t> answered_{0};
    std::thread writer_, reader_;
};

struct Result {
    TimedRun run;
    std::string scheduling;
    std::size_t answeredBytes = 0;
};

Result runEngine(const Row& row, const std::string& text, int clients) {
    Result r;
    r.run = bench::characterPlan(text, parametersOf(row));
    std::unique_ptr<testing_support::PtyExciter> farEnd = bench::openFarEnd();
    const std::string file = setupFile(farEnd->slavePath(), row);
    pelmar::testing::FakeView view;
    pelmar::SystemUtcClock utc;
    pelmar::FixedClockSync clockSync({true, true, 0});
    auto owned = std::make_unique<bench::StampingPort>(r.run);
    bench::StampingPort& port = *owned;
    pelmar::testing::OwnerThreadForTests owner;
    std::unique_ptr<pelmar::Controller> controller;
    owner.run([&] {
        controller = std::make_unique<pelmar::Controller>(view, utc, clockSync, std::move(owned),
                                                          pelmar::ControllerOptions{file, 0ms});
        controller->startTransmitThread(pelmar::WakeUpTuning{});
        controller->initialiseDialog();
    });
    pelmar::StationFace station(owner, *controller, view, clockSync);
    remote::ListenerOptions options;
    options.rigctld = remote::Endpoint{"127.0.0.1", 0};
    std::string error;
    std::unique_ptr<remote::Listener> listener = remote::Listener::start(station, options, error);
    if (!listener) r.run.note = error;
    std::vector<std::unique_ptr<FloodClient>> flood;
    for (int i = 0; listener && i < clients; ++i) flood.push_back(std::make_unique<FloodClient>(listener->rigctldPort()));
    std::this_thread::sleep_for(200ms);  // the flood under way before the keying starts
    owner.run([&] {
        view.selectEntry(pelmar::Control::modePresetCombo, 0);
        controller->onModePreset();
        view.type(text);
        controller->onSendData();
    });
    std::size_t bytes = 0;
    for (const std::string& c : r.run.commands) bytes += c.size();
    if (!farEnd->waitForBytes(bytes, std::chrono::seconds(30 + static_cast<long>(3 * r.run.idealSeconds.back()))))
        r.run.note = "the line fell silent";
    r.run.cpuSeconds = port.writerCpuSeconds();
    r.scheduling = port.scheduling();
    for (const auto& c : flood) r.answeredBytes += c->answered();
    flood.clear();
    listener.reset();
    port.stopStamping();  // the end's carrier-off is not the run's
    const auto received = farEnd->received();
    owner.run([&] { controller->shutdown(); });
    owner.stop();
    std::remove(file.c_str());
    if (port.written() != r.run.commands) r.run.note = "written commands differ from the schedule";
    if (r.run.note.empty()) bench::takeArrivals(r.run, received);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t commands = bench::commandsPerRow(argc, argv, "Pelmar's keying while rigctld clients flood");
    std::printf("The engine as Pelmar runs it (exact timers + RT), its controller on an owner thread that serves\n"
                "the station face, keys the same message with no client and with %d clients flooding the\n"
                "rigctld listener (\"f\", \"\\get_beacon\", an unknown command, binary bytes and a 5000-byte line,\n"
                "over and over, reading every answer). Error against the ideal schedule in µs, as keying_bench.\n\n",
                floodClients);
    bench::printTableHead(stdout);
    for (const Row& row : rows) {
        const std::string text = messageFor(row, commands);
        // The quiet run comes first as the baseline, with the same text. Runs follow one another,
        // so no two engines compete for the processor.
        for (int clients : {0, floodClients}) {
            const Result r = runEngine(row, text, clients);
            // The ideal length, up to the last command, serves as the divisor for the answer rate:
            // 2,048,000 bytes over 20 s print as 100 KiB/s. A length of 0 prints 0.
            const double seconds = r.run.idealSeconds.back();
            char variant[160];
            if (clients == 0)
                std::snprintf(variant, sizeof variant, "no clients (%s)", r.scheduling.c_str());
            else
                std::snprintf(variant, sizeof variant, "%d clients flooding, %.0f KiB/s answered (%s)", clients,
                              seconds > 0 ? static_cast<double>(r.answeredBytes) / 1024 / seconds : 0.0,
                              r.scheduling.c_str());
            bench::printTableRow(stdout, row.name, variant, r.run);
        }
    }
    std::printf("\n%s; %s\n", bench::machineLine().c_str(), bench::farEndScheduling().c_str());
    return 0;
}
