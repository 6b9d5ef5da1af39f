// SPDX-License-Identifier: GPL-3.0-or-later
// Building and running the Mode parameters and About windows.
#include "pelmar/fltk/small_windows.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include "pelmar/dialog_layout.h"
#include "pelmar/fltk/fltk_view.h"
#include "pelmar/fltk/widgets.h"

namespace pelmar::fltk {
namespace {

using layout::pixels;

// The label joins the window being built: FLTK adds a new widget to the current group, so this
// must run between the window's constructor and the end() in runUntilClosed. The window then owns
// the label and deletes it, so callers can drop the returned pointer.
TextLabel* addLabel(layout::Rect units, const std::string& utf8, Rgb text, Rgb background, int size,
                    Fl_Align align = FL_ALIGN_TOP_LEFT) {
    const layout::Rect r = pixels(units);
    auto* label = new TextLabel(r.x, r.y, r.w, r.h, utf8, align);
    label->labelfont(FL_HELVETICA);
    label->labelsize(size);
    label->colours(text, background);
    return label;
}

// The nested Fl::wait loop goes on serving the main dialog, timers and wake-ups from other
// threads. It ends once the window is hidden, by its callback or by requestExit, and only then may
// the caller's window leave the stack.
void runUntilClosed(Fl_Window& window) {
    window.end();
    window.callback(closeUnlessEscape);
    window.show();
    while (window.shown()) Fl::wait();
}

}  // namespace

// FLTK runs a window's callback for Esc as well as for the close box; Esc comes as a shortcut
// event, which tells the two apart.
void closeUnlessEscape(Fl_Widget* window, void*) {
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    window->hide();
}

void showModeParameters(const ModeParametersTexts& texts) {
    constexpr Rgb paper{255, 255, 223}, blue{0, 0, 255}, black{0, 0, 0};
    const layout::Rect size = pixels(layout::modeParametersUnits);
    Fl_Double_Window window(size.w, size.h);
    // The converted caption is a temporary, so the window has to keep its own copy.
    window.copy_label(latin1ToUtf8(texts.caption).c_str());
    window.color(toFl(paper));
    addLabel(layout::modeLineUnits, latin1ToUtf8(texts.modeLine), blue, paper, layout::arial10Px);
    addLabel(layout::modeValueUnits, latin1ToUtf8(texts.modeValueLine), black, paper, layout::dialogFontPx);
    addLabel(layout::shiftLineUnits, latin1ToUtf8(texts.shiftLine), black, paper, layout::dialogFontPx);
    addLabel(layout::speedLineUnits, latin1ToUtf8(texts.speedLine), black, paper, layout::dialogFontPx);
    window.position((Fl::w() - size.w) / 2, (Fl::h() - size.h) / 2);
    runUntilClosed(window);
}

void showAbout() {
    constexpr Rgb teal{139, 197, 197}, black{0, 0, 0};
    const layout::Rect place = pixels(layout::aboutUnits);
    Fl_Double_Window window(place.x, place.y, place.w, place.h, aboutCaption);
    window.color(toFl(teal));
    addLabel(layout::aboutTitleUnits, aboutTitle, black, teal, layout::arial14Px, FL_ALIGN_TOP);
    addLabel(layout::aboutTextUnits, aboutText, black, teal, layout::dialogFontPx, FL_ALIGN_TOP);
    runUntilClosed(window);
}

}  // namespace pelmar::fltk
