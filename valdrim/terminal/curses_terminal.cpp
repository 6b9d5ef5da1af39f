// SPDX-License-Identifier: GPL-3.0-or-later
// The ncursesw display of the screen model, the keyboard's bytes, the line
// and signals; see curses_terminal.h. Bright colours use A_BOLD where the
// terminal has only 8; the cursor is drawn as a reversed cell, since some
// terminals draw their own in a colour that vanishes on the black screen.
#define NCURSES_WIDECHAR 1
#include "valdrim/terminal/curses_terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>

#include "common/message_text.h"
#include "valdrim/screen/cp437.h"

namespace valdrim {
namespace {

volatile std::sig_atomic_t caughtSignal = 0;
volatile std::sig_atomic_t resized = 0;
int signalPipe[2] = {-1, -1};

void wake() {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}
extern "C" void onSignal(int number) {
    caughtSignal = number;
    wake();
}
extern "C" void onResize(int) {
    resized = 1;
    wake();
}

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void installSignals() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = onSignal;
    for (int s : endingSignals) sigaction(s, &action, nullptr);
    action.sa_handler = onResize;   // set before curses starts, so curses keeps it
    sigaction(SIGWINCH, &action, nullptr);
}

void restoreSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int s : endingSignals) sigaction(s, &action, nullptr);
    sigaction(SIGWINCH, &action, nullptr);
    for (int& fd : signalPipe)
        if (fd >= 0) ::close(fd), fd = -1;
}

// DOS colour numbers onto curses colours; bit 3 is the bright half.
constexpr short cursesColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The frame's box-drawing bytes in curses' line-drawing set, for a locale
// that cannot show them as characters.
struct LineDrawing {
    unsigned char byte;
    char acs;   // the VT100 alternate character set letter
};
constexpr LineDrawing lineDrawing[] = {
    {0xB3, 'x'},   // vertical line
    {0xB4, 'u'},   // right tee
    {0xBF, 'k'},   // upper right corner
    {0xC0, 'm'},   // lower left corner
    {0xC1, 'v'},   // bottom tee
    {0xC2, 'w'},   // top tee
    {0xC3, 't'},   // left tee
    {0xC4, 'q'},   // horizontal line
    {0xC5, 'n'},   // plus
    {0xD9, 'j'},   // lower right corner
    {0xDA, 'l'},   // upper left corner
};
static_assert(std::is_sorted(std::begin(lineDrawing), std::end(lineDrawing),
                             [](const LineDrawing& a, const LineDrawing& b) { return a.byte < b.byte; }),
              "one entry per byte, in byte order");

std::optional<char> lineDrawingFor(unsigned char byte) {
    for (const LineDrawing& d : lineDrawing)
        if (d.byte == byte) return d.acs;
    return std::nullopt;
}

// Shown in place of the screen while the terminal is too small for it.
constexpr const char* tooSmallNotice[] = {
    "VALDRIM needs a terminal of at least 80 x 24;",
    "please enlarge this one.",
    "Keys are held until then; ESC ends VALDRIM.",
};

bool rowBlank(const TextScreen& screen, int row) {
    for (int c = 1; c <= screenColumns; ++c)
        if (screen.cell(row, c).byte != ' ') return false;
    return true;
}

}  // namespace

std::optional<std::string> CursesTerminal::unusableTerminal() {
    int status = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &status) == OK) {
        del_curterm(cur_term);
        return std::nullopt;
    }
    if (status == -1) return "no terminal description database is installed";
    const char* term = std::getenv("TERM");
    return "the terminal type \"" + exciter::escapedForMessage(term ? term : "") +
           "\" (TERM) is unknown or cannot show a screen";
}

CursesTerminal::CursesTerminal(std::unique_ptr<serial::SerialPort> line) : line_(std::move(line)) {
    // Only the character set comes from the environment: it is all the screen
    // and the keyboard need, and numbers are read and shown alike in every locale.
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
        std::array<char32_t, 128> highHalf{};
        for (int b = 128; b < 256; ++b) {
            const wint_t c = std::btowc(b);
            highHalf[static_cast<std::size_t>(b - 128)] = c == WEOF ? 0 : static_cast<char32_t>(c);
        }
        decoder_ = KeyDecoder(escapeDelay, highHalf);
    }
    for (int b = 0; b < 256; ++b) {
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        const auto c = static_cast<wchar_t>(unicodeForCp437(static_cast<unsigned char>(b)));
        showable_[static_cast<std::size_t>(b)] = std::wcrtomb(bytes, c, &state) != static_cast<std::size_t>(-1);
    }
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) signalPipe[0] = signalPipe[1] = -1;
    installSignals();
    screen_ = newterm(nullptr, stdout, stdin);
    if (!screen_) {
        restoreSignals();
        throw std::runtime_error("the terminal cannot be driven (TERM)");
    }
    cbreak();
    noecho();
    nonl();
    typeahead(-1);   // draw in full even while keys wait: they are read here, not by curses
    curs_set(0);
    if (has_colors()) {
        start_color();
        colours16_ = COLORS >= 16 && COLOR_PAIRS > 16;
        for (short c = 0; c < 16; ++c) {
            short fg = cursesColour[c & 7];
            if (colours16_ && c >= 8) fg = static_cast<short>(fg + 8);
            init_pair(static_cast<short>(c + 1), fg, COLOR_BLACK);
        }
    }
}

