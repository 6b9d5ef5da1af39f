// SPDX-License-Identifier: GPL-3.0-or-later
// The station's typed state: the carrier and shift as the commands told the
// exciter, the events as the observer and the presenter see them, and the
// texts the presenter draws.
#include "engine/station_state.h"

#include <gtest/gtest.h>

#include <chrono>

#include "fake_view.h"
#include "pelmar/dialog_presenter.h"

namespace pelmar {
namespace {

using namespace std::chrono;

TEST(StationState, TheCarrierAndShiftAreWhatTheCommandsToldTheExciter) {
    struct Case {
        const char* command;
        bool carrierOn;
        const char* shiftHex;
        bool event;  // the carrier or the shift changed
    };
    const Case cases[] = {
        {"T", true, "00", true},
        {"T", true, "00", false},
        {"A1F", true, "1F", true},
        {"FA0B1C", true, "1F", false},  // a frequency word holds hex letters: no shift
        {"X", false, "1F", true},
        {"TA01", true, "01", true},     // FST4W's first tone with its carrier
        {"TA01", true, "01", false},
        {"A00", true, "00", true},
        {"S", true, "00", false},
        {"", true, "00", false},
        {"X", false, "00", true},
    };
    StationState station;
    int events = 0;
    station.setObserver([&](const StationEvent& e, const StationSnapshot&) { events += e.kind == EventKind::carrierChanged; });
    for (const Case& c : cases) {
        const int before = events;
        station.told(c.command);
        const StationSnapshot s = station.snapshot();
        EXPECT_EQ(s.carrierOn, c.carrierOn) << c.command;
        EXPECT_EQ(s.shiftHex, c.shiftHex) << c.command;
        EXPECT_EQ(events - before, c.event ? 1 : 0) << c.command;
    }
}

// The presenter draws the status, its colour and the button from the state;
// the link is an event only when it changes.
TEST(StationState, ThePresenterDrawsTheDialogsTextsAndTheObserverSeesEveryChangeInOrder) {
    testing::FakeView view;
    DialogPresenter presenter(view);
    StationState station;
    station.setDrawing(&presenter);
    std::vector<EventKind> seen;
    station.setObserver([&](const StationEvent& e, const StationSnapshot&) { seen.push_back(e.kind); });
    const UtcTime slot = sys_days{2026y / 3 / 14} + 10h + 2min + 1s;
    station.setSend(SendState::sending);
    EXPECT_EQ(view.text(Control::sendButton), "Sending data");
    station.setStatus({StatusKind::wait, slot, "WAIT 01:31"});
    EXPECT_EQ(view.text(Control::statusLabel), "WAIT 01:31");
    station.setStatus({StatusKind::refused});
    EXPECT_EQ(view.text(Control::statusLabel), "REFUSED");
    station.setStatus({StatusKind::transmit});
    station.setIndicator(true);
    EXPECT_EQ(view.text(Control::statusLabel), "TRANSMIT");
    EXPECT_TRUE(view.indicatorShown());
    station.setSend(SendState::paused);
    station.setStatus({StatusKind::standby});
    station.setIndicator(false);
    EXPECT_EQ(view.text(Control::sendButton), "Paused data");
    EXPECT_EQ(view.text(Control::statusLabel), "STANDBY");
    EXPECT_FALSE(view.indicatorShown());
    station.setLink({LinkKind::open, "Connected to /dev/ttyUSB0"});
    station.setLink({LinkKind::open, "Connected to /dev/ttyUSB0"});
    station.publish({EventKind::frameBegun, "K1ABC FN42 37", slot});
    EXPECT_EQ(seen, (std::vector<EventKind>{EventKind::sendingChanged, EventKind::statusChanged, EventKind::statusChanged,
                                            EventKind::statusChanged, EventKind::indicatorChanged,
                                            EventKind::sendingChanged, EventKind::statusChanged,
                                            EventKind::indicatorChanged, EventKind::linkChanged, EventKind::frameBegun}));
    EXPECT_EQ(isoUtc(slot), "2026-03-14T10:02:01Z");
}

}  // namespace
}  // namespace pelmar
