// SPDX-License-Identifier: GPL-3.0-or-later
// The requestor's side of the X selection protocol (ICCCM 2.4 and 2.7.2):
// ConvertSelection into a property of our own, then its value, or with INCR
// each chunk as the owner writes it, until an empty one ends the transfer.
// Only the events of that property reach this code; every other event goes
// on to FLTK as usual.
#include "pelmar/fltk/x11_paste.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>

namespace pelmar::fltk {
namespace {

Atom atom(const char* name) { return XInternAtom(fl_display, name, False); }

// CR LF as LF, as FLTK's own paste gives it.
std::string withLineFeeds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

}  // namespace

X11Paste::X11Paste(std::function<void(const std::string&)> deliver) : deliver_(std::move(deliver)) {
    Fl::add_system_handler(onEvent, this);
}

X11Paste::~X11Paste() { Fl::remove_system_handler(onEvent); }

void X11Paste::request(const Fl_Widget& widget, bool clipboard) {
    const Fl_Window* top = widget.top_window();
    if (!fl_display || !top || !fl_xid(top)) return;
    if (window_ != 0) XDeleteProperty(fl_display, window_, property_);
    window_ = fl_xid(top);
    property_ = atom("PELMAR_PASTE");
    incremental_ = false;
    received_.clear();
    XDeleteProperty(fl_display, window_, property_);
    XConvertSelection(fl_display, clipboard ? atom("CLIPBOARD") : XA_PRIMARY, atom("UTF8_STRING"), property_,
                      window_, fl_event_time);
    XFlush(fl_display);
}

int X11Paste::onEvent(void* event, void* self) { return static_cast<X11Paste*>(self)->handle(event); }

int X11Paste::handle(void* event) {
    const XEvent& e = *static_cast<XEvent*>(event);
    if (window_ == 0) return 0;
    if (e.type == SelectionNotify && e.xselection.requestor == window_ &&
        (e.xselection.property == property_ || e.xselection.property == None)) {
        if (e.xselection.property == None) {  // the owner has no text to give
            window_ = 0;
            return 1;
        }
        readProperty();
        return 1;
    }
    if (e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == property_) {
        // The owner writes each chunk once we have deleted the one before.
        if (incremental_ && e.xproperty.state == PropertyNewValue) readProperty();
        return 1;
    }
    return 0;
}

// The property's whole value, read and deleted; with INCR the deletion asks
// for the first chunk, and a chunk of length 0 ends the transfer.
void X11Paste::readProperty() {
    std::string value;
    Atom type = None;
    long offset = 0;
    unsigned long after = 0;
    do {
        int format = 0;
        unsigned long count = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(fl_display, window_, property_, offset, 1 << 18, True, AnyPropertyType, &type, &format,
                               &count, &after, &data) != Success) {
            window_ = 0;
            return;
        }
        const std::size_t bytes = count * (format == 8 ? 1 : format == 16 ? sizeof(short) : sizeof(long));
        if (data && format == 8) value.append(reinterpret_cast<const char*>(data), bytes);
        offset += static_cast<long>(count * static_cast<unsigned long>(format) / 32);
        if (data) XFree(data);
    } while (after != 0);
    XFlush(fl_display);
    if (!incremental_ && type == atom("INCR")) {
        incremental_ = true;  // its value is only a lower bound of the size, if the owner gives one at all
        return;
    }
    if (!incremental_) {
        received_ = std::move(value);
        finish();
        return;
    }
    if (value.empty()) {
        finish();
        return;
    }
    received_ += value;
}

void X11Paste::finish() {
    window_ = 0;
    incremental_ = false;
    const std::string text = withLineFeeds(received_);
    received_.clear();
    deliver_(text);
}

}  // namespace pelmar::fltk