CursesTerminal::~CursesTerminal() {
    endwin();
    delscreen(screen_);
    restoreSignals();
}

void CursesTerminal::checkSignals() {
    if (caughtSignal != 0) throw ProgramEnd{128 + caughtSignal};
}

bool CursesTerminal::screenShown() {
    if (COLS < screenColumns || LINES < textWindowRows) return false;
    // Nothing is drawn on row 25; a terminal of 24 rows shows the rest.
    return LINES >= screenRows || !shown_ || rowBlank(*shown_, screenRows);
}

void CursesTerminal::drawCell(int row, int column, const Cell& cell, bool cursor) {
    attr_t attributes = cursor ? A_REVERSE : A_NORMAL;
    short pair = 0;
    if (has_colors()) {
        pair = static_cast<short>(cell.colour + 1);
        if (!colours16_ && cell.colour >= 8) attributes |= A_BOLD;
    } else if (cell.colour >= 8) {
        attributes |= A_BOLD;
    }
    if (!showable_[cell.byte]) {
        const auto acs = lineDrawingFor(cell.byte);
        const chtype glyph = acs ? NCURSES_ACS(*acs) : static_cast<chtype>('?');
        mvaddch(row - 1, column - 1, glyph | attributes | static_cast<chtype>(COLOR_PAIR(pair)));
        return;
    }
    wchar_t text[2] = {static_cast<wchar_t>(unicodeForCp437(cell.byte)), 0};
    cchar_t out;
    setcchar(&out, text, attributes, pair, nullptr);
    mvadd_wch(row - 1, column - 1, &out);
}

void CursesTerminal::draw(bool force) {
    if (!shown_) return;
    if (!force && shown_->version() == shownVersion_) return;
    shownVersion_ = shown_->version();
    if (!screenShown()) {
        erase();
        int row = 0;
        for (const char* line : tooSmallNotice) mvaddnstr(row++, 0, line, COLS);
        refresh();
        return;
    }
    if (force) clearok(curscr, TRUE);
    const int rows = std::min(LINES, screenRows);
    const int cursorRow = shown_->row();
    const int cursorColumn = std::min(shown_->column(), screenColumns);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= screenColumns; ++c)
            drawCell(r, c, shown_->cell(r, c), r == cursorRow && c == cursorColumn);
    move(std::min(cursorRow, rows) - 1, cursorColumn - 1);
    refresh();
}

void CursesTerminal::present(const TextScreen& screen) {
    shown_ = &screen;
    draw(false);
}

void CursesTerminal::resize() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    draw(true);
}

void CursesTerminal::readKeyboard() {
    char bytes[256];
    const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n > 0) decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)), Clock::now());
    else if (n == 0 || (errno != EINTR && errno != EAGAIN)) keyboardGone_ = true;   // at its end, or gone
}

std::optional<Key> CursesTerminal::nextKey(TimePoint deadline, bool watchLine) {
    for (;;) {
        checkSignals();
        if (resized) {
            resized = 0;
            resize();
            return std::nullopt;   // the screen may fit again: held keys can go
        }
        const TimePoint now = Clock::now();
        // Once the keyboard has gone, what it sent last is complete as it stands.
        if (auto key = decoder_.next(keyboardGone_ ? TimePoint::max() : now)) return key;
        // The keyboard went away without a hang-up signal: end as that signal would.
        if (keyboardGone_) throw ProgramEnd{128 + SIGHUP};
        if (watchLine && lineWaiting() > 0) return std::nullopt;
        const TimePoint wake = std::min(deadline, decoder_.deadline());
        int timeout = 0;
        if (wake == TimePoint::max()) {
            timeout = -1;
        } else if (wake > now) {
            // Rounded up, so the wake never comes just before the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
            timeout = static_cast<int>(std::min<long long>(left, 60'000));
        }
        pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {signalPipe[0], POLLIN, 0}, {-1, POLLIN, 0}};
        const bool watching = watchLine && !lineHungUp_ && line_ && line_->fileDescriptor() >= 0;
        if (watching) fds[2].fd = line_->fileDescriptor();
        if (::poll(fds, 3, timeout) < 0 && errno != EINTR) return std::nullopt;
        const bool typed = fds[0].revents & (POLLIN | POLLHUP | POLLERR);
        if (typed) readKeyboard();
        if (fds[0].revents & POLLNVAL) keyboardGone_ = true;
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
        if (!typed && Clock::now() >= deadline) return std::nullopt;
    }
}

bool CursesTerminal::writeLine(std::string_view bytes) {
    return line_ && line_->write(bytes) == serial::WriteStatus::ok;
}

std::size_t CursesTerminal::lineWaiting() { return line_ ? line_->bytesWaiting() : 0; }

std::string CursesTerminal::readLine(std::size_t maxBytes) { return line_ ? line_->readAvailable(maxBytes) : std::string(); }

}  // namespace valdrim
