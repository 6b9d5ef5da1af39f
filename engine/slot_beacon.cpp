// SPDX-License-Identifier: GPL-3.0-or-later
// The WSPR and FST4W beacons for the transmit thread's slot step: each
// message parsed and encoded by the shared encoders, FST4W's frame planned
// on the exciter's step and the line's baud rate as they are when it begins.
#include "engine/slot_beacon.h"

#include <cmath>

#include "common/fst4w_encoder.h"
#include "common/message_text.h"
#include "common/setup_file.h"
#include "common/wspr_encoder.h"

namespace pelmar {
namespace {

std::string logged(const exciter::WsprMessage& m) { return m.call + " " + m.locator + " " + std::to_string(m.powerDbm); }

std::optional<Fst4wSubmode> submodeInForce(const SharedState& shared) {
    return fst4wSubmode(shared.elementSeconds.load());
}

// The period as written when it is no number: "abc", or an empty field,
// which both read as 0. What is in force may come from elsewhere (the
// schedule's preset), so the text counts only when it reads as that.
std::string periodRefusal(const SharedState& shared) {
    const double seconds = shared.elementSeconds.load();
    const std::string written = shared.elementWritten.get();
    const bool number = !written.empty() && written.find_first_not_of("0123456789.+-eEdD") == std::string::npos;
    if (number || exciter::parseDecimalPrefix(written) != seconds) return fst4wPeriodRefusal(seconds);
    return "the FST4W period is 120, 300, 900 or 1800 seconds, not " +
           (written.empty() ? std::string("an empty field") : "\"" + exciter::escapedForMessage(written) + "\"");
}

}  // namespace

std::string SlotBeacon::refusalKey(const std::string& text, const SharedState&) const { return text; }

SlotMessage WsprBeacon::check(const std::string& text, const SharedState&) const {
    exciter::WsprParse parse = exciter::parseWsprMessage(text);
    if (!parse.message) return {false, {}, parse.error};
    return {true, logged(*parse.message), {}};
}

void WsprBeacon::start(keying::KeyingTime frameStart, double timeScale, const SharedState&) {
    keyer_.start({}, frameStart, timeScale);  // the symbols come with the message
}

SlotMessage WsprBeacon::load(const std::string& text, const SharedState& shared) {
    SlotMessage message = check(text, shared);
    if (!message.ok) return message;
    exciter::WsprEncoding encoding = exciter::encodeWspr(*exciter::parseWsprMessage(text).message);
    if (!encoding.symbols) return {false, {}, encoding.error};
    keyer_.setSymbols(*encoding.symbols);
    return message;
}

std::chrono::seconds Fst4wBeacon::period(const SharedState& shared) const {
    const std::optional<Fst4wSubmode> submode = submodeInForce(shared);
    return std::chrono::seconds(submode ? submode->periodSeconds : keying::fst4wSubmodes[0].periodSeconds);
}

SlotMessage Fst4wBeacon::plan(const std::string& text, const SharedState& shared,
                              std::vector<keying::TimedCommand>* commands, const Fst4wSubmode* submode) const {
    const std::optional<Fst4wSubmode> inForce = submodeInForce(shared);
    if (!inForce) return {false, {}, periodRefusal(shared)};
    exciter::WsprParse parse = exciter::parseFst4wMessage(text);
    if (!parse.message) return {false, {}, parse.error};
    exciter::Fst4wEncoding encoding = exciter::encodeFst4w(*parse.message);
    if (!encoding.symbols) return {false, {}, encoding.error};
    Fst4wPlan frame = planFst4wFrame(*encoding.symbols, submode ? *submode : *inForce,
                                     {shared.hzPerStep.load(), shared.baudRate.load(), std::nullopt});
    if (!frame.error.empty()) return {false, {}, frame.error};
    if (commands) *commands = std::move(frame.commands);
    return {true, logged(*parse.message), {}};
}

SlotMessage Fst4wBeacon::check(const std::string& text, const SharedState& shared) const {
    return plan(text, shared, nullptr, nullptr);
}

// A refusal for the period or the exciter's step stands until the preset or the setup changes too.
std::string Fst4wBeacon::refusalKey(const std::string& text, const SharedState& shared) const {
    char key[64];
    std::snprintf(key, sizeof key, "\n%.17g %.17g %d", shared.elementSeconds.load(), shared.hzPerStep.load(),
                  shared.baudRate.load());
    return text + key + shared.elementWritten.get();
}

void Fst4wBeacon::start(keying::KeyingTime frameStart, double timeScale, const SharedState& shared) {
    submode_ = submodeInForce(shared).value_or(keying::fst4wSubmodes[0]);
    keyer_.start(submode_, frameStart, timeScale);
}

SlotMessage Fst4wBeacon::load(const std::string& text, const SharedState& shared) {
    std::vector<keying::TimedCommand> commands;
    // Planned in the submode whose slot the frame was counted down to.
    SlotMessage message = plan(text, shared, &commands, &submode_);
    if (message.ok) keyer_.setPlan(std::move(commands));
    return message;
}

SlotBeacon* SlotBeacons::forMode(KeyingMode mode) {
    if (mode == KeyingMode::wspr) return &wspr_;
    if (mode == KeyingMode::fst4w) return &fst4w_;
    return nullptr;
}

}  // namespace pelmar
