// SPDX-License-Identifier: GPL-3.0-or-later
// Framing, tokens and answers of the rigctld protocol; see rigctld_protocol.h.
// A line holds one or more requests ("fv", "F 136000 f"); each starts with a
// short name, or a backslash and a long name, optionally after '+' (or ';',
// '|', ',') for the extended answer with that separator.
#include "remote/rigctld_protocol.h"

#include <vector>

#include "remote/rigctld_commands.h"

namespace remote::rigctld {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// The bytes are read as unsigned so that those from 0x80 up, as in UTF-8 text, pass; as a signed
// char they would be negative and count as control bytes.
bool isText(std::string_view line) {
    for (unsigned char c : line)
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    return true;
}

std::string report(int error) { return "RPRT " + std::to_string(error ? -error : 0); }

// The answer in rigctld's normal form, or its extended form with `separator`
// between the lines.
std::string format(const Command& command, const std::vector<std::string>& args, const Result& result,
                   char separator) {
    std::vector<std::string> lines;
    if (separator == 0) {
        // Without a separator, a setter or any failure is a single RPRT line, while a getter that
        // succeeds sends its values with no RPRT after them.
        if (result.error || !command.answersValues) return report(result.error) + "\n";
        lines = result.values;
    } else if (std::string_view(command.longName) == "chk_vfo") {
        lines = {std::string(command.labels[0]) + ": " + result.values.at(0)};  // rigctld's own short form
    } else {
        // For "+f" at 136000 Hz the lines are "get_freq:", "Frequency: 136000" and "RPRT 0"; with
        // ";f" the same three are joined by semicolons. The arguments are echoed after the name,
        // and a failure leaves out the values.
        std::string head = std::string(command.longName) + ":";
        for (const std::string& a : args) head += " " + a;
        lines.push_back(head);
        if (!result.error)
            for (std::size_t i = 0; i < result.values.size(); ++i) {
                // A getter may return more values than there are labels, as dump_state does, so
                // the index is checked first.
                const char* label = i < command.labels.size() ? command.labels[i] : nullptr;
                lines.push_back(label ? std::string(label) + ": " + result.values[i] : result.values[i]);
            }
        lines.push_back(report(result.error));
    }
    std::string text;
    // The separator only goes between lines; the answer itself ends in LF in either form.
    for (std::size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i + 1 < lines.size() && separator ? separator : '\n');
    return text;
}

}  // namespace

// `later` follows this output in time. Its `waiting` therefore replaces the old one, a carrier
// change overrides only when there is one, and `close` stays set once given.
void Output::add(Output&& later) {
    reply += later.reply;
    if (later.carrier != Carrier::unchanged) carrier = later.carrier;
    waiting = later.waiting;
    close = close || later.close;
    notices.insert(notices.end(), later.notices.begin(), later.notices.end());
}

