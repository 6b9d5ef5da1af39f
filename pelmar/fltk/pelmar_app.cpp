// SPDX-License-Identifier: GPL-3.0-or-later
// The program around the main dialog: the menu's windows, the event loop and
// the order of start and shutdown. Everything here runs on the window's thread.
#include "pelmar/fltk/pelmar_app.h"
#include "engine/schedule_load.h"

#include <FL/Fl.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_ask.H>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "common/setup_file.h"
#include "common/station_folder.h"
#include "engine/controller.h"
#include "schedule/utc_text.h"
#include "engine/station_face.h"
#include "pelmar/fltk/fltk_view.h"
#include "pelmar/fltk/main_dialog.h"
#include "pelmar/fltk/small_windows.h"
#include "pelmar/fltk/text_window.h"
#include "engine/ui_calls.h"
#include "remote/listener.h"

#include "pelmar/fltk/pelmar_icon.xpm"

namespace pelmar::fltk {
namespace {

// The signals that ask a program to end, each taken once (a second one ends
// it at once) and passed to the event loop through a pipe. One ignored when
// the program started (nohup, a shell's background job) stays ignored.
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
int signalPipe[2] = {-1, -1};

extern "C" void onEndingSignal(int number) {
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void takeEndingSignals() {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;  // then they end the program as they would
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = onEndingSignal;
    action.sa_flags = SA_RESETHAND;
    for (int s : endingSignals) {
        struct sigaction before {};
        if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

// The help beside the station's JUV.SET, else the one installed with the
// program; when neither is there, the viewer says it is not in this folder.
std::string helpFilePath() {
    struct stat info {};
    if (::stat(exciter::helpFileName, &info) == 0) return exciter::helpFileName;
    const std::string installed = exciter::findDataFile(exciter::helpFileName);
    return installed.empty() ? exciter::helpFileName : installed;
}

class PelmarApp {
public:
    PelmarApp(const exciter::StationFolder& station, const RemoteFaces& faces, bool schedule,
              std::optional<int> keyingCpu);
    int run();
    bool endWithoutDisplay();  // false when the carrier-off did not reach the exciter

private:
    static void runCalls(void* calls) { static_cast<UiCalls*>(calls)->runPending(); }
    static void checkTypedWatchers(void* app);
    void statusShown();
    bool startListener();
    static void onSignalPipe(int fd, void* app);
    DialogHandlers handlers();
    void requestExit();
    void followSchedule();
    void endOnSignal(int number);
    void shutDown();
    void editSetupFile();
    void openViewer(const std::string& path);
    void notice(const std::string& text);

    UiCalls calls_;
    MainDialog dialog_;
    FltkView view_;
    SystemUtcClock clock_;
    KernelClockSync clockSync_;
    Controller controller_;
    UiCallsOwner owner_;
    StationFace station_;
    RemoteFaces faces_;
    std::unique_ptr<remote::Listener> listener_;
    bool checkPosted_ = false;
    std::vector<std::string> startNotes_;
    bool schedule_ = false;
    std::optional<int> keyingCpu_;
    std::vector<std::unique_ptr<TextWindow>> viewers_;
    bool exiting_ = false;
    bool shutDown_ = false;
    bool carrierOffDelivered_ = true;
    int endSignal_ = 0;
};

PelmarApp* runningApp = nullptr;  // while its event loop runs, for the toolkit's fatal errors

ControllerOptions controllerOptions(const exciter::StationFolder& station, std::function<void(const std::string&)> notice) {
    ControllerOptions options;
    options.setupFolder = station.folder;
    options.notice = std::move(notice);
    return options;
}

// The remote clients' station: each request runs here as its control's
// handler would; a reload is the editor's, an exit File > Exit.
PelmarApp::PelmarApp(const exciter::StationFolder& station, const RemoteFaces& faces, bool schedule,
                     std::optional<int> keyingCpu)
    : calls_([this] { Fl::awake(runCalls, &calls_); }),
      dialog_(handlers()),
      view_(dialog_, calls_),
      controller_(view_, clock_, clockSync_, makeSerialLinkPort(),
                  controllerOptions(station, [this](const std::string& text) { notice(text); })),
      owner_(calls_),
      station_(owner_, controller_, view_, clockSync_,
               StationHooks{[this] {
                                controller_.reloadSetup();
                                if (schedule_) followSchedule();  // its presets and messages may be others now
                            },
                            [this] { requestExit(); }}),
      faces_(faces),
      startNotes_(station.notes),
      schedule_(schedule),
      keyingCpu_(keyingCpu) {
    if (!station.whyNotThere.empty())
        startNotes_.push_back("no " + std::string(exciter::setupFileName) + " here, " + station.whyNotThere);
    view_.onStatusShown([this] { statusShown(); });
}

// The status label changed (from the controller or the transmit thread, in
// the middle of their step): the clients waiting for their typed text are
// looked at once that step is over, from the event loop.
void PelmarApp::statusShown() {
    if (!listener_ || std::exchange(checkPosted_, true)) return;
    Fl::add_timeout(0.0, checkTypedWatchers, this);  // on this thread, at the loop's next turn
}

void PelmarApp::checkTypedWatchers(void* data) {
    auto* app = static_cast<PelmarApp*>(data);
    app->checkPosted_ = false;
    if (!app->shutDown_) app->station_.checkTypedWatchers();
}

// The listeners' events go to stderr only: clients come and go with every
// request, and the log box is the operator's record of what was sent.
bool PelmarApp::startListener() {
    if (!faces_.any()) return true;
    remote::ListenerOptions options;
    options.rigctld = faces_.rigctld;
    options.cwdaemon = faces_.cwdaemon;
    options.tuneLimit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(faces_.tuneLimitSeconds));
    options.log = [](const std::string& event) { std::fprintf(stderr, "pelmar: %s\n", event.c_str()); };
    std::string error;
    listener_ = remote::Listener::start(station_, std::move(options), error);
    if (!listener_) std::fprintf(stderr, "pelmar: %s\n", error.c_str());
    return listener_ != nullptr;
}

// Said in the log box, where each entry taken up and each user's hold is said
// too: the dialog keeps its layout, and the operator reads what changed when.
// A refused file is followed not at all, its lines named, and the station
// stands by until the operator acts or the file is mended.
void PelmarApp::followSchedule() {
    const LoadedSchedule loaded = loadSchedule(controller_.setup());
    if (!loaded.present) {
        notice(std::string("no ") + schedule::scheduleFileName + " here: no schedule followed");
        controller_.followSchedule(std::nullopt);
    } else if (!loaded.schedule) {
        for (const std::string& e : loaded.errors) notice(std::string(schedule::scheduleFileName) + " " + e);
        notice(std::string(schedule::scheduleFileName) + " refused: the station stands by");
        controller_.followSchedule(std::nullopt, loaded.errors.empty() ? std::string("it cannot be read")
                                                                       : loaded.errors.front());
    } else {
        controller_.followSchedule(loaded.schedule);
        const ScheduleState in = controller_.scheduleState();
        notice("following " + std::string(schedule::scheduleFileName) + ": " +
               (in.entryNow.empty() ? std::string("nothing in force") : "in force " + in.entryNow) +
               (in.nextBegins ? "; next " + schedule::utcText(*in.nextBegins) + " " + in.nextEntry : std::string()));
    }
}

// On stderr, and on a line of its own in the log box, where the operator looks.
void PelmarApp::notice(const std::string& text) {
    std::fprintf(stderr, "pelmar: %s\n", text.c_str());
    view_.updateLog(0, "\n" + text);
}

DialogHandlers PelmarApp::handlers() {
    DialogHandlers h;
    Controller& c = controller_;  // bound now, called only once the dialog runs
    h.setFrequency = [&c] { c.onSetFrequency(); };
    h.frequencySpin = [&c](int delta) { c.onFrequencySpin(delta); };
    h.modePreset = [&c] { c.onModePreset(); };
    h.messageList = [&c] { c.onMessageList(); };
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
        openViewer(helpFilePath());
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
    // An open pop-up (a list's, a menu's) runs its own loop, which ends only
    // on its own keys or clicks, however many windows go: Escape ends it as
    // it would for the operator, picking nothing.
    if (Fl_Window* popUp = Fl::grab()) {
        Fl::e_keysym = FL_Escape;
        Fl::e_text = const_cast<char*>("");
        Fl::e_length = 0;
        Fl::e_state = 0;
        Fl::handle(FL_KEYBOARD, popUp);
    }
    // Every window goes, so that the loops of the small windows and message boxes end too.
    while (Fl_Window* w = Fl::first_window()) w->hide();
}

void PelmarApp::editSetupFile() {
    TextWindow editor(exciter::setupFileName, TextWindow::Mode::edit);
    editor.set_modal();  // the main dialog takes no clicks meanwhile, but goes on showing what is sent
    editor.show();
    while (editor.shown()) Fl::wait();
    if (exiting_) return;
    controller_.reloadSetup();
    if (schedule_) followSchedule();  // its presets and messages may be others now
}

void PelmarApp::openViewer(const std::string& path) {
    std::erase_if(viewers_, [](const std::unique_ptr<TextWindow>& w) { return !w->shown(); });
    viewers_.push_back(std::make_unique<TextWindow>(path, TextWindow::Mode::view));
    viewers_.back()->show();
}

void PelmarApp::onSignalPipe(int fd, void* app) {
    unsigned char number = 0;
    if (::read(fd, &number, 1) != 1) return;
    static_cast<PelmarApp*>(app)->endOnSignal(number);
}

// Whatever loop the window is in when the signal arrives (the main one, a
// pop-up's, the editor's, a message box's), the keying stops and the link
// closes here and now; only then do the loops unwind to the program's end.
void PelmarApp::endOnSignal(int number) {
    if (endSignal_ == 0) endSignal_ = number;
    shutDown();
    requestExit();
}

// The clients let go first, then the transmit thread joined, the carrier
// switched off and the link closed after its grace: however the program ends
// (File > Exit, a signal, the display gone), the transmitter is not left keyed
// mid-character, nor by a client. A signal runs it at once, from inside
// whatever loop the window is in.
void PelmarApp::shutDown() {
    if (std::exchange(shutDown_, true)) return;
    calls_.close();  // from here the transmit thread's window updates and the clients' calls are dropped
    listener_.reset();
    carrierOffDelivered_ = controller_.shutdown();
    if (!carrierOffDelivered_) std::fprintf(stderr, "pelmar: %s\n", carrierOffNotDeliveredText);
}

bool PelmarApp::endWithoutDisplay() {
    view_.detach();  // the controller's last calls must not reach the toolkit
    shutDown();
    return carrierOffDelivered_;
}

int PelmarApp::run() {
    if (signalPipe[0] >= 0) Fl::add_fd(signalPipe[0], FL_READ, onSignalPipe, this);
    runningApp = this;
    WakeUpTuning wakeUps;
    wakeUps.pin = true;
    wakeUps.keyingCpu = keyingCpu_;
    const WakeUpNotices wakeUpNotices = controller_.startTransmitThread(wakeUps);
    for (const std::string& note : startNotes_) notice(note);
    for (const std::string& note : {wakeUpNotices.cpuWarning, wakeUpNotices.latency})
        if (!note.empty()) notice(note);
    controller_.initialiseDialog();
    if (schedule_) followSchedule();
    if (!startListener()) {
        shutDown();
        return carrierOffDelivered_ ? 1 : carrierOffNotDeliveredStatus;
    }
    dialog_.show();
    while (!exiting_) Fl::wait();
    runningApp = nullptr;
    shutDown();
    // A carrier that may still be on outweighs how the program was ended.
    if (!carrierOffDelivered_) return carrierOffNotDeliveredStatus;
    return endSignal_ != 0 ? 128 + endSignal_ : 0;
}

// The toolkit's fatal errors name the program and end it with status 1: with
// no display before any port is opened; with the display lost, once the
// transmit thread has stopped, the carrier is off and the link is closed.
[[noreturn]] void fatalError(const char* format, ...) {
    std::fputs("pelmar: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') std::fputs(" (DISPLAY is not set)", stderr);
    std::fputc('\n', stderr);
    if (PelmarApp* app = std::exchange(runningApp, nullptr)) {
        const bool off = app->endWithoutDisplay();
        std::fflush(nullptr);
        std::_Exit(off ? 1 : carrierOffNotDeliveredStatus);  // no exit handlers: nothing may reach the dead display again
    }
    std::exit(1);
}

}  // namespace

int runPelmar(const exciter::StationFolder& station, const RemoteFaces& faces, bool schedule,
              std::optional<int> keyingCpu) {
    Fl::fatal = fatalError;
    takeEndingSignals();
    Fl::lock();  // lets the transmit thread wake the event loop
    // The sans face with Arial's widths (fontconfig's Liberation Sans, else its own
    // sans), which the dialog's geometry was made for; wider faces clip its texts.
    Fl::set_font(FL_HELVETICA, " Arial");
    fl_message_font(FL_HELVETICA, 12);
    Fl_Pixmap pixmap(pelmar_icon_xpm);
    Fl_RGB_Image icon(&pixmap);
    Fl_Window::default_icon(&icon);
    Fl_Window::default_xclass("pelmar");  // WM_CLASS, which docks and the desktop entry match
    PelmarApp app(station, faces, schedule, keyingCpu);
    return app.run();
}

}  // namespace pelmar::fltk
