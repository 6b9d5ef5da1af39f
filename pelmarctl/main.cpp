// SPDX-License-Identifier: GPL-3.0-or-later
// pelmarctl: sends one request to a station's rigctld face (TCP) and prints
// the answer, or one datagram to its cwdaemon face (UDP). The exit status
// says how it went: 0 done, 1 refused (RPRT -n), 2 bad command line, 3 no
// station reached (nor one that answers as a station does).
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "remote/endpoint.h"
#include "remote/rigctld_answer.h"
#include "remote/sockets.h"

namespace {

// main() splits argv at the command's first word, parses the options before it and joins the rest
// into one request. Once the endpoint is settled, one of two request functions does the work, and
// its return value becomes the exit status. Both send once and then wait in readable() against a
// steady-clock deadline set after the send, so connecting does not count towards --timeout. The
// TCP side collects bytes until the station closes and judges the answer as a whole; the UDP side
// reads at most one datagram. Bad options are refused before a socket is opened.
const exciter::OptionSpec options[] = {
    {"connect", 0, "ADDR:PORT", "the station's face (default 127.0.0.1:4532, with --cwdaemon 127.0.0.1:6789)"},
    {"cwdaemon", 0, nullptr, "send the words as one cwdaemon datagram instead"},
    {"escape", 0, "CODE", "with --cwdaemon: send ESC and CODE (4 stops, 220 sets 20 wpm, c5 tunes 5 s)"},
    {"timeout", 0, "SECONDS", "how long to wait for the answer (default 30; 0 waits for ever)"},
};

const exciter::ProgramSpec program = {
    "pelmarctl",
    "       pelmarctl [OPTION]... COMMAND [ARG]...\n"
    "Sends one rigctld request (\"f\", \"F 136000\", \"b CQ DE N0CALL\", \"\\get_beacon\") to a\n"
    "station and prints its answer; with --cwdaemon, sends the words as text to key.\n",
    options,
};

constexpr int statusRefused = 1, statusUnreached = 3;

// The options end where the command begins: the first word that is not an
// option or an option's value.
int commandStart(int argc, char** argv) {
    // Starts at 1 to pass over the program's name. The result is an index into argv, and equals
    // argc when no command follows.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") return i + 1;
        // A lone "-" or an empty word counts as the command, not as an option.
        if (arg.size() < 2 || arg[0] != '-') return i;
        // These options take the next word as their value, so it is stepped over: in "--timeout 5
        // f" the 5 is skipped and the result is 3, the index of "f". The form "--timeout=5" is one
        // word and needs no step. A new option with a value must be added here too, or its value
        // would be taken for the command.
        if (arg == "-C" || arg == "--directory" || arg == "--connect" || arg == "--escape" || arg == "--timeout") ++i;
    }
    return argc;
}

// Waits for `fd` to be readable until `deadline`; false on timeout.
bool readable(int fd, std::chrono::steady_clock::time_point deadline, bool forever) {
    for (;;) {
        int wait = -1;
        if (!forever) {
            // Rounded up, so that a last 0.4 ms waits 1 ms instead of counting as 0 and giving up
            // before the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            // One poll lasts an hour at most, which fits poll's int; a longer wait goes round the
            // loop again.
            wait = static_cast<int>(std::min<long long>(left, 3600 * 1000));
        }
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, wait);
        // Also true when the peer has closed or the socket holds an error: the caller's recv()
        // then tells which.
        if (n > 0) return true;
        // A signal only interrupts the wait, and the time left is worked out afresh. Any other
        // failure of poll looks like a timeout to the caller.
        if (n < 0 && errno != EINTR) return false;
    }
}

// The answer's first line for a message: at most 60 bytes, anything but
// printable ASCII as \xNN.
std::string firstLine(const std::string& answer) {
    std::string text;
    // Unsigned, so that bytes from 0x80 up compare and print as 80 to ff instead of as negative
    // numbers. The cut at 60 comes before the escaping, so the text can grow to 240 characters.
    for (unsigned char c : answer.substr(0, answer.find('\n')).substr(0, 60)) {
        if (c >= 0x20 && c < 0x7f) {
            text += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        }
    }
    return text;
}

int rigctldRequest(const remote::Endpoint& endpoint, const std::string& request, double timeout) {
    std::string error;
    const int fd = remote::connectTo(endpoint, SOCK_STREAM, error);
    if (fd < 0) {
        std::fprintf(stderr, "pelmarctl: %s\n", error.c_str());
        return statusUnreached;
    }
    const std::string line = request + "\n";
    // MSG_NOSIGNAL turns a connection closed by the peer into an error return, where SIGPIPE would
    // end the program without a message or its exit status.
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        std::fprintf(stderr, "pelmarctl: cannot send to %s: %s\n", endpoint.text().c_str(), std::strerror(errno));
        ::close(fd);
        return statusUnreached;
    }
    ::shutdown(fd, SHUT_WR);  // the station answers, then closes
    // One deadline for the whole answer: bytes that trickle in do not extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeout));
    std::string answer;
    for (;;) {
        if (!readable(fd, deadline, timeout == 0)) {
            std::fputs(answer.c_str(), stdout);
            std::fprintf(stderr, "pelmarctl: no answer from %s\n", endpoint.text().c_str());
            ::close(fd);
            return statusUnreached;
        }
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (answer.empty()) {
        std::fprintf(stderr, "pelmarctl: %s closed without an answer\n", endpoint.text().c_str());
        return statusUnreached;
    }
    // Another server on the port (a web server's "400 Bad Request") is no
    // station: its bytes are not printed as if they were an answer.
    if (!remote::rigctld::isAnswerTo(request, answer)) {
        std::fprintf(stderr, "pelmarctl: %s answered \"%s\", which is no rigctld answer: is that the station's rigctld port?\n",
                     endpoint.text().c_str(), firstLine(answer).c_str());
        return statusUnreached;
    }
    std::fputs(answer.c_str(), stdout);
    // A refusal counts only where a reply can begin: at the start, or after a newline, ';' or '|'.
    // "RPRT -1" at position 0 gives status 1, while the same letters after a space inside some
    // returned text do not. The minus sign in the pattern leaves out "RPRT 0", which is success.
    for (std::size_t at = answer.find("RPRT -"); at != std::string::npos; at = answer.find("RPRT -", at + 1))
        if (at == 0 || answer[at - 1] == '\n' || answer[at - 1] == ';' || answer[at - 1] == '|') return statusRefused;
    return 0;
}

