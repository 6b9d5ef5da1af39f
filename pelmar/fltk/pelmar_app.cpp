// The program around the main dialog: the menu's windows, the event loop and
// the order of start and shutdown. Everything here runs on the window's thread.
#include "pelmar/fltk/pelmar_app.h"

#include <FL/Fl.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_ask.H>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/setup_file.h"
#include "pelmar/controller.h"
#include "pelmar/fltk/fltk_view.h"
#include "pelmar/fltk/main_dialog.h"
#include "pelmar/fltk/small_windows.h"
#include "pelmar/fltk/text_window.h"
#include "pelmar/ui_calls.h"

#include "pelmar/fltk/pelmar_icon.xpm"

namespace pelmar::fltk {
namespace {

inline constexpr const char* helpFileName = "JUVhelp.txt";

// The toolkit's fatal errors (chiefly no display) name the program and end it
// with status 1, before any port is opened.
[[noreturn]] void fatalError(const char* format, ...) {
    std::fputs("pelmar: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') std::fputs(" (DISPLAY is not set)", stderr);
    std::fputc('\n', stderr);
    std::exit(1);
}

class PelmarApp {
public:
    PelmarApp();
    int run();

private:
    static void runCalls(void* calls) { static_cast<UiCalls*>(calls)->runPending(); }
    DialogHandlers handlers();
    void requestExit();
    void editSetupFile();
    void openViewer(const char* path);

    UiCalls calls_;
    MainDialog dialog_;
    FltkView view_;
    SystemUtcClock clock_;
    KernelClockSync clockSync_;
    Controller controller_;
    std::vector<std::unique_ptr<TextWindow>> viewers_;
    bool exiting_ = false;
};

PelmarApp::PelmarApp()
    : calls_([this] { Fl::awake(runCalls, &calls_); }),
      dialog_(handlers()),
      view_(dialog_, calls_),
      controller_(view_, clock_, clockSync_) {}

DialogHandlers PelmarApp::handlers() {
    DialogHandlers h;
    Controller& c = controller_;  // bound now, called only once the dialog runs
    h.setFrequency = [&c] { c.onSetFrequency(); };
    h.frequencySpin = [&c](int delta) { c.onFrequencySpin(delta); };
    h.modePreset = [&c] { c.onModePreset(); };
    h.resetMode = [&c] { c.onResetMode(); };
    h.selectMessage = [&c] { c.onSelectMessage(); };
    h.selectKeyboard = [&c] { c.onSelectKeyboard(); };
    h.carrierOn = [&c] { c.onCarrierOn(); };
    h.carrierOff = [&c] { c.onCarrierOff(); };
    h.sendData = [&c] { c.onSendData(); };
    h.commsLabel = [&c] { c.onCommsLabel(); };
    h.exit = [this] { requestExit(); };
    h.editSetupFile = [this] { editSetupFile(); };
    h.viewSetupFile = [this] { openViewer(exciter::setupFileName); };
    h.modeParameters = [this] {
        showModeParameters(controller_.modeParameters());
        view_.focus(Control::typeAheadBox);
    };
    h.help = [this] {
        openViewer(helpFileName);
        view_.focus(Control::typeAheadBox);
    };
    h.about = [this] {
        showAbout();
        view_.focus(Control::typeAheadBox);
    };
    return h;
}

void PelmarApp::requestExit() {
    exiting_ = true;
    // Every window goes, so that the loops of the small windows end too.
    while (Fl_Window* w = Fl::first_window()) w->hide();
}

void PelmarApp::editSetupFile() {
    TextWindow editor(exciter::setupFileName, TextWindow::Mode::edit);
    editor.set_modal();  // the main dialog takes no clicks meanwhile, but goes on showing what is sent
    editor.show();
    while (editor.shown()) Fl::wait();
    if (!exiting_) controller_.reloadSetup();
}

void PelmarApp::openViewer(const char* path) {
    std::erase_if(viewers_, [](const std::unique_ptr<TextWindow>& w) { return !w->shown(); });
    viewers_.push_back(std::make_unique<TextWindow>(path, TextWindow::Mode::view));
    viewers_.back()->show();
}

int PelmarApp::run() {
    controller_.startTransmitThread();
    controller_.initialiseDialog();
    dialog_.show();
    while (!exiting_) Fl::wait();
    calls_.close();  // from here the transmit thread's window updates are dropped
    controller_.shutdown();
    return 0;
}

}  // namespace

int runPelmar() {
    Fl::fatal = fatalError;
    Fl::lock();  // lets the transmit thread wake the event loop
    // The sans face with Arial's widths (fontconfig's Liberation Sans, else its own
    // sans), which the dialog's geometry was made for; wider faces clip its texts.
    Fl::set_font(FL_HELVETICA, " Arial");
    fl_message_font(FL_HELVETICA, 12);
    Fl_Pixmap pixmap(pelmar_icon_xpm);
    Fl_RGB_Image icon(&pixmap);
    Fl_Window::default_icon(&icon);
    PelmarApp app;
    return app.run();
}

}  // namespace pelmar::fltk
