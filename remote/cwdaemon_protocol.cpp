// SPDX-License-Identifier: GPL-3.0-or-later
// cwdaemon requests; see cwdaemon_protocol.h. Replies end in CR LF as
// cwdaemon's do; the Morse speed maps to the element length 1.2 / wpm s.
#include "remote/cwdaemon_protocol.h"

namespace remote::cwdaemon {
namespace {

// The ESC byte that opens a control request. It is itself below 0x20, so parse() must look for it
// before isText() would refuse it.
constexpr char escape = 27;

// The loop variable is unsigned so that bytes from 0x80 up pass as text. With a signed char they
// would be negative, fall below 0x20 and be refused.
bool isText(std::string_view text) {
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    return true;
}

// cwdaemon's reading of a value: a whole decimal number, leading blanks allowed.
std::optional<long> wholeNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Nine digits at most keep the sum below 2^31 even where long has 32 bits. The sign is already
    // off and does not count, and a sign with no digit after it gives nothing.
    if (text.empty() || text.size() > 9) return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// The kind starts as ignored and changes only once the value has passed its check, so a bad value
// needs no branch of its own: "25" after code 2 gives speed 25, while "61" or "25 " leaves the
// request ignored.
Request escaped(char code, std::string_view value) {
    Request r;
    switch (code) {
        case '0': r.kind = Request::Kind::presetSpeed; break;
        case '4': r.kind = Request::Kind::abort; break;
        case '5': r.kind = Request::Kind::exit; break;
        case '2':
            if (auto wpm = wholeNumber(value); wpm && *wpm >= lowestWpm && *wpm <= highestWpm) {
                r.kind = Request::Kind::speed;
                r.value = static_cast<int>(*wpm);
            }
            break;
        case 'c':
            if (auto seconds = wholeNumber(value); seconds && *seconds >= 1 && *seconds <= longestTuneSeconds) {
                r.kind = Request::Kind::tune;
                r.value = static_cast<int>(*seconds);
            }
            break;
        case 'h':
            if (isText(value)) {
                r.kind = Request::Kind::replyAfterNext;
                // The leading "h" is put on here, so handle() can later send the stored text back
                // as it stands.
                r.text = "h" + std::string(value);
            }
            break;
        default: break;
    }
    return r;
}

}  // namespace

Request parse(std::string_view datagram) {
    Request r;
    // The size is judged before the trailing bytes come off, so they count towards the limit.
    if (datagram.size() > maxDatagramBytes) {
        r.kind = Request::Kind::refused;
        return r;
    }
    while (!datagram.empty() && (datagram.back() == '\0' || datagram.back() == '\r' || datagram.back() == '\n'))
        datagram.remove_suffix(1);
    if (datagram.empty()) return r;
    if (datagram.front() == escape) return datagram.size() < 2 ? r : escaped(datagram[1], datagram.substr(2));
    if (!isText(datagram)) {
        r.kind = Request::Kind::refused;
        return r;
    }
    // "cq^de" becomes the text "cq" with echo set. A lone "^" leaves an empty text but still
    // counts as a request, which the check below lets through.
    if (const std::size_t caret = datagram.find('^'); caret != std::string_view::npos) {
        datagram = datagram.substr(0, caret);  // what follows the caret is dropped, as by cwdaemon
        r.echo = true;
    }
    if (datagram.empty() && !r.echo) return r;
    r.kind = Request::Kind::text;
    r.text = std::string(datagram);
    return r;
}

Action Session::handle(std::string_view datagram, bool fromLoopback) {
    const Request r = parse(datagram);
    Action a;
    a.kind = r.kind;
    switch (r.kind) {
        case Request::Kind::text: {
            // cwdaemon has no answer for a refusal: what is not taken is
            // logged, and a text not keyed at all is not echoed as keyed.
            const std::size_t taken = r.text.empty() ? 0 : station_.typeText(r.text);
            // With 6 of 10 bytes taken, the notice says "4 of 10", and an echo returns only those
            // 6 bytes.
            if (taken < r.text.size())
                a.notice = std::to_string(r.text.size() - taken) + " of " + std::to_string(r.text.size()) +
                           " bytes of text not taken, the type-ahead box is full";
            // Leaving before the reset keeps a stored ESC h reply for the next text that is taken.
            if (taken == 0 && !r.text.empty()) break;
            if (r.echo)
                a.replyWhenKeyed = r.text.substr(0, taken) + "\r\n";
            else if (replyAfterNext_)
                a.replyWhenKeyed = *replyAfterNext_ + "\r\n";
            // The stored reply is used up by this text even when a caret's echo was sent in its
            // place.
            replyAfterNext_.reset();
            break;
        }
        case Request::Kind::abort:
            station_.stopSending();
            replyAfterNext_.reset();
            a.abort = true;
            break;
        case Request::Kind::speed:
            // 20 wpm gives 0.06 s. The division is sound because escaped() lets no speed below
            // lowestWpm through.
            station_.overrideMorseElement(1.2 / r.value);
            break;
        case Request::Kind::presetSpeed:
            station_.overrideMorseElement(std::nullopt);
            break;
        case Request::Kind::tune:
            // The session only switches the carrier on. Its end depends on the caller passing
            // tuneSeconds to the guard.
            station_.carrierOn();
            a.tuneSeconds = r.value;
            break;
        case Request::Kind::replyAfterNext:
            replyAfterNext_ = r.text;
            break;
        case Request::Kind::exit:
            if (fromLoopback)
                station_.requestExit();
            else
                a.exitRefused = true;
            break;
        case Request::Kind::ignored:
        case Request::Kind::refused:
            break;
    }
    return a;
}

}  // namespace remote::cwdaemon
