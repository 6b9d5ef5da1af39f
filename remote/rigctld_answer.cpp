// SPDX-License-Identifier: GPL-3.0-or-later
// The answer check; see rigctld_answer.h. The request line is read as the
// session reads it (rigctld_protocol.cpp): an optional separator, a short
// name or a backslash and a long name, then the table's arguments; each
// request's answer is then taken from the front of the answer's lines.
#include "remote/rigctld_answer.h"

#include <string>
#include <vector>

#include "remote/rigctld_commands.h"

namespace remote::rigctld {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

bool isText(std::string_view text) {
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7f) return false;
    return true;
}

// "RPRT 0", "RPRT -11": a request's status.
bool isReport(std::string_view line) {
    if (line.substr(0, 5) != "RPRT ") return false;
    line.remove_prefix(5);
    if (line == "0") return true;
    if (line.size() < 2 || line.front() != '-') return false;
    for (char c : line.substr(1))
        if (c < '0' || c > '9') return false;
    return true;
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

class Reader {
public:
    explicit Reader(std::string_view answer) : lines_(linesOf(answer)) {}

    bool more() const { return next_ < lines_.size(); }
    bool done() const { return next_ == lines_.size(); }

    // One request's answer in the normal form: its status, or a getter's values.
    bool normal(const Command& command) {
        if (isReport(line())) {
            ++next_;
            return true;
        }
        if (!command.answersValues) return false;
        if (!command.labels[0]) {  // as many lines as the station has to say: the rest
            const bool labelled = std::string_view(command.longName) == "get_beacon";
            while (more()) {
                const std::string_view value = take();
                if (labelled && value.find(": ") == std::string_view::npos) return false;
            }
            return true;
        }
        // A frequency, a mode, a VFO, a flag: one word each.
        const std::size_t count = command.labels[1] ? 2 : 1;
        for (std::size_t i = 0; i < count; ++i) {
            if (!more()) return false;
            const std::string_view value = take();
            if (value.empty() || isReport(value) || value.find_first_of(" \t") != std::string_view::npos) return false;
        }
        return true;
    }

    // The extended form: the request echoed, its values, and its status, on
    // lines of their own or in one line between separators.
    bool extended(const Command& command, const std::vector<std::string>& args, char separator) {
        if (std::string_view(command.longName) == "chk_vfo") return take().substr(0, 8) == "ChkVFO: ";  // rigctld's short form
        std::string head = std::string(command.longName) + ":";
        for (const std::string& a : args) head += " " + a;
        if (separator != '\n') {
            const std::string_view l = take();
            const std::size_t last = l.rfind(separator);
            return l.substr(0, head.size()) == head && last != std::string_view::npos && last >= head.size() &&
                   isReport(l.substr(last + 1));
        }
        if (take() != head) return false;
        while (more())
            if (isReport(take())) return true;
        return false;
    }

    // A request the session ends the line at (an argument missing): its status ends the answer.
    bool lastReport() { return isReport(take()) && done(); }

private:
    std::string_view line() const { return lines_[next_]; }
    std::string_view take() { return lines_[next_++]; }

    std::vector<std::string_view> lines_;
    std::size_t next_ = 0;
};

}  // namespace

bool isAnswerTo(std::string_view request, std::string_view answer) {
    if (answer.empty() || answer.back() != '\n' || !isText(answer)) return false;
    if (!request.empty() && request.back() == '\r') request.remove_suffix(1);
    Reader reader(answer);
    std::size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < request.size() && blank(request[pos])) ++pos;
    };
    for (;;) {
        skipBlanks();
        if (pos >= request.size()) break;
        if (!reader.more()) return false;  // a request left unanswered
        char separator = 0;
        if (std::string_view("+;|,").find(request[pos]) != std::string_view::npos) {
            separator = request[pos] == '+' ? '\n' : request[pos];
            if (++pos >= request.size()) break;
        }
        const Command* command = nullptr;
        if (request[pos] == '\\') {
            const std::size_t start = ++pos;
            while (pos < request.size() && !blank(request[pos])) ++pos;
            command = findLong(request.substr(start, pos - start));
        } else {
            command = findShort(request[pos++]);
        }
        if (!command) return true;  // not this station's: whatever text another rigctld gives
        std::vector<std::string> args;
        if (command->arguments == restOfLine) {
            if (pos < request.size() && blank(request[pos])) ++pos;
            args.emplace_back(request.substr(pos));
            pos = request.size();
        }
        for (int i = 0; i < command->arguments; ++i) {
            skipBlanks();
            const std::size_t start = pos;
            while (pos < request.size() && !blank(request[pos])) ++pos;
            if (pos == start) return reader.lastReport();
            args.emplace_back(request.substr(start, pos - start));
        }
        if (!(separator ? reader.extended(*command, args, separator) : reader.normal(*command))) return false;
        if (std::string_view(command->longName) == "quit") break;  // nothing after q is answered
    }
    return reader.done();
}

}  // namespace remote::rigctld
