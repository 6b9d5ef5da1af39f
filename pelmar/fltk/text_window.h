// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own text window, in place of an outside editor: a file from
// the working folder shown read-only, or edited with Save and Close, a mark
// in the title while there are unsaved changes and a question before they
// are thrown away. A missing or unreadable file is said so in the window.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include <string>

#include "pelmar/fltk/widgets.h"
#include "pelmar/text_file.h"

namespace pelmar::fltk {

class TextWindow : public Fl_Double_Window {
public:
    enum class Mode { view, edit };
    TextWindow(const std::string& path, Mode mode);
    ~TextWindow() override;

    bool modified() const { return modified_; }
    bool save();               // false (and said so) when the file could not be written
    void requestClose();       // asks first when there are unsaved changes

private:
    static void onModified(int, int inserted, int deleted, int, const char*, void* window);
    void showTitle();
    void showStatus(const std::string& text);

    std::string path_;
    std::string name_;
    Mode mode_;
    TextFile file_;
    bool modified_ = false;
    Fl_Text_Buffer buffer_;
    Fl_Menu_Bar menu_;
    Fl_Text_Display* text_;
    Fl_Box statusFrame_;
    TextLabel status_;   // drawn as it is: names from outside show literally
};

}  // namespace pelmar::fltk
