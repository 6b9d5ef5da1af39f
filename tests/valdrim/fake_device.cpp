// SPDX-License-Identifier: GPL-3.0-or-later
// The scripted machine; see fake_device.h.
#include "tests/valdrim/fake_device.h"

#include <algorithm>

namespace valdrim_test {

// Keeps the script in time order. upper_bound puts an entry after those already there for the same
// time, so the characters of one typeAt, all due at once, are read in the order typed.
void FakeDevice::insert(Entry entry) {
    auto it = std::upper_bound(script_.begin(), script_.end(), entry.at,
                               [](TimePoint t, const Entry& e) { return t < e.at; });
    script_.insert(it, std::move(entry));
}

void FakeDevice::keyAt(Clock::duration at, Key key) { insert({start_ + at, key, {}}); }

void FakeDevice::typeAt(Clock::duration at, std::string_view text) {
    for (char c : text) keyAt(at, Key::character(static_cast<unsigned char>(c)));
}

void FakeDevice::actionAt(Clock::duration at, std::function<void()> action) {
    insert({start_ + at, std::nullopt, std::move(action)});
}

void FakeDevice::showAt(Clock::duration at, bool shown) {
    // The last field sets wakes: nextKey then returns without a key, and the program can look at
    // screenShown again.
    insert({start_ + at, std::nullopt, [this, shown] { this->shown = shown; }, true});
}

void FakeDevice::flood(std::string pattern, Clock::duration perByte, Clock::duration perPoll) {
    floodPattern_ = std::move(pattern);
    perByte_ = perByte;
    perPoll_ = perPoll;
    floodStart_ = clock_;
}

// Serves what is due now, then moves the clock straight to the next entry, the deadline or the
// end, so no real time is spent waiting. Line input, if watched, comes before a due key.
std::optional<Key> FakeDevice::nextKey(TimePoint deadline, bool watchLine) {
    ++keyLooks_;
    clock_ += perPoll_;
    if (endAt_ && clock_ > *endAt_) throw ScriptDone{};   // a flood never lets the program wait
    for (;;) {
        if (watchLine && lineWaiting() > 0) return std::nullopt;
        if (!script_.empty() && script_.front().at <= clock_) {
            // Taken off the script before it runs, since an action may itself add entries.
            Entry entry = std::move(script_.front());
            script_.pop_front();
            if (entry.key) return entry.key;
            entry.action();
            if (entry.wakes) return std::nullopt;
            continue;
        }
        if (deadline <= clock_) return std::nullopt;
        // Without endAt the run may end as soon as the script is empty; while entries are left
        // there is no end, hence max.
        const TimePoint end = endAt_.value_or(script_.empty() ? clock_ : TimePoint::max());
        const TimePoint next = script_.empty() ? end : std::min(script_.front().at, end);
        if (next > deadline) {
            clock_ = deadline;
            return std::nullopt;
        }
        // An entry due exactly at the end is still served. With endAt(25s), an empty script and a
        // deadline of 30 s, the clock stops at 25 s and the run ends here.
        if (script_.empty() || script_.front().at > end) {
            clock_ = std::max(clock_, end);
            throw ScriptDone{};
        }
        clock_ = std::max(clock_, script_.front().at);
    }
}

bool FakeDevice::writeLine(std::string_view bytes) {
    // Failed writes are recorded and so counted too: once the count reaches failFrom_, the later
    // writes fail as well.
    if (writes_.size() >= failFrom_) {
        writes_.push_back({elapsed(), "<failed>"});
        return false;
    }
    writes_.push_back({elapsed(), std::string(bytes)});
    if (line_) return line_->write(bytes) == serial::WriteStatus::ok;
    return true;
}

std::string FakeDevice::written() const {
    std::string all;
    for (const Write& w : writes_)
        if (w.bytes != "<failed>") all += w.bytes;
    return all;
}

std::size_t FakeDevice::lineWaiting() {
    if (!floodPattern_.empty()) return 1;
    return received_.size() + incoming.size() + (line_ ? line_->bytesWaiting() : 0);
}

std::string FakeDevice::readLine(std::size_t maxBytes) {
    ++lineReads_;
    if (!floodPattern_.empty()) {
        // What arrived since the last read; at least the next byte, waited for.
        auto arrived = static_cast<std::size_t>((clock_ - floodStart_) / perByte_);
        // The reader has caught up, so the clock moves on to the next byte: with 5 read at 1 ms
        // each, it goes to 6 ms after the flood began.
        if (arrived <= floodRead_) {
            arrived = floodRead_ + 1;
            clock_ = floodStart_ + perByte_ * static_cast<Clock::rep>(arrived);
        }
        const std::size_t n = std::min(maxBytes, arrived - floodRead_);
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += floodPattern_[floodRead_++ % floodPattern_.size()];
        return out;
    }
    // New input is fetched only when the rest of the last read is used up, which keeps the
    // characters in order when maxBytes cuts a read short.
    if (received_.empty() && line_) received_ = line_->readAvailable();
    if (received_.empty() && !incoming.empty()) std::swap(received_, incoming);
    std::string out = received_.substr(0, maxBytes);
    received_.erase(0, out.size());
    return out;
}

}  // namespace valdrim_test
