// SPDX-License-Identifier: GPL-3.0-or-later
// Receiving a paste from the X selections (the clipboard, the primary
// selection) for one widget, in whole: small ones in one piece, large ones in
// the incremental (INCR) chunks their owner sends, while the event loop runs.
// FLTK 1.3's own receiver stops at the first other event of a chunked
// transfer (a key or button release) and pastes what came so far.
#pragma once

#include <functional>
#include <string>

class Fl_Widget;

namespace pelmar::fltk {

class X11Paste {
public:
    // `deliver` gets the whole text (UTF-8, CR LF as LF) once it has come.
    explicit X11Paste(std::function<void(const std::string& utf8)> deliver);
    ~X11Paste();
    X11Paste(const X11Paste&) = delete;
    X11Paste& operator=(const X11Paste&) = delete;

    // Asks the clipboard (true) or the primary selection for its text, on
    // behalf of `widget`'s window. A paste still coming is given up.
    void request(const Fl_Widget& widget, bool clipboard);

private:
    static int onEvent(void* event, void* self);
    int handle(void* event);
    void readProperty();
    void finish();

    std::function<void(const std::string&)> deliver_;
    unsigned long window_ = 0;   // the requestor, 0 while no paste is coming
    unsigned long property_ = 0;
    bool incremental_ = false;
    std::string received_;
};

}  // namespace pelmar::fltk
