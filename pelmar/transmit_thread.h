// The transmit thread: takes characters one at a time from the type-ahead
// box or the stored message, announces each in the status label and the log,
// writes "T" and keys it. It waits and writes only through TransmitControl.
#pragma once

#include <thread>

#include "pelmar/dialog_view.h"
#include "pelmar/keying_schedule.h"
#include "pelmar/shared_state.h"
#include "pelmar/transmission_log.h"
#include "pelmar/transmit_control.h"
#include "pelmar/wake_up_tuning.h"

namespace pelmar {

inline constexpr const char* typeAheadPlaceholder = "Type ahead buffer....";
inline constexpr std::chrono::milliseconds typedSourceIdle{100};

class TransmitThread {
public:
    TransmitThread(TransmitControl& control, SharedState& shared, DialogView& view);
    ~TransmitThread();
    TransmitThread(const TransmitThread&) = delete;
    TransmitThread& operator=(const TransmitThread&) = delete;

    void start(WakeUpTuning wakeUps = {});
    // Requests the end and waits for it; the thread sees it in every state.
    void quitAndJoin();

private:
    void run();
    bool typedStep();
    bool messageStep();
    bool announce();
    bool logAndKey(int code);

    TransmitControl& control_;
    SharedState& shared_;
    DialogView& view_;
    CharacterKeyer keyer_;
    TransmissionLog log_;
    std::thread thread_;
};

}  // namespace pelmar
