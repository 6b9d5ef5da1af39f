// SPDX-License-Identifier: GPL-3.0-or-later
// Keys one slot beacon frame with Pelmar's engine (the controller and its
// transmit thread over a stand-in for the window) into the exciter that
// DIR/JUV.SET names, from the message typed ahead: WSPR in its first WSPR
// preset, or with "fst4w" in its first FST4W preset. UTC is injected 1.5 s
// before the slot of 2026-03-14 10:02 (WSPR) or 10:00 (FST4W, a slot of every
// period), so nothing waits for a real one, and the frame runs at the time
// scale given. Prints the slot as the decoders name their recordings
// ("260314_1002"). scripts/wspr-frame and scripts/fst4w-frame run it against
// the virtual exciter; the tests WsprOnAir.* and Fst4wOnAir.* read what it leaves.
//   pelmar_wspr_frame DIR "CALL LOC DBM" [TIME-SCALE [fst4w]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/setup_file.h"
#include "fake_view.h"
#include "engine/controller.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

int fail(const std::string& why) {
    std::fprintf(stderr, "pelmar_wspr_frame: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) return fail("usage: pelmar_wspr_frame DIR \"CALL LOC DBM\" [TIME-SCALE [fst4w]]");
    const std::string setupPath = std::string(argv[1]) + "/" + exciter::setupFileName;
    const std::string message = argv[2];
    const double timeScale = argc >= 4 ? std::atof(argv[3]) : 1;
    if (!(timeScale >= 1)) return fail("the time scale is a number of 1 or more");
    const bool fst4w = argc == 5 && std::string(argv[4]) == "fst4w";
    if (argc == 5 && !fst4w) return fail("the fourth argument is fst4w or nothing");
    const pelmar::KeyingMode mode = fst4w ? pelmar::KeyingMode::fst4w : pelmar::KeyingMode::wspr;

    const exciter::SetupFile setup = exciter::readSetupFile(setupPath);
    int preset = -1;
    for (int k = exciter::presetCount - 1; k >= 0; --k)
        if (pelmar::keyingModeFromValue(setup.presets[k].mode) == mode) preset = k;
    if (preset < 0) return fail(setupPath + (fst4w ? " has no FST4W preset (mode 11)" : " has no WSPR preset (mode 10)"));
    const double period = fst4w ? setup.presets[preset].elementSeconds : 120;

    const pelmar::UtcTime slot = sys_days{2026y / 3 / 14} + 10h + (fst4w ? 0min : 2min) + 1s;
    pelmar::testing::FakeView view;
    pelmar::SteadyClock steady;
    pelmar::InjectedUtcClock clock(steady, slot - 1500ms);
    pelmar::FixedClockSync clockSync({true, true, 0});  // the injected UTC is exact
    pelmar::ControllerOptions options{setupPath, pelmar::ExciterLink::defaultCloseWait, timeScale};
    pelmar::Controller controller(view, clock, clockSync, pelmar::makeSerialLinkPort(), options);
    controller.startTransmitThread();
    controller.initialiseDialog();
    const std::string comms = view.text(pelmar::Control::commsLabel);
    if (comms.rfind("Connected", 0) != 0) return fail("the exciter's port: " + comms);
    view.selectEntry(pelmar::Control::modePresetCombo, preset);
    controller.onModePreset();
    view.type(message);
    controller.onSendData();

    // Keyed once, the line leaves the box, the log shows it and the status returns to STANDBY.
    const auto frame = duration_cast<milliseconds>(duration<double>(period / timeScale)) + 30s;
    bool done = view.waitForTextMatching(
        pelmar::Control::logBox, [](const std::string& log) { return log != pelmar::initialLogText; }, frame);
    const std::string log = view.text(pelmar::Control::logBox);
    done = done && log.rfind("[not sent", 0) != 0 &&
           view.waitForText(pelmar::Control::statusLabel, "STANDBY", frame);
    controller.shutdown();
    if (!done) return fail("no frame keyed; the log reads: " + log);
    std::printf(fst4w ? "260314_1000\n" : "260314_1002\n");
    return 0;
}
