// SPDX-License-Identifier: GPL-3.0-or-later
// The station that the remote protocols speak to, over Pelmar's controller:
// each call is carried to the thread that owns the controller (the window's,
// or pelmard's event loop) and runs there as the control's handler would.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/clock_sync.h"
#include "engine/controller.h"
#include "engine/dialog_view.h"
#include "engine/ui_calls.h"
#include "engine/thread_annotations.h"
#include "remote/station.h"

namespace pelmar {

// The thread that owns the controller: run() carries `call` there and returns
// once it has run (true), or false when that thread no longer takes calls.
class OwnerThread {
public:
    virtual ~OwnerThread() = default;
    virtual bool run(const std::function<void()>& call) = 0;
};

// The owner is a thread that carries out UiCalls: the window's, or pelmard's loop.
class UiCallsOwner final : public OwnerThread {
public:
    explicit UiCallsOwner(UiCalls& calls) : calls_(calls) {}
    bool run(const std::function<void()>& call) override { return calls_.run(call); }

private:
    UiCalls& calls_;
};

// What the program around the controller does for two of the calls; both run
// on the owner's thread. An empty `reload` re-reads the setup file as after
// the editor; an empty `exit` ignores the request.
struct StationHooks {
    std::function<void()> reload;
    std::function<void()> exit;
};

// Text typed by clients waits in the type-ahead box up to this much; more is
// not taken, and typeText() says so.
inline constexpr std::size_t remoteTypeAheadLimit = 64 * 1024;

class StationFace final : public remote::Station {
public:
    StationFace(OwnerThread& owner, Controller& controller, DialogView& view, ClockSyncSource& clockSync,
                StationHooks hooks = {});

    remote::BeaconState beacon() override;
    void setFrequency(double hz) override;
    double lowestHz() override;
    double highestHz() override;
    void carrierOn() override;
    void carrierOff() override;
    std::size_t typeText(std::string_view text) override;
    bool typedTextPending() override;
    void whenTypedTextKeyed(std::function<void()> keyed) override;
    void stopSending() override;
    void sendData() override;
    bool setPreset(int entry) override;
    bool selectMessage(int message) override;
    void selectKeyboard() override;
    void resetMode() override;
    void reload() override;
    void overrideMorseElement(std::optional<double> seconds) override;
    void requestExit() override;

    // On the owner's thread, whenever the status may have changed:
    // calls the watchers of the typed text once nothing typed is keyed any more.
    void checkTypedWatchers();

private:
    void onOwner(const std::function<void()>& call) { owner_.run(call); }
    remote::BeaconState beaconNow();
    bool typedPendingNow();

    OwnerThread& owner_;
    Controller& controller_;
    DialogView& view_;
    ClockSyncSource& clockSync_;
    StationHooks hooks_;
    Mutex watchersMutex_;
    std::vector<std::function<void()>> watchers_ GUARDED_BY(watchersMutex_);
};

}  // namespace pelmar
