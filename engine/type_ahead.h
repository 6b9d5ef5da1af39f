// SPDX-License-Identifier: GPL-3.0-or-later
// The type-ahead: the text the keyboard source keys from, owned by the engine.
// A box that shows it reports the operator's edits as operations at its own
// positions; the transmit thread takes from the front; the box is brought back
// into step from here. It knows no box, window or thread of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/thread_annotations.h"

namespace pelmar {

// The text the type-ahead box shows before anything is typed; it keys as nothing.
inline constexpr const char* typeAheadPlaceholder = "Type ahead buffer....";

// Nothing to key: empty, or the placeholder.
bool keysNothing(std::string_view text);
// A line a frame would send nothing for: spaces and tabs only, or the placeholder.
bool blankLine(std::string_view line);

// The first line, up to a line end (CR, LF or CR LF) or the end of the text,
// and how much taking it removes, its line end included.
struct FirstLine {
    std::string text;
    std::size_t taken = 0;
    bool ended() const { return taken > text.size(); }  // Enter pressed after it: complete
};
FirstLine firstLineOf(std::string_view text);

// What to change in `shown` so it reads `text`: one splice, found from the
// end first, so characters gone from the front come out at the front.
struct Splice {
    std::size_t at = 0;
    std::size_t erase = 0;
    std::string insert;
};
Splice spliceBetween(std::string_view shown, std::string_view text);

class TypeAhead {
public:
    // Bytes taken from the front so far, less those put back: the front's
    // place in a count that only the front moves. A box says which it last drew.
    using Taken = std::uint64_t;

    // What the box must do to show the text as it is now, from the state it
    // last drew (`seen`): drop bytes from the front, or put `text` before
    // what it shows; or, out of step, splice itself to read the whole `text`.
    struct Step {
        Taken taken = 0;          // the box's `seen` from now on
        bool whole = false;
        std::size_t dropFront = 0;
        std::string text;         // whole: all of it; else what goes before the front
        std::size_t size = 0;     // the text's size in bytes now
    };

    // The character (or the few of a fold) taken for keying, or a run of
    // characters that key as nothing, passed over in one go.
    struct TakenCharacter {
        std::string keyed;    // in the tables' codes; empty when nothing was taken or keyed
        std::string skipped;  // UTF-8, for the log
        bool any() const { return !keyed.empty() || !skipped.empty(); }
    };

    // Told after each change the engine makes (not an edit of the box's own),
    // on the thread that made it, with no lock held.
    void setOnChange(std::function<void()> changed);

    // The box's edits, at byte positions in what it showed after drawing `seen`.
    // What the front has lost since is allowed for; an edit inside text taken
    // meanwhile applies to what is left of it.
    void insert(std::size_t at, std::string_view text, Taken seen);
    void erase(std::size_t at, std::size_t count, Taken seen);

    // The transmit thread's keyboard source: the first character, or the run
    // that keys as nothing; a text left as just the placeholder goes too.
    TakenCharacter takeFirst();
    FirstLine firstLine() const;
    // Enter pressed once too often: a blank first line goes; false when it is not blank.
    bool dropBlankLine();
    // The first line with its line end, if it still reads `line`; taken as a frame begins.
    std::optional<std::string> takeLineIf(std::string_view line);
    // What takeLineIf gave, put back at the front (a frame paused before its start).
    void putBack(const std::string& taken);

    // A client's text at the end, up to `limit` bytes in all: how much of it was taken.
    std::size_t append(std::string_view text, std::size_t limit);
    // Empties it (a client's stop); false when it was empty.
    bool clear();

    std::string text() const;
    bool empty() const;
    bool keysNothing() const;
    std::size_t characters() const;
    Taken taken() const;

    // What the box that drew `seen`, and shows `shownSize` bytes, must do
    // now; from here it is in step.
    Step stepFrom(Taken seen, std::size_t shownSize);

private:
    void changed();
    std::int64_t lag(Taken seen) const REQUIRES(mutex_);
    std::size_t clamped(std::int64_t place) REQUIRES(mutex_);

    mutable Mutex mutex_;
    std::string text_ GUARDED_BY(mutex_);
    Taken taken_ GUARDED_BY(mutex_) = 0;
    // An edit of the box's fell inside text taken since it drew, or the text
    // changed elsewhere than at the front: dropping the front will not do.
    bool outOfStep_ GUARDED_BY(mutex_) = false;
    // Bytes of text taken since the box drew that it erased itself: it no longer shows them.
    std::int64_t boxRemovedTaken_ GUARDED_BY(mutex_) = 0;
    std::function<void()> changed_;  // set before the threads start
};

// A box's step as one splice of what it shows (`shown` is read only when the step is whole).
Splice spliceFor(const TypeAhead::Step& step, std::string_view shown);

}  // namespace pelmar