void Session::runLine(std::string_view line, Output& out) {
    // The CR of a CR LF ending goes first, or isText would refuse the line as holding a control
    // byte.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!isText(line)) {
        out.reply += report(invalidParameter) + "\n";
        return;
    }
    std::size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < line.size() && blank(line[pos])) ++pos;
    };
    auto token = [&] {
        skipBlanks();
        const std::size_t start = pos;
        while (pos < line.size() && !blank(line[pos])) ++pos;
        return std::string(line.substr(start, pos - start));
    };
    for (;;) {
        skipBlanks();
        if (pos >= line.size()) return;
        char separator = 0;
        if (std::string_view("+;|,").find(line[pos]) != std::string_view::npos) {
            separator = line[pos] == '+' ? '\n' : line[pos];
            if (++pos >= line.size()) return;
        }
        const Command* command = nullptr;
        if (line[pos] == '\\') {
            ++pos;
            const std::size_t start = pos;
            while (pos < line.size() && !blank(line[pos])) ++pos;
            command = findLong(line.substr(start, pos - start));
        } else {
            // A short name is exactly one character and needs no blank after it, so "fv" is two
            // requests and "F136000" is read as F with 136000.
            command = findShort(line[pos++]);
        }
        if (!command) {  // its arguments cannot be told from what follows: the rest of the line goes too
            out.reply += report(notAvailable) + "\n";
            return;
        }
        std::vector<std::string> args;
        if (command->arguments == restOfLine) {
            // Only the one blank after the name is dropped; further ones belong to the text, so "b
            // CQ" passes on " CQ".
            if (pos < line.size() && blank(line[pos])) ++pos;
            args.emplace_back(line.substr(pos));
            pos = line.size();
        } else {
            for (int i = 0; i < command->arguments; ++i) {
                std::string arg = token();
                // The line ran out before the arguments did, so the handler is not called and
                // nothing is left to read.
                if (arg.empty()) {
                    out.reply += report(invalidParameter) + "\n";
                    return;
                }
                args.push_back(std::move(arg));
            }
        }
        Context context{station_, out, chkVfoSeen_};
        const Result result = command->handler(context, args);
        const std::string answer = format(*command, args, result, separator);
        // The answer is already formatted but kept out of the reply. For "\wait_morse f" the held
        // parts are "RPRT 0" with its LF, and " f".
        if (result.wait) {
            out.waiting = true;
            waiting_ = true;
            heldReply_ = answer;
            heldRest_ = std::string(line.substr(pos));
            return;
        }
        out.reply += answer;
        if (out.close) {
            closed_ = true;
            return;
        }
    }
}

Output Session::runBuffered() {
    Output out;
    // runLine can set either flag, so both are tested again before each line; a wait leaves the
    // later lines in buffer_.
    while (!waiting_ && !closed_) {
        const std::size_t end = buffer_.find('\n');
        if (end == std::string::npos) {
            // An unfinished line is refused once it passes 4096 bytes, without waiting for its LF,
            // which keeps the buffer bounded. The remainder is thrown away as it arrives.
            if (buffer_.size() > maxLineBytes) {
                out.reply += report(invalidParameter) + "\n";
                buffer_.clear();
                discarding_ = true;
            }
            break;
        }
        const std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (discarding_) {
            discarding_ = false;  // the end of the line refused already
            continue;
        }
        if (line.size() > maxLineBytes) {
            out.reply += report(invalidParameter) + "\n";
            continue;
        }
        runLine(line, out);
    }
    if (closed_) buffer_.clear();  // nothing after q is read
    return out;
}

Output Session::receive(std::string_view bytes) {
    if (closed_) return {};
    // Drops the tail of a refused line up to its LF; what follows in the same bytes is handled
    // normally.
    if (discarding_) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) return {};
        discarding_ = false;
        bytes.remove_prefix(end + 1);
    }
    buffer_.append(bytes);
    if (waiting_) {
        // Nothing is answered meanwhile; an endless line is still cut off here.
        if (buffer_.find('\n') == std::string::npos && buffer_.size() > maxLineBytes) {
            buffer_.clear();
            discarding_ = true;
            // Counted rather than answered now, because the held answer must reach the client
            // first.
            ++refusedWhileWaiting_;
        }
        return {};
    }
    return runBuffered();
}

Output Session::typedTextKeyed() {
    Output out;
    if (!waiting_) return out;
    // Cleared, and the held strings moved out, before runLine is called: another \wait_morse in
    // the rest of the line sets all three again.
    waiting_ = false;
    out.reply = std::move(heldReply_);
    const std::string rest = std::move(heldRest_);
    heldReply_.clear();
    heldRest_.clear();
    runLine(rest, out);
    for (; refusedWhileWaiting_ > 0; --refusedWhileWaiting_) out.reply += report(invalidParameter) + "\n";
    // Skipped when the rest of the line has started a new wait; the buffered lines then stay for
    // the next call.
    if (!waiting_) out.add(runBuffered());
    out.waiting = waiting_;
    return out;
}

// The session lives for this one line, so a \chk_vfo in one call has no effect on \dump_state in
// the next. Only the reply text is returned.
std::string Session::answerLine(Station& station, std::string_view line) {
    Session session(station);
    Output out;
    session.runLine(line, out);
    if (session.waiting_) out.reply += session.heldReply_;
    return out.reply;
}

}  // namespace remote::rigctld
