// SPDX-License-Identifier: GPL-3.0-or-later
// The platform as the controller's logic sees it: screen, keyboard, line,
// clock and script file operations, each one step. Between steps the console
// serves the events: bound function keys, the periodic timer and failures.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "valdrim/device.h"
#include "valdrim/screen/text_screen.h"

namespace valdrim {

class Console {
public:
    explicit Console(Device& device) : device_(device) {}
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    TextScreen& screen() { return screen_; }
    TimePoint now() { return device_.now(); }

    // Screen steps.
    void clearScreen();
    void setColour(int colour);
    void locate(int row, int column);
    void write(std::string_view bytes);
    void writeLine(std::string_view bytes = {});   // write, then end the line

    // Keyboard steps. Bound function keys never come back from either: their
    // handlers run, and a wait for a key goes on after them.
    std::optional<Key> pollKey();
    Key waitKey();   // one key, without echo
    // Writes "? ", reads a line with echo up to Enter, ends the line. The
    // line takes up to maxEntryLength characters; shown from the column after
    // "? " to `lastColumn`, it scrolls to keep its end and the cursor in view.
    // Backspace deletes, ESC clears what was typed.
    std::string readEntry(int lastColumn = screenColumns);

    // Line steps; a failure is delivered to the error handler.
    bool sendToLine(std::string_view bytes);
    std::size_t charactersWaiting();
    std::string readCharacters();   // what has arrived, in one block
    // One write with no events served and no failure reported: for a command
    // that must go out while the stack unwinds, when no handler may run.
    void sendAtOnce(std::string_view bytes) { device_.writeLine(bytes); }

    // The script file, read whole by the name typed (in code page 437; the
    // file is opened by its UTF-8 name) into `bytes`: only a regular file of
    // at most maxScriptBytes, opened without waiting on it (a FIFO or a device
    // is refused at once), read a block at a time with the events served
    // between. A failure is delivered to the error handler, with its reason
    // in `why` ("is a FIFO, not a regular file"); a file too large is left to
    // the caller to report.
    enum class ScriptLoad { loaded, failed, tooLarge };
    ScriptLoad loadScript(const std::string& typedName, std::string& bytes, std::string& why);

    // Waits, serving events meanwhile.
    void waitUntil(TimePoint deadline);
    // Sleeps until a key, the timer or (with watchLine) a received character.
    void idle(bool watchLine);

    [[noreturn]] void endProgram();

    // Events. Handlers run between steps; a handler's own key is held while it
    // runs, and a press meanwhile runs it once more after it has finished.
    void bindKey(int functionKey, std::function<void()> handler);
    void startTimer(Clock::duration period, std::function<void()> handler);
    void setErrorHandler(std::function<void()> handler) { errorHandler_ = std::move(handler); }
    void raiseError();

    // The longest entry line: far beyond an ID message or a file name as typed.
    static constexpr std::size_t maxEntryLength = 255;
    // The largest script read: far beyond any that compiles within the limit
    // of 120 characters, which one of 60 plain characters reaches.
    static constexpr std::size_t maxScriptBytes = std::size_t{1} << 20;
    // However busy the logic is, the display follows the model this often.
    static constexpr auto presentInterval = std::chrono::milliseconds(50);

private:
    static constexpr int timerEvent = 0;
    static constexpr std::size_t keyBufferSize = 16;
    static constexpr std::size_t lineBlock = 4096;
    struct Binding {
        std::function<void()> handler;
        bool running = false;
        bool pending = false;
    };

    void serveEvents();
    void collectKeys();
    void take(const Key& key);
    void releaseHeldKeys();
    void present();
    // Sleeps until a key, the deadline or (with watchLine) a received character.
    void awaitInput(TimePoint deadline, bool watchLine);
    void markPending(int event);
    void runHandler(int event);
    TimePoint nextWake() const;
    std::optional<Key> bufferedKey();

    Device& device_;
    TextScreen screen_;
    std::array<Binding, 13> bindings_;
    std::deque<int> pendingOrder_;
    std::deque<Key> keyBuffer_;
    std::deque<Key> heldKeys_;   // pressed while the screen is not shown
    TimePoint lastPresent_{};
    bool timerOn_ = false;
    Clock::duration timerPeriod_{};
    TimePoint nextTick_{};
    std::function<void()> errorHandler_;
};

}  // namespace valdrim
