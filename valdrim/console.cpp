// The step layer over a Device; see console.h. Every operation starts by
// serving what is pending, which is where function keys, the timer and
// nested handlers get their turn.
#include "valdrim/console.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "valdrim/screen/cp437.h"

namespace valdrim {

Console::~Console() { closeScript(); }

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
    if (key.kind == Key::Kind::function && key.code >= 1 && key.code <= 12 &&
        bindings_[static_cast<std::size_t>(key.code)].handler) {
        markPending(key.code);
        return;
    }
    if (keyBuffer_.size() < keyBufferSize) keyBuffer_.push_back(key);  // a full buffer drops keys, as a keyboard does
}

void Console::collectKeys() {
    const TimePoint now = device_.now();
    while (auto key = device_.nextKey(now, false)) take(*key);
    if (timerOn_ && now >= nextTick_) {
        markPending(timerEvent);
        while (nextTick_ <= now) nextTick_ += timerPeriod_;  // ticks missed while busy count once
    }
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
    serveEvents();
    if (auto key = bufferedKey()) return *key;
    device_.present(screen_);
    for (;;) {
        auto key = device_.nextKey(TimePoint::max(), false);
        if (!key) continue;
        take(*key);
        if (auto plain = bufferedKey()) return *plain;
        if (key->kind == Key::Kind::function) return *key;   // pending now, served at the next step
    }
}

std::string Console::readEntry(int lastColumn) {
    serveEvents();
    screen_.write("? ");
    std::string typed;
    for (;;) {
        std::optional<Key> key = bufferedKey();
        if (!key) {
            device_.present(screen_);
            key = device_.nextKey(TimePoint::max(), false);
            if (!key) continue;
            if (key->kind == Key::Kind::function) {  // served once the entry is complete
                take(*key);
                continue;
            }
        }
        if (key->kind != Key::Kind::character) continue;
        if (key->code == enterKey) break;
        if (key->code == backspaceKey) {
            if (!typed.empty()) {
                typed.pop_back();
                screen_.backspace();
            }
        } else if (key->code == escapeKey) {
            for (; !typed.empty(); typed.pop_back()) screen_.backspace();
        } else if (key->code >= 32 && key->code != 127 && screen_.column() <= lastColumn) {
            typed.push_back(static_cast<char>(key->code));
            screen_.write(std::string_view(&typed.back(), 1));
        }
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

std::optional<unsigned char> Console::readCharacter() {
    serveEvents();
    auto c = device_.readLine();
    if (!c) raiseError();
    return c;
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

bool Console::openScript(const std::string& typedName) {
    serveEvents();
    closeScript();
    const std::string name = utf8Name(typedName);
    // A folder or a device would open too, then read as empty or never end.
    std::error_code error;
    if (std::filesystem::is_regular_file(name, error)) script_ = std::fopen(name.c_str(), "rb");
    if (script_) return true;
    raiseError();
    return false;
}

bool Console::scriptAtEnd() {
    serveEvents();
    if (!script_) return true;
    const int c = std::getc(script_);
    if (c == EOF) return !std::ferror(script_);  // a read fault is no end: the read reports it
    std::ungetc(c, script_);
    return c == 26;
}

std::optional<unsigned char> Console::readScript() {
    serveEvents();
    const int c = script_ ? std::getc(script_) : EOF;
    if (c == EOF || c == 26) {
        if (c == 26) std::ungetc(c, script_);
        raiseError();
        return std::nullopt;
    }
    return static_cast<unsigned char>(c);
}

void Console::closeScript() {
    if (script_) std::fclose(script_);
    script_ = nullptr;
}

// --- waiting ------------------------------------------------------------------

void Console::waitUntil(TimePoint deadline) {
    for (;;) {
        serveEvents();
        if (device_.now() >= deadline) return;
        device_.present(screen_);
        if (auto key = device_.nextKey(std::min(deadline, nextWake()), false)) take(*key);
    }
}

void Console::idle(bool watchLine) {
    serveEvents();
    if (!keyBuffer_.empty()) return;
    device_.present(screen_);
    if (auto key = device_.nextKey(nextWake(), watchLine)) take(*key);
    serveEvents();
}

void Console::endProgram() {
    closeScript();
    throw ProgramEnd{0};
}

}  // namespace valdrim
