// SPDX-License-Identifier: GPL-3.0-or-later
// The text window: its menu, the file's text, the status line and saving.
#include "pelmar/fltk/text_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Text_Editor.H>
#include <FL/fl_ask.H>

#include <filesystem>

#include "pelmar/fltk/label_text.h"
#include "pelmar/text_window_texts.h"

namespace pelmar::fltk {
namespace {

constexpr int windowW = 640, windowH = 440, barH = 20, statusH = 22, statusInset = 4;

void onSave(Fl_Widget* bar, void*) { static_cast<TextWindow*>(bar->window())->save(); }
void onClose(Fl_Widget* bar, void*) { static_cast<TextWindow*>(bar->window())->requestClose(); }

// A bare name is taken against the working folder: in /srv/radio, "a.txt" gives "/srv/radio". If
// the path cannot be resolved the result is empty, with no exception.
std::string folderOf(const std::string& path) {
    std::error_code ec;
    return std::filesystem::absolute(path, ec).parent_path().string();
}

}  // namespace

// The file is loaded before any widget exists, because what was read may turn an edit into a view.
// Mode_ is therefore settled first in the body, and the Save command and the class of text_ follow
// from it. The member widgets become children of the window by being constructed while it is
// FLTK's current group.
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
    if (shownMode(file_, TextWindowMode::edit) == TextWindowMode::view) mode_ = Mode::view;
    menu_.textsize(12);
    if (mode_ == Mode::edit) menu_.add("&Save", FL_CTRL + 's', onSave);
    menu_.add("&Close", FL_CTRL + 'w', onClose);
    const int textH = windowH - barH - statusH;
    text_ = mode_ == Mode::edit ? new Fl_Text_Editor(0, barH, windowW, textH) : new Fl_Text_Display(0, barH, windowW, textH);
    text_->textfont(FL_COURIER);
    text_->textsize(13);
    text_->buffer(&buffer_);
    // Filled before the modify callback is added, so that loading does not count as an unsaved
    // change.
    buffer_.text(file_.text.c_str());
    buffer_.add_modify_callback(onModified, this);
    statusFrame_.box(FL_THIN_DOWN_BOX);
    status_.labelsize(12);
    showStatus(textWindowStatus(file_, mode_ == Mode::edit ? TextWindowMode::edit : TextWindowMode::view, path, name_,
                                folderOf(path), serial::listSerialPorts()));
    end();
    // The text takes up the whole change in height; the menu bar and the status line keep theirs.
    resizable(text_);
    callback([](Fl_Widget* window, void*) {
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        static_cast<TextWindow*>(window)->requestClose();
    });
    showTitle();
}

// Fl_Group would delete text_ only after the members, buffer_ among them, are gone. Deleting it
// here also takes it out of the group, so it is not deleted twice.
TextWindow::~TextWindow() {
    buffer_.remove_modify_callback(onModified, this);
    delete text_;  // before the buffer it shows
}

// The buffer also reports changes of selection, with nothing inserted or deleted; those are passed
// over. Typing the old text back does not clear the mark, only a save does.
void TextWindow::onModified(int, int inserted, int deleted, int, const char*, void* window) {
    auto* self = static_cast<TextWindow*>(window);
    if ((inserted || deleted) && !self->modified_) {
        self->modified_ = true;
        self->showTitle();
    }
}

void TextWindow::showTitle() {
    const std::string title =
        textWindowTitle(name_, modified_, mode_ == Mode::edit ? TextWindowMode::edit : TextWindowMode::view);
    copy_label(title.c_str());
}

void TextWindow::showStatus(const std::string& text) { status_.text(text); }

// False also when the user cancels or the window is closed during the question; modified_ then
// stays set, and requestClose keeps the window open.
bool TextWindow::save() {
    if (mode_ != Mode::edit) return false;
    char* buffered = buffer_.text();
    const std::string text = buffered ? buffered : "";
    std::free(buffered);
    if (!savesWhole(text, file_)) {
        // The title holds for the next message box only, so it is set before each one.
        fl_message_title(label());
        const int answer = fl_choice("%s", "Cancel", "Save", nullptr, literalMessage(narrowingQuestion(name_)).c_str());
        if (answer != 1 || !shown()) return false;
    }
    std::string error;
    if (!saveTextFile(path_, text, file_, error)) {
        showStatus("Not saved: " + error);
        fl_message_title(label());
        fl_alert("%s", literalMessage(notSavedText(name_, error)).c_str());
        return false;
    }
    // The next save is checked against the file as it now stands.
    file_ = afterSave(text, file_);
    showStatus("Saved.");
    modified_ = false;
    showTitle();
    return true;
}

void TextWindow::requestClose() {
    if (modified_) {
        fl_message_title(label());
        const int answer =
            fl_choice("%s", "Cancel", "Save", "Don't save", literalMessage(keepChangesQuestion(name_)).c_str());
        // Closed meanwhile from outside (the program ending): the question
        // was taken away unanswered, and what it returns is not an answer.
        if (!shown()) return;
        // Buttons count from 0: Cancel stays, Save closes only if saving worked, and Don't save
        // goes straight to hide().
        switch (answer) {
            case 0: return;
            case 1:
                if (!save()) return;
                break;
            default: break;
        }
    }
    // Only hidden, not deleted: the editor's loop waits for this, and openViewer drops hidden
    // viewers later.
    hide();
}

}  // namespace pelmar::fltk
