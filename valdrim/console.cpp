// SPDX-License-Identifier: GPL-3.0-or-later
// The step layer over a Device; see console.h. Every operation starts by
// serving what is pending, which is where function keys, the timer and
// nested handlers get their turn.
#include "valdrim/console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/regular_file.h"
#include "valdrim/screen/cp437.h"

namespace valdrim {

// --- events ---------------------------------------------------------------

void Console::bindKey(int functionKey, std::function<void()> handler) {
    if (functionKey >= 1 && functionKey <= 12)
        bindings_[static_cast<std::size_t>(functionKey)].handler = std::move(handler);
}

void Console::startTimer(Clock::duration period, std::function<void()> handler) {
    bindings_[timerEvent].handler = std::move(handler);
    timerPeriod_ = period;
    nextTick_ = device_.now() + period;
    timerOn_ = true;
}

void Console::markPending(int event) {
    Binding& b = bindings_[static_cast<std::size_t>(event)];
    if (!b.handler || b.pending) return;
    b.pending = true;
    pendingOrder_.push_back(event);
}

void Console::take(const Key& key) {
    if (!device_.screenShown()) {
        // Nothing may act unseen; ESC still ends the program, as the notice says.
        if (key.is(escapeKey)) endProgram();
        if (heldKeys_.size() < keyBufferSize) heldKeys_.push_back(key);
        return;
    }
    if (key.kind == Key::Kind::function && key.code >= 1 && key.code <= 12 &&
        bindings_[static_cast<std::size_t>(key.code)].handler) {
        markPending(key.code);
        return;
    }
    if (keyBuffer_.size() < keyBufferSize) keyBuffer_.push_back(key);  // a full buffer drops keys, as a keyboard does
}

void Console::releaseHeldKeys() {
    if (heldKeys_.empty() || !device_.screenShown()) return;
    std::deque<Key> held;
    held.swap(heldKeys_);
    for (const Key& key : held) take(key);
}

void Console::present() {
    device_.present(screen_);
    lastPresent_ = device_.now();
}

void Console::collectKeys() {
    releaseHeldKeys();
    const TimePoint now = device_.now();
    while (auto key = device_.nextKey(now, false)) take(*key);
    if (timerOn_ && now >= nextTick_) {
        markPending(timerEvent);
        while (nextTick_ <= now) nextTick_ += timerPeriod_;  // ticks missed while busy count once
    }
    if (now - lastPresent_ >= presentInterval) present();
}

void Console::awaitInput(TimePoint deadline, bool watchLine) {
    present();
    if (auto key = device_.nextKey(deadline, watchLine)) take(*key);
    releaseHeldKeys();   // the screen may have come back
}

void Console::runHandler(int event) {
    Binding& b = bindings_[static_cast<std::size_t>(event)];
    do {
        b.pending = false;
        std::erase(pendingOrder_, event);
        b.running = true;
        // The interrupted code goes on where it was: its cursor and colour come back.
        const CursorState saved = screen_.state();
        struct Release {
            Binding& b;
            ~Release() { b.running = false; }
        } release{b};
        b.handler();
        screen_.restore(saved);
    } while (b.pending);
}

void Console::serveEvents() {
    collectKeys();
    for (;;) {
        auto it = std::find_if(pendingOrder_.begin(), pendingOrder_.end(), [this](int e) {
            return !bindings_[static_cast<std::size_t>(e)].running;
        });
        if (it == pendingOrder_.end()) return;
        runHandler(*it);
    }
}

void Console::raiseError() {
    if (errorHandler_) errorHandler_();
}

TimePoint Console::nextWake() const { return timerOn_ ? nextTick_ : TimePoint::max(); }

// --- screen -----------------------------------------------------------------

void Console::clearScreen() {
    serveEvents();
    screen_.clear();
}

void Console::setColour(int colour) {
    serveEvents();
    screen_.setColour(colour);
}

void Console::locate(int row, int column) {
    serveEvents();
    screen_.locate(row, column);
}

void Console::write(std::string_view bytes) {
    serveEvents();
    screen_.write(bytes);
}

void Console::writeLine(std::string_view bytes) {
    serveEvents();
    screen_.write(bytes);
    screen_.endLine();
}

// --- keyboard ---------------------------------------------------------------

std::optional<Key> Console::bufferedKey() {
    if (keyBuffer_.empty()) return std::nullopt;
    Key key = keyBuffer_.front();
    keyBuffer_.pop_front();
    return key;
}

std::optional<Key> Console::pollKey() {
    serveEvents();
    return bufferedKey();
}

Key Console::waitKey() {
    for (;;) {
        serveEvents();   // a bound key pressed meanwhile runs here, and the wait goes on
        if (auto key = bufferedKey()) return *key;
        awaitInput(TimePoint::max(), false);
    }
}

std::string Console::readEntry(int lastColumn) {
    serveEvents();
    screen_.write("? ");
    const CursorState field = screen_.state();
    // One column stays free for the cursor after the text.
    const std::size_t shownAtMost =
        static_cast<std::size_t>(std::max(0, std::min(lastColumn, screenColumns) - field.column));
    std::string typed;
    std::size_t shown = 0;
    const auto redraw = [&] {
        const std::size_t visible = std::min(typed.size(), shownAtMost);
        screen_.restore(field);
        screen_.write(std::string_view(typed).substr(typed.size() - visible));
        const CursorState end = screen_.state();
        if (shown > visible) screen_.write(std::string(shown - visible, ' '));
        screen_.restore(end);
        shown = visible;
    };
    for (;;) {
        // Function keys pressed meanwhile are only marked: they run once the entry is complete.
        std::optional<Key> key = bufferedKey();
        if (!key) {
            awaitInput(TimePoint::max(), false);
            continue;
        }
        if (key->kind != Key::Kind::character) continue;
        if (key->code == enterKey) break;
        if (key->code == backspaceKey) {
            if (!typed.empty()) typed.pop_back();
        } else if (key->code == escapeKey) {
            typed.clear();
        } else if (key->code >= 32 && key->code != 127 && typed.size() < maxEntryLength) {
            typed.push_back(static_cast<char>(key->code));
        } else {
            continue;
        }
        redraw();
    }
    screen_.endLine();
    return typed;
}

// --- line -------------------------------------------------------------------

bool Console::sendToLine(std::string_view bytes) {
    serveEvents();
    if (device_.writeLine(bytes)) return true;
    raiseError();
    return false;
}

std::size_t Console::charactersWaiting() {
    serveEvents();
    return device_.lineWaiting();
}

std::string Console::readCharacters() {
    serveEvents();
    std::string block = device_.readLine(lineBlock);
    if (block.empty()) raiseError();
    return block;
}

// --- script file ------------------------------------------------------------

namespace {

// The name is typed in code page 437; file names on disk are UTF-8.
std::string utf8Name(const std::string& typed) {
    std::string out;
    for (unsigned char byte : typed) {
        const char32_t c = byte < 128 ? byte : unicodeForCp437(byte);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

Console::ScriptLoad Console::loadScript(const std::string& typedName, std::string& bytes, std::string& why) {
    serveEvents();
    bytes.clear();
    // Only a regular file is opened: opening a serial device would raise its
    // modem lines, and a FIFO put there would wait for a writer.
    exciter::LoadedFile file = exciter::loadRegularFile(utf8Name(typedName), maxScriptBytes, [this] { serveEvents(); });
    why = exciter::reasonPhrase(file);
    if (file.state == exciter::FileRead::tooLarge) return ScriptLoad::tooLarge;
    if (!file.bytes) {
        raiseError();
        return ScriptLoad::failed;
    }
    bytes = std::move(*file.bytes);
    return ScriptLoad::loaded;
}

// --- waiting ------------------------------------------------------------------

void Console::waitUntil(TimePoint deadline) {
    for (;;) {
        serveEvents();
        if (device_.now() >= deadline) return;
        awaitInput(std::min(deadline, nextWake()), false);
    }
}

void Console::idle(bool watchLine) {
    serveEvents();
    if (!keyBuffer_.empty()) return;
    awaitInput(nextWake(), watchLine);
    serveEvents();
}

void Console::endProgram() { throw ProgramEnd{0}; }

}  // namespace valdrim
