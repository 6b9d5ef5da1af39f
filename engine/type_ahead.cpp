// SPDX-License-Identifier: GPL-3.0-or-later
// The type-ahead under its lock: the box's edits rebased on what the front
// lost since the box drew, the takes of the two sources, and the step that
// brings the box back to the text.
#include "engine/type_ahead.h"

#include <algorithm>
#include <utility>

#include "engine/keyed_text.h"

namespace pelmar {

bool keysNothing(std::string_view text) { return text.empty() || text == typeAheadPlaceholder; }

bool blankLine(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos || line == typeAheadPlaceholder;
}

FirstLine firstLineOf(std::string_view text) {
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) return {std::string(text), text.size()};
    std::size_t taken = end + 1;
    if (text[end] == '\r' && taken < text.size() && text[taken] == '\n') ++taken;
    return {std::string(text.substr(0, end)), taken};
}

Splice spliceBetween(std::string_view shown, std::string_view text) {
    const std::size_t shorter = std::min(shown.size(), text.size());
    std::size_t tail = 0;
    while (tail < shorter && shown[shown.size() - 1 - tail] == text[text.size() - 1 - tail]) ++tail;
    std::size_t head = 0;
    while (head < shorter - tail && shown[head] == text[head]) ++head;
    return {head, shown.size() - tail - head, std::string(text.substr(head, text.size() - tail - head))};
}

Splice spliceFor(const TypeAhead::Step& step, std::string_view shown) {
    if (step.whole) return spliceBetween(shown, step.text);
    return {0, step.dropFront, step.text};
}

void TypeAhead::setOnChange(std::function<void()> changed) { changed_ = std::move(changed); }

void TypeAhead::changed() {
    if (changed_) changed_();
}

// How many bytes at the front of the box that drew `seen` are gone from the
// text (negative: how many put back that it does not show yet).
std::int64_t TypeAhead::lag(Taken seen) const {
    return static_cast<std::int64_t>(taken_) - static_cast<std::int64_t>(seen) - boxRemovedTaken_;
}

std::size_t TypeAhead::clamped(std::int64_t place) {
    const auto size = static_cast<std::int64_t>(text_.size());
    if (place < 0 || place > size) outOfStep_ = true;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(place, 0, size));
}

// Typed into text taken meanwhile, it goes at the front: the nearest place still there.
void TypeAhead::insert(std::size_t at, std::string_view text, Taken seen) {
    if (text.empty()) return;
    MutexLock lock(mutex_);
    text_.insert(clamped(static_cast<std::int64_t>(at) - lag(seen)), text);
}

// What of it lies in text taken meanwhile is gone already; the box has one
// byte fewer of that to drop for each.
void TypeAhead::erase(std::size_t at, std::size_t count, Taken seen) {
    if (count == 0) return;
    MutexLock lock(mutex_);
    const std::int64_t front = lag(seen);
    const auto from = static_cast<std::int64_t>(at), to = static_cast<std::int64_t>(at + count);
    const std::int64_t gone = std::max<std::int64_t>(0, std::min(to, front) - from);
    if (gone > 0) {
        boxRemovedTaken_ += gone;
        outOfStep_ = true;
    }
    const std::size_t first = clamped(std::max(from, front) - front);
    const std::size_t last = std::max(first, clamped(to - front));
    text_.erase(first, last - first);
}

TypeAhead::TakenCharacter TypeAhead::takeFirst() {
    TakenCharacter taken;
    {
        MutexLock lock(mutex_);
        const std::size_t before = text_.size();
        if (!::pelmar::keysNothing(text_)) {
            const TextCharacter first = firstCharacter(text_);
            taken.keyed = keyedForm(first.codePoint);
            text_.erase(0, taken.keyed.empty() ? unkeyableRun(text_, taken.skipped) : first.bytes);
        }
        if (text_ == typeAheadPlaceholder) text_.clear();
        if (text_.size() == before) return taken;
        taken_ += before - text_.size();
    }
    changed();
    return taken;
}

FirstLine TypeAhead::firstLine() const {
    MutexLock lock(mutex_);
    return firstLineOf(text_);
}

bool TypeAhead::dropBlankLine() {
    {
        MutexLock lock(mutex_);
        const FirstLine first = firstLineOf(text_);
        if (text_.empty() || !blankLine(first.text)) return false;
        text_.erase(0, first.taken);
        taken_ += first.taken;
    }
    changed();
    return true;
}

std::optional<std::string> TypeAhead::takeLineIf(std::string_view line) {
    std::string removed;
    {
        MutexLock lock(mutex_);
        const FirstLine first = firstLineOf(text_);
        if (first.text != line) return std::nullopt;
        removed = text_.substr(0, first.taken);
        text_.erase(0, first.taken);
        taken_ += first.taken;
    }
    changed();
    return removed;
}

void TypeAhead::putBack(const std::string& taken) {
    if (taken.empty()) return;
    {
        MutexLock lock(mutex_);
        text_.insert(0, taken);
        taken_ -= std::min<Taken>(taken_, taken.size());
    }
    changed();
}

std::size_t TypeAhead::append(std::string_view text, std::size_t limit) {
    std::size_t taken = 0;
    {
        MutexLock lock(mutex_);
        if (text_.size() >= limit) return 0;
        taken = std::min(text.size(), limit - text_.size());
        if (taken == 0) return 0;
        text_.append(text.substr(0, taken));
        outOfStep_ = true;  // the box has no tail to drop: it splices
    }
    changed();
    return taken;
}

// All of it counts as taken from the front: an edit of a box that still
// shows it applies to nothing, and the box drops it all.
bool TypeAhead::clear() {
    {
        MutexLock lock(mutex_);
        if (text_.empty()) return false;
        taken_ += text_.size();
        text_.clear();
    }
    changed();
    return true;
}

std::string TypeAhead::text() const {
    MutexLock lock(mutex_);
    return text_;
}

bool TypeAhead::empty() const {
    MutexLock lock(mutex_);
    return text_.empty();
}

bool TypeAhead::keysNothing() const {
    MutexLock lock(mutex_);
    return ::pelmar::keysNothing(text_);
}

std::size_t TypeAhead::characters() const {
    MutexLock lock(mutex_);
    return characterCount(text_);
}

TypeAhead::Taken TypeAhead::taken() const {
    MutexLock lock(mutex_);
    return taken_;
}

// In step, the box differs from the text only at the front, by what was
// taken or put back since it drew; its size shows whether that holds.
TypeAhead::Step TypeAhead::stepFrom(Taken seen, std::size_t shownSize) {
    MutexLock lock(mutex_);
    Step step;
    step.taken = taken_;
    step.size = text_.size();
    const auto lost = static_cast<std::int64_t>(taken_) - static_cast<std::int64_t>(seen);
    const auto expected = static_cast<std::int64_t>(shownSize) - lost;
    if (!outOfStep_ && expected == static_cast<std::int64_t>(text_.size())) {
        if (lost >= 0)
            step.dropFront = static_cast<std::size_t>(lost);
        else
            step.text = text_.substr(0, static_cast<std::size_t>(-lost));
    } else {
        step.whole = true;
        step.text = text_;
    }
    outOfStep_ = false;
    boxRemovedTaken_ = 0;
    return step;
}

}  // namespace pelmar
