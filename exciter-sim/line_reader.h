// SPDX-License-Identifier: GPL-3.0-or-later
// The line's reader thread: it reads the pseudo-terminal as bytes arrive and
// stamps each chunk with the exciter's clock at once, handing stamped chunks
// to the device thread through a queue. It never waits for the device or its
// outputs, so a long stretch of recording written at the next command cannot
// make the bytes behind it late.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "exciter-sim/line_clock.h"

namespace sim {

struct StampedChunk {
    std::string bytes;
    double at = 0;      // the exciter's time when they arrived
    std::string error;  // a read that failed: the text, and no bytes
};

// Bytes taken ahead of the wire at most, as a serial driver's transmit buffer
// holds them: past this the reader stops reading and the pseudo-terminal's own
// buffer holds the writer off, as a full serial port would.
inline constexpr std::size_t lineAheadBytes = 4096;
// Unpaced, the queue holds at most this much before the reader waits for the
// device thread to take it (a flood faster than the device can read).
inline constexpr std::size_t maxQueuedBytes = 16u << 20;

class LineReader {
public:
    // `now` gives the exciter's time; `speed` its rate against the wall clock.
    LineReader(int fd, std::function<double()> now, double speed, double baud);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool start(std::string& error);
    void stop();  // ends the thread; what it read stays to be taken

    // Readable while chunks wait to be taken: for the device thread's poll.
    int wakeFd() const { return wake_[0]; }
    // Everything read since the last call, in order.
    std::vector<StampedChunk> take();

private:
    void run();
    void push(StampedChunk chunk);
    bool sleepWall(double seconds);  // false when stopped meanwhile

    int fd_;
    std::function<double()> now_;
    double speed_;
    LineClock line_;
    int wake_[2] = {-1, -1};
    int stop_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable taken_;
    std::deque<StampedChunk> queue_;
    std::size_t queuedBytes_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace sim
