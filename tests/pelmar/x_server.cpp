// SPDX-License-Identifier: GPL-3.0-or-later
// Xvfb started and ended by its user, and the Xlib calls the window drivers use.
#include "x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include <png.h>

#include "tests/support/child_process.h"

namespace pelmar::testing {

using namespace std::chrono_literals;

// Pixels lie row after row, three bytes each with no padding, so in an image 4 wide the pixel (1,
// 2) starts at byte (2 * 4 + 1) * 3 = 27. Both coordinates must lie inside the image.
Image::Pixel Image::at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

bool Image::writePng(const std::string& path) const {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero: ok
    // becomes false, the writing is skipped and the clean-up below still runs.
    bool ok = info && setjmp(png_jmpbuf(png)) == 0;
    if (ok) {
        png_init_io(png, out);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, const_cast<png_bytep>(rgb.data() + static_cast<std::size_t>(y) * width * 3));
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    // The close comes first so that the file is closed even after a failed write, and so that data
    // that cannot be flushed counts as a failure.
    return std::fclose(out) == 0 && ok;
}

namespace {

// Windows come and go under the test's feet: a request on one that is gone
// just fails instead of ending the test.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

XServer::XServer() {
    // Xlib's default handler ends the process on a protocol error. The handler is process-wide, so
    // it is set before any connection opens.
    XSetErrorHandler(ignoreXErrors);
    int fds[2];
    if (::pipe(fds) != 0) {
        error_ = "no pipe for Xvfb";
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that dies
        ::close(fds[0]);
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        // Descriptors inherited from the test are closed so that the server does not hold them
        // open; the pipe's write end stays, as its number is passed on the command line.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != fds[1]) ::close(fd);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    struct pollfd p {fds[0], POLLIN, 0};
    // The server writes its display number once it takes connections.
    while (::poll(&p, 1, 30000) > 0) {
        // Read byte by byte up to the newline: "99\n" gives the display name ":99". If the child
        // exits without writing, the read returns 0, which works only because the parent has
        // closed its own write end.
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(fds[0]);
    // Reached after 30 silent seconds or an early exit of the child. pid_ stays set, so stop()
    // still ends and reaps it.
    if (number.empty()) {
        error_ = "Xvfb did not start";
        return;
    }
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) error_ = "cannot connect to Xvfb on " + name_;
}

XServer::~XServer() { stop(); }

// May be called again, as the destructor does after an explicit stop: both members are reset. The
// connection closes before the server is killed, because Xlib ends the process when it finds its
// connection broken.
void XServer::stop() {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    // A failed fork leaves -1 here, and kill() with -1 would signal every process the user may
    // signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

// Lists the root's direct children that are mapped, in stacking order from the bottom. A window
// that vanishes between the two queries fails the second and is left out.
std::vector<unsigned long> XServer::topLevels() {
    std::vector<unsigned long> windows;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable)
                windows.push_back(children[i]);
        }
        XFree(children);
    }
    return windows;
}

// The bytes of WM_NAME are returned without conversion. An empty result means no title, or a
// window that is gone.
std::string XServer::title(unsigned long window) {
    XTextProperty property;
    std::string text;
    if (XGetWMName(display_, window, &property) && property.value) {
        text.assign(reinterpret_cast<const char*>(property.value), property.nitems);
        XFree(property.value);
    }
    return text;
}

std::pair<std::string, std::string> XServer::windowClass(unsigned long window) {
    XClassHint hint{};
    std::pair<std::string, std::string> names;
    if (XGetClassHint(display_, window, &hint)) {
        if (hint.res_name) names.first = hint.res_name;
        if (hint.res_class) names.second = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return names;
}

// Looks every 20 ms and takes the lowest match in the stacking order. The default `except` of 0
// excludes nothing, as no window has that id.
std::optional<unsigned long> XServer::waitForWindow(const std::string& wanted, std::chrono::milliseconds timeout,
                                                    unsigned long except) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (display_ && std::chrono::steady_clock::now() < until) {
        for (unsigned long w : topLevels())
            if (w != except && title(w) == wanted) return w;
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

// False also when there is no connection, so true means that one look at the windows found none
// with the title. A window that has changed its title counts as gone.
bool XServer::waitForNoWindow(const std::string& wanted, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (display_ && std::chrono::steady_clock::now() < until) {
        bool found = false;
        for (unsigned long w : topLevels()) found = found || title(w) == wanted;
        if (!found) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Compares ids, so a new title, or another window with the same one, does not affect the answer.
bool XServer::waitForWindowGone(unsigned long window, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (display_ && std::chrono::steady_clock::now() < until) {
        const std::vector<unsigned long> shown = topLevels();
        if (std::find(shown.begin(), shown.end(), window) == shown.end()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

unsigned long XServer::rootWindow() { return DefaultRootWindow(display_); }

Geometry XServer::geometry(unsigned long window) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, window, &a)) return {};
    return {a.x, a.y, a.width, a.height};
}

std::vector<int> XServer::sizeLimits(unsigned long window) {
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display_, window, &hints, &supplied)) return {0, 0, 0, 0};
    std::vector<int> limits{0, 0, 0, 0};
    // The flags tell which fields the program set. A minimum of 400x300 alone gives {400, 300, 0,
    // 0}.
    if (hints.flags & PMinSize) limits[0] = hints.min_width, limits[1] = hints.min_height;
    if (hints.flags & PMaxSize) limits[2] = hints.max_width, limits[3] = hints.max_height;
    return limits;
}

std::optional<std::pair<long, long>> XServer::iconSize(unsigned long window) {
    Atom icon = XInternAtom(display_, "_NET_WM_ICON", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::optional<std::pair<long, long>> size;
    // Asks for two 32-bit items only: width and height come ahead of the pixels. A missing
    // property also returns Success, with a count of 0, hence the test on count.
    if (XGetWindowProperty(display_, window, icon, 0, 2, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && count == 2) {
        auto* values = reinterpret_cast<long*>(data);  // format 32 comes as longs
        size = std::make_pair(values[0], values[1]);
    }
    if (data) XFree(data);
    return size;
}

Image XServer::capture(unsigned long window) {
    Image image;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, window, &a)) return image;
    // X refuses this for a window that is unmapped or partly off the screen; the caller then gets
    // an image of width 0.
    XImage* x = XGetImage(display_, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!x) return image;
    image.width = a.width;
    image.height = a.height;
    image.rgb.reserve(static_cast<std::size_t>(a.width) * a.height * 3);
    for (int y = 0; y < a.height; ++y)
        for (int px = 0; px < a.width; ++px) {
            // The shifts fit the 24-bit screen the constructor asks for, with red in the top byte:
            // 0x336699 gives 0x33, 0x66, 0x99.
            unsigned long v = XGetPixel(x, px, y);
            image.rgb.push_back(static_cast<std::uint8_t>((v & x->red_mask) >> 16));
            image.rgb.push_back(static_cast<std::uint8_t>((v & x->green_mask) >> 8));
            image.rgb.push_back(static_cast<std::uint8_t>(v & x->blue_mask));
        }
    XDestroyImage(x);
    return image;
}

// Only a request: the program may ask a question or stay open, so wait for the window to go before
// relying on it.
void XServer::requestClose(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    // XSendEvent only queues the event; without the flush it could sit in the buffer while the
    // test waits.
    XFlush(display_);
}

bool XServer::xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    // DISPLAY names the private server, so clicks and keys land there and not on the user's
    // desktop.
    return runToEnd(argv, {"DISPLAY=" + name_}) == 0;
}

bool XServer::click(unsigned long window, int x, int y) {
    // Coordinates count from the window's top left corner. Move and click share one run, so the
    // button goes down after the pointer has arrived.
    return xdotool({"mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y), "click", "1"});
}

bool XServer::keys(unsigned long window, const std::vector<std::string>& keys) {
    // The key names must come last, since `key` takes the arguments that follow its options.
    std::vector<std::string> args{"windowfocus", std::to_string(window), "key", "--delay", "40"};
    args.insert(args.end(), keys.begin(), keys.end());
    return xdotool(args);
}

bool XServer::type(unsigned long window, const std::string& text) {
    // The "--" ends the options, so text that begins with a dash is typed and not parsed.
    return xdotool({"windowfocus", std::to_string(window), "type", "--delay", "40", "--", text});
}

}  // namespace pelmar::testing
