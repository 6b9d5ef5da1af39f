// SPDX-License-Identifier: GPL-3.0-or-later
// A private X server for window tests and the README's session: Xvfb on a
// display of its own (picked by the server through -displayfd, as other tests
// may run one at the same time), a connection to it, and what a driver needs
// from X: finding windows by name, their size hints and icon, a screenshot,
// xdotool's clicks and keys, and the close request a window manager sends for
// the close box or Alt+F4. No test framework here: failures are return values.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace pelmar::testing {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // rows top first
    struct Pixel {
        int r, g, b;
    };
    Pixel at(int x, int y) const;
    bool writePng(const std::string& path) const;
};

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool running() const { return display_ != nullptr; }
    // Ends the server, as a display that goes away; its clients lose their connection.
    void stop();
    const std::string& error() const { return error_; }  // why it is not running
    const std::string& name() const { return name_; }    // ":N"

    // A viewable top-level window whose title is exactly `title` (other than
    // `except`: a question takes its window's title), waited for.
    std::optional<unsigned long> waitForWindow(const std::string& title,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(30),
                                               unsigned long except = 0);
    // True once no viewable window has that title.
    bool waitForNoWindow(const std::string& title, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // True once `window` is no longer viewable (closed or unmapped).
    bool waitForWindowGone(unsigned long window, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    std::string title(unsigned long window);
    // WM_CLASS: {instance name, class name}, what docks and window managers match a program by.
    std::pair<std::string, std::string> windowClass(unsigned long window);
    unsigned long rootWindow();
    Geometry geometry(unsigned long window);
    // The window manager's size limits: {min width, min height, max width, max height}; 0 when unset.
    std::vector<int> sizeLimits(unsigned long window);
    // Width and height of the first icon in _NET_WM_ICON, if any.
    std::optional<std::pair<long, long>> iconSize(unsigned long window);
    Image capture(unsigned long window);
    // What a window manager sends when the close box is clicked or Alt+F4 pressed.
    void requestClose(unsigned long window);

    // xdotool on this display, its arguments passed as they are (no shell); true when it exits 0.
    bool xdotool(const std::vector<std::string>& args);
    bool click(unsigned long window, int x, int y);
    // Keys (xdotool key names) and text to a window: it gets the keyboard focus first.
    bool keys(unsigned long window, const std::vector<std::string>& keys);
    bool type(unsigned long window, const std::string& text);

private:
    std::vector<unsigned long> topLevels();

    pid_t pid_ = -1;
    std::string name_, error_;
    _XDisplay* display_ = nullptr;
};

}  // namespace pelmar::testing