int cwdaemonRequest(const remote::Endpoint& endpoint, const std::string& datagram, double timeout) {
    std::string error;
    const int fd = remote::connectTo(endpoint, SOCK_DGRAM, error);
    if (fd < 0) {
        std::fprintf(stderr, "pelmarctl: %s\n", error.c_str());
        return statusUnreached;
    }
    if (::send(fd, datagram.data(), datagram.size(), 0) < 0) {
        std::fprintf(stderr, "pelmarctl: cannot send to %s: %s\n", endpoint.text().c_str(), std::strerror(errno));
        ::close(fd);
        return statusUnreached;
    }
    // A caret asks for the text back once keyed. Otherwise only a refusal
    // from the other end (nothing listening there) can come, and at once.
    const bool echo = datagram[0] != 27 && datagram.find('^') != std::string::npos;
    // Without an echo to wait for, --timeout is not used: a quarter of a second is left for a
    // refusal to arrive, and silence then counts as done.
    const double wait = echo ? timeout : 0.25;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(wait));
    int status = 0;
    // Waiting for ever needs both an echo and --timeout 0; otherwise a plain text with --timeout 0
    // would never return.
    if (readable(fd, deadline, echo && timeout == 0)) {
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // On a connected UDP socket, the refusal of an earlier datagram is reported here, by
        // recv(), and not by the send that caused it.
        if (n < 0) {
            std::fprintf(stderr, "pelmarctl: %s: %s\n", endpoint.text().c_str(), std::strerror(errno));
            status = statusUnreached;
        } else {
            std::fwrite(buffer, 1, static_cast<std::size_t>(n), stdout);
        }
    } else if (echo) {
        std::fprintf(stderr, "pelmarctl: no reply from %s\n", endpoint.text().c_str());
        status = statusUnreached;
    }
    ::close(fd);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const int start = commandStart(argc, argv);
    // Given `start` in place of argc, the parser never sees the command's words, so an argument
    // such as "-20" reaches the station instead of being read as an option.
    const exciter::CommandLine line = exciter::parseCommandLine(program, start, argv);
    if (auto status = exciter::handleCommonOptions(program, line)) return *status;
    bool cwdaemon = false;
    std::string connect, escape;
    double timeout = 30;
    for (const exciter::GivenOption& given : line.options) {
        const std::string name = given.option->longName;
        if (name == "connect") connect = given.value;
        if (name == "cwdaemon") cwdaemon = true;
        if (name == "escape") escape = given.value;
        if (name == "timeout") {
            char* end = nullptr;
            timeout = std::strtod(given.value.c_str(), &end);
            // An empty value would parse as 0 and wait for ever, and *end catches trailing text
            // such as "5s". Written as !(timeout >= 0), the test also refuses NaN. The upper limit
            // keeps the later conversion to clock ticks from overflowing.
            if (given.value.empty() || *end || !(timeout >= 0) || timeout > 1e6)
                return exciter::usageError(program, "'" + given.value + "' is not a number of seconds");
        }
    }
    std::string words;
    // Words are joined by single spaces: F and 136000 become "F 136000".
    for (int i = start; i < argc; ++i) words += (i > start ? " " : "") + std::string(argv[i]);
    if (!escape.empty() && !cwdaemon) return exciter::usageError(program, "--escape goes with --cwdaemon");
    if (!escape.empty() && !words.empty()) return exciter::usageError(program, "either --escape or words to key, not both");
    if (escape.empty() && words.empty()) return exciter::usageError(program, "no command given");
    if (words.size() > 4096) return exciter::usageError(program, "the request is over 4096 bytes");

    remote::Endpoint endpoint{remote::loopbackAddress, cwdaemon ? remote::cwdaemonPort : remote::rigctldPort};
    if (!connect.empty()) {
        std::string error;
        const auto given = remote::parseEndpoint(connect, error);
        if (!given) return exciter::usageError(program, error);
        endpoint = *given;
        // A value without a colon supplies only the port: the address is set to loopback whatever
        // the parser put there.
        if (connect.find(':') == std::string::npos) endpoint.address = remote::loopbackAddress;
    }
    // The code follows ESC as text, so 220 is sent as four bytes: 1b 32 32 30.
    if (cwdaemon) return cwdaemonRequest(endpoint, escape.empty() ? words : "\x1b" + escape, timeout);
    return rigctldRequest(endpoint, words, timeout);
}
