// SPDX-License-Identifier: GPL-3.0-or-later
// The exciter's command reader; see stream_reader.h. A byte that cannot
// belong to the command being read ends it and is read again as the start of
// the next one, so a lost byte costs one command, never the stream.
#include "exciter-sim/stream_reader.h"

namespace sim {

int argumentCount(char letter) {
    switch (letter) {
    case 'T':
    case 'X':
    case 'S':
    case 'R':
        return 0;
    case 'A':
        return 2;
    case 'F':
        return 6;
    case 'K':
        return 4;
    case 'M':
        return 1;
    default:
        return -1;
    }
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

namespace {

bool fitsArgument(char letter, char c) {
    if (letter == 'M') return c >= '0' && c <= '9';
    return isHexDigit(c);
}

}  // namespace

void StreamReader::feed(std::string_view bytes, double at, std::vector<ReaderEvent>& out) {
    // Each byte counts from when it is through the line: at once unpaced, or
    // one byte time after the line was free.
    for (char byte : bytes) take(byte, line_.carry(at, &byteWait_), out);
    flushGarbage(out);
    // A "T" is joined only to an "A" of the same write; one left waiting at
    // the end of a chunk keys the carrier now rather than when more arrives.
    if (state_ == State::afterT) {
        emitPendingT(out);
        state_ = State::idle;
    } else if (state_ == State::arguments && joinedToT_) {
        emitPendingT(out);
        partial_.erase(0, 1);
        joinedToT_ = false;
    }
}

void StreamReader::take(char byte, double at, std::vector<ReaderEvent>& out) {
    lastByteAt_ = at;
    switch (state_) {
    case State::idle:
        startCommand(byte, at, out);
        return;
    case State::afterT:
        if (byte == 'A') {
            partial_ += byte;
            argumentsLeft_ = 2;
            joinedToT_ = true;
            state_ = State::arguments;
            return;
        }
        emitPendingT(out);
        state_ = State::idle;
        startCommand(byte, at, out);
        return;
    case State::arguments: {
        char letter = partial_[joinedToT_ ? 1 : 0];
        if (fitsArgument(letter, byte)) {
            partial_ += byte;
            if (--argumentsLeft_ == 0) {
                state_ = loading_ ? State::beaconLoad : State::idle;
                joinedToT_ = false;
                emit(ReaderEvent::Kind::command, std::move(partial_), at, out, ReaderEvent::LoadEnd::none,
                     commandWait_);
                partial_.clear();
            }
            return;
        }
        if (joinedToT_) {
            emitPendingT(out);
            partial_.erase(0, 1);
            joinedToT_ = false;
        }
        emit(ReaderEvent::Kind::cutShort, std::move(partial_), at, out, ReaderEvent::LoadEnd::none, commandWait_);
        partial_.clear();
        if (loading_) {
            state_ = State::beaconLoad;
            take(byte, at, out);
            return;
        }
        state_ = State::idle;
        startCommand(byte, at, out);
        return;
    }
    case State::beaconLoad:
        if (isHexDigit(byte) || byte == '~') {
            load_ += byte;
            if (byte == '~' || load_.size() >= maxBeaconLoadLength)
                endLoad(at, out, byte == '~' ? ReaderEvent::LoadEnd::endMark : ReaderEvent::LoadEnd::full);
            return;
        }
        // The controller serves its keys between the characters of a download:
        // a command whose letter is no hex digit is carried out and the load goes on.
        if (int count = argumentCount(byte); count >= 0) {
            if (count == 0) {
                emit(ReaderEvent::Kind::command, std::string(1, byte), at, out, ReaderEvent::LoadEnd::none, byteWait_);
                return;
            }
            partial_.assign(1, byte);
            commandWait_ = byteWait_;
            argumentsLeft_ = static_cast<std::size_t>(count);
            state_ = State::arguments;
            return;
        }
        // Anything else (a line end inside a script's argument, say) is skipped:
        // ending the load there would read the rest of the message as commands.
        addGarbage(byte, at, out);
        return;
    }
}

void StreamReader::startCommand(char byte, double at, std::vector<ReaderEvent>& out) {
    if (byte == 'B') {
        load_.assign(1, byte);
        loadWait_ = byteWait_;
        loading_ = true;
        state_ = State::beaconLoad;
        return;
    }
    if (byte == 'T') {
        partial_.assign(1, byte);
        tAt_ = at;
        commandWait_ = byteWait_;
        state_ = State::afterT;
        return;
    }
    int count = argumentCount(byte);
    if (count == 0) {
        emit(ReaderEvent::Kind::command, std::string(1, byte), at, out, ReaderEvent::LoadEnd::none, byteWait_);
        return;
    }
    if (count > 0) {
        partial_.assign(1, byte);
        commandWait_ = byteWait_;
        argumentsLeft_ = static_cast<std::size_t>(count);
        state_ = State::arguments;
        return;
    }
    addGarbage(byte, at, out);
}

void StreamReader::addGarbage(char byte, double at, std::vector<ReaderEvent>& out) {
    if (garbage_.empty()) {
        garbageAt_ = at;
        garbageWait_ = byteWait_;
    }
    garbage_ += byte;
    if (garbage_.size() >= maxGarbageRun) flushGarbage(out);
}

void StreamReader::emit(ReaderEvent::Kind kind, std::string text, double at, std::vector<ReaderEvent>& out,
                        ReaderEvent::LoadEnd end, double lineWait) {
    flushGarbage(out);
    out.push_back(ReaderEvent{kind, std::move(text), at, end, lineWait});
}

// A "T" counts from its own byte, whatever came after it.
void StreamReader::emitPendingT(std::vector<ReaderEvent>& out) {
    emit(ReaderEvent::Kind::command, "T", tAt_, out, ReaderEvent::LoadEnd::none, commandWait_);
}

void StreamReader::flushGarbage(std::vector<ReaderEvent>& out) {
    if (garbage_.empty()) return;
    out.push_back(ReaderEvent{ReaderEvent::Kind::garbage, std::move(garbage_), garbageAt_, ReaderEvent::LoadEnd::none,
                              garbageWait_});
    garbage_.clear();
}

void StreamReader::endLoad(double at, std::vector<ReaderEvent>& out, ReaderEvent::LoadEnd end) {
    state_ = State::idle;
    loading_ = false;
    emit(ReaderEvent::Kind::command, std::move(load_), at, out, end, loadWait_);
    load_.clear();
}

void StreamReader::expire(double now, std::vector<ReaderEvent>& out) {
    if (!loading_ || now < lastByteAt_ + loadIdleSeconds_) return;
    const double at = lastByteAt_ + loadIdleSeconds_;
    // Ended by the idle time, not by the line: no wait for the line is theirs.
    if (state_ == State::arguments) {  // a command inside the load, never finished
        emit(ReaderEvent::Kind::cutShort, std::move(partial_), at, out);
        partial_.clear();
    }
    loadWait_ = 0;
    endLoad(at, out, ReaderEvent::LoadEnd::idle);
}

double StreamReader::deadline() const { return loading_ ? lastByteAt_ + loadIdleSeconds_ : -1.0; }

}  // namespace sim
