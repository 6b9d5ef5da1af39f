// The ncursesw display of the screen model and the keyboard, plus the line
// and signals; see curses_terminal.h. Bright colours use A_BOLD where the
// terminal has only 8.
#define NCURSES_WIDECHAR 1
#include "valdrim/terminal/curses_terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <string>

#include "valdrim/screen/cp437.h"

namespace valdrim {
namespace {

volatile std::sig_atomic_t caughtSignal = 0;
int signalPipe[2] = {-1, -1};

extern "C" void onSignal(int number) {
    caughtSignal = number;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// DOS colour numbers onto curses colours; bit 3 is the bright half.
constexpr short cursesColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

const char* tooSmallMessage = "VALDRIM needs a terminal of at least 80 x 25; please enlarge this one.";

}  // namespace

CursesTerminal::CursesTerminal(std::unique_ptr<serial::SerialPort> line) : line_(std::move(line)) {
    std::setlocale(LC_ALL, "");
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) signalPipe[0] = signalPipe[1] = -1;
    initscr();
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(25);
    if (has_colors()) {
        start_color();
        colours16_ = COLORS >= 16 && COLOR_PAIRS > 16;
        for (short c = 0; c < 16; ++c) {
            short fg = cursesColour[c & 7];
            if (colours16_ && c >= 8) fg = static_cast<short>(fg + 8);
            init_pair(static_cast<short>(c + 1), fg, COLOR_BLACK);
        }
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(s, &action, nullptr);
}

CursesTerminal::~CursesTerminal() {
    endwin();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(s, &action, nullptr);
    for (int& fd : signalPipe)
        if (fd >= 0) ::close(fd), fd = -1;
}

void CursesTerminal::checkSignals() {
    if (caughtSignal != 0) throw ProgramEnd{128 + caughtSignal};
}

void CursesTerminal::draw(bool force) {
    if (!shown_) return;
    if (!force && shown_->version() == shownVersion_) return;
    shownVersion_ = shown_->version();
    if (LINES < screenRows || COLS < screenColumns) {
        erase();
        mvaddnstr(0, 0, tooSmallMessage, COLS);
        refresh();
        return;
    }
    if (force) clearok(curscr, TRUE);
    for (int r = 1; r <= screenRows; ++r) {
        for (int c = 1; c <= screenColumns; ++c) {
            const Cell& cell = shown_->cell(r, c);
            wchar_t text[2] = {static_cast<wchar_t>(unicodeForCp437(cell.byte)), 0};
            attr_t attributes = A_NORMAL;
            short pair = 0;
            if (has_colors()) {
                pair = static_cast<short>(cell.colour + 1);
                if (!colours16_ && cell.colour >= 8) attributes = A_BOLD;
            } else if (cell.colour >= 8) {
                attributes = A_BOLD;
            }
            cchar_t out;
            setcchar(&out, text, attributes, pair, nullptr);
            mvadd_wch(r - 1, c - 1, &out);
        }
    }
    move(shown_->row() - 1, std::min(shown_->column(), screenColumns) - 1);
    refresh();
}

void CursesTerminal::present(const TextScreen& screen) {
    shown_ = &screen;
    draw(false);
}

void CursesTerminal::readKeys() {
    wint_t ch = 0;
    for (int got; (got = get_wch(&ch)) != ERR;) {
        if (got == KEY_CODE_YES) {
            if (ch == KEY_RESIZE) draw(true);
            else if (ch >= KEY_F(1) && ch <= KEY_F(12)) keys_.push_back(Key::function(static_cast<int>(ch - KEY_F0)));
            else if (ch == KEY_BACKSPACE) keys_.push_back(Key::character(backspaceKey));
            else if (ch == KEY_ENTER) keys_.push_back(Key::character(enterKey));
            else keys_.push_back(Key{Key::Kind::other, static_cast<int>(ch)});
            continue;
        }
        if (ch == '\r' || ch == '\n') keys_.push_back(Key::character(enterKey));
        else if (ch == 127 || ch == 8) keys_.push_back(Key::character(backspaceKey));
        else if (ch < 32) keys_.push_back(Key::character(static_cast<int>(ch)));
        else if (auto byte = cp437ForUnicode(static_cast<char32_t>(ch))) keys_.push_back(Key::character(*byte));
    }
}

std::optional<Key> CursesTerminal::nextKey(TimePoint deadline, bool watchLine) {
    for (;;) {
        checkSignals();
        readKeys();
        if (!keys_.empty()) {
            Key key = keys_.front();
            keys_.pop_front();
            return key;
        }
        // The keyboard went away without a hang-up signal: end as that signal would.
        if (keyboardGone_) throw ProgramEnd{128 + SIGHUP};
        if (watchLine && lineWaiting() > 0) return std::nullopt;
        const TimePoint now = Clock::now();
        if (now >= deadline) return std::nullopt;
        int timeout = -1;
        if (deadline != TimePoint::max()) {
            // Rounded up, so the wake never comes just before the deadline.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            timeout = static_cast<int>(std::min<long long>(left, 60'000));
        }
        pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {signalPipe[0], POLLIN, 0}, {-1, POLLIN, 0}};
        const bool watching = watchLine && !lineHungUp_ && line_ && line_->fileDescriptor() >= 0;
        if (watching) fds[2].fd = line_->fileDescriptor();
        if (::poll(fds, 3, timeout) < 0 && errno != EINTR) return std::nullopt;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) keyboardGone_ = true;  // what is left is read first
        if (fds[1].revents & POLLIN) {
            char drain[16];
            while (::read(signalPipe[0], drain, sizeof drain) > 0) {
            }
        }
        if (watching && (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) && lineWaiting() == 0) {
            lineHungUp_ = true;  // nothing more will come; stop waking on it
            return std::nullopt;
        }
        if (watching && (fds[2].revents & POLLIN)) return std::nullopt;
    }
}

bool CursesTerminal::writeLine(std::string_view bytes) {
    return line_ && line_->write(bytes) == serial::WriteStatus::ok;
}

std::size_t CursesTerminal::lineWaiting() {
    return received_.size() + (line_ ? line_->bytesWaiting() : 0);
}

std::optional<unsigned char> CursesTerminal::readLine() {
    if (received_.empty() && line_) received_ = line_->readAvailable();
    if (received_.empty()) return std::nullopt;
    const unsigned char c = static_cast<unsigned char>(received_.front());
    received_.erase(0, 1);
    return c;
}

}  // namespace valdrim
