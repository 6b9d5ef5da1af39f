// SPDX-License-Identifier: GPL-3.0-or-later
// The simulation plays the transmit side: it asks the planner, does what it is
// told in exactly the time that takes, and notes it. The preview is that
// list, written out.
#include "schedule/preview.h"

#include <array>

#include "common/message_text.h"
#include "schedule/utc_text.h"

namespace schedule {

namespace {

// Indexed by the preset's mode number; entry 0 also serves for a value outside 1 to 4.
constexpr std::array<const char*, 5> characterModeNames = {"ASK", "FSK", "DFSK", "Hell", "MFSK"};

// A slot mode gives its own name. Otherwise the mode value must equal its whole part and lie in 1
// to 4: 2 gives "DFSK", while a value the cast changes falls back to "ASK".
std::string modeName(const exciter::ModePreset& preset) {
    const SlotModeRead slot = slotModeOf(preset);
    if (slot.mode) return slot.mode->name;
    const int mode = static_cast<int>(preset.mode);
    return preset.mode == mode && mode >= 1 && mode <= 4 ? characterModeNames[mode] : characterModeNames[0];
}

// One run of simulated time. now_ is the clock, state_ is what the planner is shown, and position_
// is the place in the message; each action moves the clock, updates the state and adds its events.
class Simulation {
public:
    // The schedule and the setup are held by reference and must outlive the object; the state is
    // its own, so a run changes nothing of the caller's.
    Simulation(const Schedule& schedule, const exciter::SetupFile& setup, StationState state)
        : schedule_(schedule), setup_(setup), state_(std::move(state)) {}

    // Each turn asks plan() once and carries the answer out before asking again, so the planner
    // sees the state as the last action left it.
    std::vector<PlanEvent> run(UtcTime from, UtcTime until) {
        now_ = from;
        while (now_ < until) {
            const Decision d = plan(schedule_, setup_, now_, state_);
            const UtcTime before = now_;
            switch (d.kind) {
                // A stand-by until UtcTime::max() puts the clock past `until` and so ends the
                // loop.
                case Decision::Kind::standBy: standBy(d.at, d.reason); break;
                // Time passes with no event, so the listing shows a gap while a user holds the
                // station.
                case Decision::Kind::userHolds: now_ = d.at; break;
                case Decision::Kind::beginFrame: frame(d); break;
                // Only this action is given `until`, as it keys many characters before it comes
                // back here.
                case Decision::Kind::keyCharacter: message(d, until); break;
                case Decision::Kind::keyId: id(*d.id); break;
                // Neither takes simulated time. Going idle changes what the planner is asked next,
                // also when the caller's starting state had something under way.
                case Decision::Kind::stopAfterCharacter:
                case Decision::Kind::carryOn: state_.underWay = UnderWay::idle; break;
            }
            // The three kinds left out may leave the clock where it is, since they change state_
            // instead and the next answer can differ.
            if (now_ <= before && d.kind != Decision::Kind::keyId && d.kind != Decision::Kind::stopAfterCharacter &&
                d.kind != Decision::Kind::carryOn)
                break;  // a planner that names no later time would hold the preview here for good
        }
        return std::move(events_);
    }

private:
    // Switches to an entry and announces it; for the entry already in use it does nothing, so a
    // message goes on where an ID interrupted it. The last frame and the place in the text belong
    // to the old entry and are dropped.
    void take(int entry) {
        if (entry == state_.entry) return;
        state_.entry = entry;
        state_.lastFrameStart.reset();
        position_ = 0;
        const std::optional<Window> w = windowAt(schedule_, now_);
        PlanEvent e{PlanEvent::Kind::entry, now_, w ? w->end : now_, entry, 0, {}};
        events_.push_back(e);
    }

    // Only the first keying since the last ID sets the time; later ones must not move it, or the
    // ID would keep being put off. id() clears it.
    void keyed(UtcTime at) {
        if (!state_.keyingSinceId) state_.keyingSinceId = at;
    }

    // Noted only on leaving an entry or as the very first event, so stand-bys in a row give one
    // line. The test must come before entry is set to -1, which makes take() announce the next
    // entry even if it is the same one.
    void standBy(UtcTime until, const std::string& reason) {
        if (state_.entry != -1 || events_.empty())
            events_.push_back({PlanEvent::Kind::standBy, now_, until, -1, 0, reason});
        state_.entry = -1;
        now_ = until;
    }

    // take() runs while the clock still shows the moment of the decision, so the entry's event may
    // come before the slot start at d.at.
    void frame(const Decision& d) {
        take(d.entry);
        const Entry& entry = schedule_.entries[d.entry];
        // Presets are numbered from 1, the array from 0. The mode is read unchecked: beginFrame
        // must name an entry whose preset is a slot mode.
        const SlotMode mode = *slotModeOf(setup_.presets[entry.preset - 1]).mode;
        events_.push_back({PlanEvent::Kind::frame, d.at, d.at + mode.frame, d.entry, 0, sourceText(entry.source, setup_)});
        keyed(d.at);
        state_.lastFrameStart = d.at;
        now_ = d.at + mode.frame;
        state_.underWay = UnderWay::idle;
    }

