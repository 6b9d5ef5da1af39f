// SPDX-License-Identifier: GPL-3.0-or-later
// The program around the main dialog: the message loop, the menu's windows,
// and the ends (File > Exit, the close box, the session's end, Ctrl+C and
// the console closing). Everything here runs on the window's thread but the
// console's handler, which only posts to it and waits.
#include "pelmar/win32/pelmar_app.h"

#include <windows.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <utility>

#include "common/setup_file.h"
#include "common/windows_text.h"
#include "engine/ui_calls.h"
#include "pelmar/pelmar_session.h"
#include "pelmar/win32/edit_text.h"
#include "pelmar/win32/main_window.h"
#include "pelmar/win32/message_loop.h"
#include "pelmar/win32/small_windows.h"
#include "pelmar/win32/text_window.h"
#include "pelmar/win32/win32_view.h"

namespace pelmar::win32 {
namespace {

// The console's ends, as the signals they stand for on Linux (the status is 128 + it).
constexpr int breakSignal = 21, closeSignal = 1;

class PelmarApp {
public:
    PelmarApp(const exciter::StationFolder& station, const RemoteFaces& faces, bool schedule,
              std::optional<int> keyingCpu);
    ~PelmarApp();
    int run();

private:
    static BOOL WINAPI onConsoleEvent(DWORD event);
    MainWindowHooks hooks();
    void command(DialogCommand command, int delta);
    void posted(UINT message, WPARAM wParam);
    void endNow(int signal);
    void requestExit();
    void editSetupFile();
    void focusTypeAhead() { view_.focus(Control::typeAheadBox); }

