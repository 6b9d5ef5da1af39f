// SPDX-License-Identifier: GPL-3.0-or-later
// The text window: its menu, the file's text, the status line and saving.
#include "pelmar/fltk/text_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Text_Editor.H>
#include <FL/fl_ask.H>

#include <filesystem>

#include "pelmar/fltk/label_text.h"

namespace pelmar::fltk {
namespace {

// The text gets the height the two bars leave: 440 - 20 - 22 = 398 pixels.
constexpr int windowW = 640, windowH = 440, barH = 20, statusH = 22, statusInset = 4;

// FLTK hands a menu callback the bar itself; the cast holds because the bar sits directly in a
// TextWindow.
void onSave(Fl_Widget* bar, void*) { static_cast<TextWindow*>(bar->window())->save(); }
void onClose(Fl_Widget* bar, void*) { static_cast<TextWindow*>(bar->window())->requestClose(); }

// With an error code, absolute() returns an empty path on failure instead of throwing, and the
// folder is then an empty string.
std::string folderOf(const std::string& path) {
    std::error_code ec;
    return std::filesystem::absolute(path, ec).parent_path().string();
}

}  // namespace

// Reads the file before any widget is made, then goes by mode_, not the parameter, since a file's
// state can turn an edit into a view. A missing file stays editable, so that Save can create it.
TextWindow::TextWindow(const std::string& path, Mode mode)
    : Fl_Double_Window(windowW, windowH),
      path_(path),
      name_(std::filesystem::path(path).filename().string()),
      mode_(mode),
      file_(loadTextFile(path)),
      menu_(0, 0, windowW, barH),
      text_(nullptr),
      statusFrame_(0, windowH - statusH, windowW, statusH),
      status_(statusInset, windowH - statusH + 2, windowW - 2 * statusInset, statusH - 4, "", FL_ALIGN_LEFT) {
    // Never overwrite what could not be read, or not whole.
    if (file_.state == TextFile::State::unreadable || file_.state == TextFile::State::readOnly) mode_ = Mode::view;
    menu_.textsize(12);
    if (mode_ == Mode::edit) menu_.add("&Save", FL_CTRL + 's', onSave);
    menu_.add("&Close", FL_CTRL + 'w', onClose);
    const int textH = windowH - barH - statusH;
    // An editor is also a display, so one pointer serves both modes; the plain display takes no
    // typing.
    text_ = mode_ == Mode::edit ? new Fl_Text_Editor(0, barH, windowW, textH) : new Fl_Text_Display(0, barH, windowW, textH);
    text_->textfont(FL_COURIER);
    text_->textsize(13);
    text_->buffer(&buffer_);
    buffer_.text(file_.text.c_str());
    // Added only after the file's text is in, or loading it would already count as an unsaved
    // change.
    buffer_.add_modify_callback(onModified, this);
    statusFrame_.box(FL_THIN_DOWN_BOX);
    status_.labelsize(12);
    const std::string folder = folderOf(path);
    switch (file_.state) {
        case TextFile::State::loaded:
            showStatus(mode_ == Mode::edit ? "Ctrl+S saves, Ctrl+W closes." : path);
            break;
        case TextFile::State::missing:
            showStatus(mode_ == Mode::edit ? name_ + " is not in " + folder + " yet: Save creates it."
                                           : name_ + " was not found in " + folder + ".");
            break;
        case TextFile::State::unreadable:
            showStatus(name_ + " could not be read: " + file_.error + ".");
            break;
        case TextFile::State::readOnly:
            showStatus(name_ + " is shown read-only: " + file_.error + ".");
            break;
    }
    end();
    // The text takes up a change of the window's height, while the bars keep theirs.
    resizable(text_);
    // The close box goes through the question about unsaved changes; Esc does nothing.
    callback([](Fl_Widget* window, void*) {
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        static_cast<TextWindow*>(window)->requestClose();
    });
    showTitle();
}

// The text widget is a child that the base class would delete only after the members, buffer_
// among them, are gone. Deleting it here takes it out of the window while its buffer still exists.
TextWindow::~TextWindow() {
    buffer_.remove_modify_callback(onModified, this);
    delete text_;  // before the buffer it shows
}

// The buffer also reports changes that insert and delete nothing, such as a new selection; those
// leave the mark alone. Only the first real change needs a new title.
void TextWindow::onModified(int, int inserted, int deleted, int, const char*, void* window) {
    auto* self = static_cast<TextWindow*>(window);
    if ((inserted || deleted) && !self->modified_) {
        self->modified_ = true;
        self->showTitle();
    }
}

// An edited JUV.SET gives "*JUV.SET - Pelmar", a viewed one "JUV.SET (read only) - Pelmar".
void TextWindow::showTitle() {
    const std::string title = (modified_ ? "*" : "") + name_ + (mode_ == Mode::view ? " (read only)" : "") + " - Pelmar";
    copy_label(title.c_str());
}

void TextWindow::showStatus(const std::string& text) { status_.text(text); }

// Returns true only once the text is written; requestClose() relies on that to keep the window
// open otherwise. The buffer hands out an allocated copy, which is freed here.
bool TextWindow::save() {
    if (mode_ != Mode::edit) return false;
    char* buffered = buffer_.text();
    const std::string text = buffered ? buffered : "";
    std::free(buffered);
    if (!savesWhole(text, file_)) {
        fl_message_title(label());
        const int answer = fl_choice("%s is kept in Latin-1, the text Pelmar reads it in:\n"
                                     "the characters it now holds beyond Latin-1 would be saved as \"?\".",
                                     "Cancel", "Save", nullptr, literalMessage(name_).c_str());
        // Only button 1, "Save", goes on. If the window was hidden while the question stood,
        // nothing is written, whatever the answer.
        if (answer != 1 || !shown()) return false;
    }
    std::string error;
    if (!saveTextFile(path_, text, file_, error)) {
        showStatus("Not saved: " + error);
        fl_message_title(label());
        fl_alert("%s was not saved:\n%s", literalMessage(name_).c_str(), literalMessage(error).c_str());
        return false;
    }
    // The next save checks and writes against file_, so it has to follow what was just saved.
    file_ = afterSave(text, file_);
    showStatus("Saved.");
    modified_ = false;
    showTitle();
    return true;
}

// Without changes the window just hides. Otherwise 0 keeps it open, 1 closes it only if save()
// succeeds, and 2 closes it and drops the changes.
void TextWindow::requestClose() {
    if (modified_) {
        fl_message_title(label());
        const int answer = fl_choice("Save the changes to %s?", "Cancel", "Save", "Don't save", literalMessage(name_).c_str());
        // Closed meanwhile from outside (the program ending): the question
        // was taken away unanswered, and what it returns is not an answer.
        if (!shown()) return;
        switch (answer) {
            case 0: return;
            case 1:
                if (!save()) return;
                break;
            default: break;
        }
    }
    hide();
}

}  // namespace pelmar::fltk