    // Characters one after another, each asking the planner as it ends, as the
    // transmit thread would, until it says otherwise.
    void message(const Decision& first, UtcTime until) {
        // Must come before the text is read at position_, which a new entry sets back to 0.
        take(first.entry);
        const Entry& entry = schedule_.entries[first.entry];
        const exciter::ModePreset& preset = setup_.presets[entry.preset - 1];
        const std::string text = sourceText(entry.source, setup_);
        PlanEvent run{PlanEvent::Kind::messageRun, now_, now_, first.entry, 0, text};
        while (true) {
            // Called before the clock moves, so the ID interval counts from the start of the
            // character.
            keyed(now_);
            now_ += characterLength(static_cast<unsigned char>(text[position_]), preset);
            ++run.characters;
            // Wraps to repeat the message; the text must not be empty, which parseSchedule makes
            // sure of. With "AB" the position goes 0, 1, 0, and endOfMessage is true after the B.
            position_ = (position_ + 1) % text.size();
            state_.underWay = UnderWay::character;
            state_.endOfMessage = position_ == 0;
            state_.nextCharacter = characterLength(static_cast<unsigned char>(text[position_]), preset);
            const Decision next = plan(schedule_, setup_, now_, state_);
            // Past `until` the run ends even if the planner would go on, as a message could
            // otherwise repeat here for a whole window.
            if (next.kind != Decision::Kind::keyCharacter || now_ >= until) {
                state_.underWay = UnderWay::idle;
                run.end = now_;
                // The run is added before the ID that ends it, which keeps the events in order of
                // time.
                events_.push_back(run);
                if (next.kind == Decision::Kind::keyId) id(*next.id);
                return;
            }
        }
    }

    // With its word space before and after, beside the entry's characters (a frame's unit is the ID's own).
    void id(const MorseId& id) {
        const KeyingDuration length = idSpan(id, neighbourElement());
        events_.push_back({PlanEvent::Kind::id, now_, now_ + length, state_.entry, 0, id.text});
        now_ += length;
        state_.keyingSinceId.reset();
        state_.underWay = UnderWay::idle;
    }

    // Zero stands for no character neighbour: no entry in use, or a slot mode.
    double neighbourElement() const {
        if (state_.entry < 0) return 0;
        const exciter::ModePreset& preset = setup_.presets[schedule_.entries[state_.entry].preset - 1];
        return slotModeOf(preset).mode ? 0 : preset.elementSeconds;
    }

    const Schedule& schedule_;
    const exciter::SetupFile& setup_;
    StationState state_;
    UtcTime now_{};
    // Index of the next character to key, kept across IDs and set back to 0 by take().
    std::size_t position_ = 0;
    std::vector<PlanEvent> events_;
};

std::string clock(UtcTime t) { return t == UtcTime::max() ? "(none)" : utcText(t); }

// A text of the files as the plan quotes it: no byte a terminal would act on.
std::string quoted(std::string_view text) { return "\"" + exciter::escapedForMessage(text) + "\""; }

}  // namespace

std::vector<PlanEvent> simulatePlan(const Schedule& schedule, const exciter::SetupFile& setup, UtcTime from,
                                    KeyingDuration span, StationState state) {
    return Simulation(schedule, setup, std::move(state)).run(from, from + span);
}

// Simulates from a default state: idle, no entry in use and no ID owed.
std::string renderPlan(const Schedule& schedule, const exciter::SetupFile& setup, UtcTime from,
                       std::chrono::hours hours) {
    std::string out = "Plan from " + utcText(from) + " UTC for " + std::to_string(hours.count()) + " h\n";
    for (const PlanEvent& e : simulatePlan(schedule, setup, from, hours)) {
        std::string line = utcText(e.start) + "  ";
        // Null for a stand-by, whose entry is -1; the cases that follow these pointers are those
        // whose events carry an entry.
        const Entry* entry = e.entry >= 0 ? &schedule.entries[e.entry] : nullptr;
        const exciter::ModePreset* preset = entry ? &setup.presets[entry->preset - 1] : nullptr;
        switch (e.kind) {
            case PlanEvent::Kind::entry:
                line += "line " + std::to_string(entry->line) + " in force until " + clock(e.end) + ": preset " +
                        std::to_string(entry->preset) + " " + quoted(preset->name) + " (" + modeName(*preset) + "), " +
                        (entry->source.message ? "message " + std::to_string(entry->source.message)
                                               : quoted(entry->source.text));
                break;
            case PlanEvent::Kind::standBy:
                // With no window to come (a schedule of no entry) there is no end to say.
                line += e.end == UtcTime::max() ? "stand by, carrier off: no entry in the schedule"
                                                : "stand by, carrier off, until " + clock(e.end) + " (" + e.text + ")";
                break;
            case PlanEvent::Kind::frame:
                line += modeName(*preset) + " frame " + quoted(e.text) + " until " + clock(e.end);
                break;
            case PlanEvent::Kind::messageRun:
                line += "message " + quoted(e.text) + ", " + std::to_string(e.characters) + " characters in " +
                        modeName(*preset) + " until " + clock(e.end);
                break;
            case PlanEvent::Kind::id:
                line += "ID " + quoted(e.text) + " in ASK until " + clock(e.end);
                break;
        }
        out += line + "\n";
    }
    return out;
}

}  // namespace schedule