    UiCalls calls_;
    MainWindow window_;
    Win32View view_;
    PelmarSession session_;
    MessageLoop loop_;
    bool checkPosted_ = false;
    int endSignal_ = 0;
    HANDLE stopped_;  // set once the station has stopped: the console's handler waits for it
};

PelmarApp* runningApp = nullptr;  // for the console's handler, which runs on a thread of its own

PelmarApp::PelmarApp(const exciter::StationFolder& station, const RemoteFaces& faces, bool schedule,
                     std::optional<int> keyingCpu)
    : calls_([this] { window_.post(runCallsMessage); }),
      window_(hooks()),
      view_(window_, calls_),
      session_(view_, calls_, station, SessionOptions{faces, schedule, keyingCpu}, [this] { requestExit(); }),
      stopped_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    // The status label changed (from the controller or the transmit thread,
    // in the middle of their step): the clients waiting for their typed text
    // are looked at once that step is over, at the loop's next turn.
    view_.onStatusShown([this] {
        if (session_.listening() && !std::exchange(checkPosted_, true)) window_.post(watchersMessage);
    });
    loop_.addDialog(window_.handle());
}

PelmarApp::~PelmarApp() { CloseHandle(stopped_); }

MainWindowHooks PelmarApp::hooks() {
    MainWindowHooks h;
    h.command = [this](DialogCommand c, int delta) { command(c, delta); };
    h.posted = [this](UINT message, WPARAM wParam) { posted(message, wParam); };
    // The process may end as soon as this returns: the carrier goes off first.
    h.endSession = [this] { endNow(closeSignal); };
    return h;
}

void PelmarApp::command(DialogCommand command, int delta) {
    Controller& c = session_.controller();
    switch (command) {
        case DialogCommand::none: break;
        case DialogCommand::setFrequency: c.onSetFrequency(); break;
        case DialogCommand::frequencySpin: c.onFrequencySpin(delta); break;
        case DialogCommand::modePreset: c.onModePreset(); break;
        case DialogCommand::messageList: c.onMessageList(); break;
        case DialogCommand::resetMode: c.onResetMode(); break;
        case DialogCommand::selectMessage: c.onSelectMessage(); break;
        case DialogCommand::selectKeyboard: c.onSelectKeyboard(); break;
        case DialogCommand::carrierOn: c.onCarrierOn(); break;
        case DialogCommand::carrierOff: c.onCarrierOff(); break;
        case DialogCommand::sendData: c.onSendData(); break;
        case DialogCommand::commsLabel: c.onCommsLabel(); break;
        case DialogCommand::exit: requestExit(); break;
        case DialogCommand::editSetupFile: editSetupFile(); break;
        case DialogCommand::viewSetupFile: openTextWindow(exciter::setupFileName, TextWindowMode::view, loop_); break;
        case DialogCommand::modeParameters:
            showModeParameters(c.modeParameters(), loop_);
            focusTypeAhead();
            break;
        case DialogCommand::help:
            openTextWindow(helpFilePath(), TextWindowMode::view, loop_);
            focusTypeAhead();
            break;
        case DialogCommand::about:
            showAbout(loop_);
            focusTypeAhead();
            break;
        case DialogCommand::typeAheadEdited: view_.typeAheadEdited(); break;
    }
}

void PelmarApp::posted(UINT message, WPARAM wParam) {
    if (message == runCallsMessage) {
        calls_.runPending();
    } else if (message == watchersMessage) {
        checkPosted_ = false;
        session_.checkTypedWatchers();
    } else if (message == endMessage) {
        endNow(static_cast<int>(wParam));
    }
}

// Whatever loop the window is in (the main one, a message box's, a small
// window's, the editor's), the keying stops and the link closes here and
// now; only then do the loops unwind to the program's end.
void PelmarApp::endNow(int signal) {
    if (endSignal_ == 0) endSignal_ = signal;
    session_.shutDown();
    SetEvent(stopped_);
    requestExit();
}

// Every loop ends: each of the program's own on the quit message, and a
// message box's, which passes it on to the loop around it.
void PelmarApp::requestExit() { loop_.quit(); }

// The main dialog takes no clicks meanwhile, but goes on showing what is sent.
void PelmarApp::editSetupFile() {
    EnableWindow(window_.handle(), FALSE);
    const bool closed = runTextWindow(exciter::setupFileName, TextWindowMode::edit, loop_);
    EnableWindow(window_.handle(), TRUE);
    if (!closed) return;  // the program is ending
    SetForegroundWindow(window_.handle());
    session_.reloadSetup();
}

// Ctrl+C and Ctrl+Break end the program as a signal does on Linux; closing
// the console, logging off and shutting down end the process once this
// returns, so the handler waits (within the system's five seconds) until the
// station has stopped with the carrier off.
BOOL WINAPI PelmarApp::onConsoleEvent(DWORD event) {
    PelmarApp* app = runningApp;
    if (!app) return FALSE;
    const int signal = event == CTRL_C_EVENT ? SIGINT : event == CTRL_BREAK_EVENT ? breakSignal : closeSignal;
    app->window_.post(endMessage, static_cast<WPARAM>(signal));
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    WaitForSingleObject(app->stopped_, 4500);
    return TRUE;
}

int PelmarApp::run() {
    runningApp = this;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    if (!session_.start()) {
        SetEvent(stopped_);
        const bool off = session_.shutDown();
        // Started from the desktop, the program has no console to say it on.
        const std::string text = "Pelmar could not start: " + session_.startError() + ".";
        MessageBoxW(nullptr, exciter::wide(text).c_str(), latin1Text(dialogCaption).c_str(), MB_OK | MB_ICONERROR);
        runningApp = nullptr;
        return off ? 1 : carrierOffNotDeliveredStatus;
    }
    window_.show();
    focusTypeAhead();
    loop_.run();
    const bool off = session_.shutDown();
    SetEvent(stopped_);
    runningApp = nullptr;  // a console event from now on ends the process as it would
    if (!off && endSignal_ == 0) {
        // Said on stderr too; but started from the desktop, this box is what the operator sees.
        MSG quit;
        PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);  // the box would end at once on it
        ShowWindow(window_.handle(), SW_HIDE);
        MessageBoxW(nullptr, latin1Text(std::string(carrierOffNotDeliveredText) + ".").c_str(),
                    latin1Text(dialogCaption).c_str(), MB_OK | MB_ICONWARNING);
    }
    return session_.exitStatus(endSignal_);
}

}  // namespace

int runPelmar(const exciter::StationFolder& station, const RemoteFaces& faces, bool schedule,
              std::optional<int> keyingCpu) {
    auto app = std::make_unique<PelmarApp>(station, faces, schedule, keyingCpu);
    const int status = app->run();
    std::fflush(nullptr);
    return status;
}

}  // namespace pelmar::win32
