// The waterfall of what went on air: time across in bins, tone offset up, the
// carrier's share of each bin as brightness. Aggregated as it goes, so its
// memory is bounded: the last maxColumns bins are kept, older ones dropped.
// Without a bin length of its own the bin follows the shortest element keyed.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exciter-sim/air.h"

namespace sim {

inline constexpr std::size_t defaultWaterfallColumns = 16384;
inline constexpr int offsetRows = 256;  // the shift word has 8 bits
// Finer bins would number past 64 bits within a run, and no eye or decoder needs them.
inline constexpr double minBinSeconds = 1e-4;
// A bin that follows the elements stays within what a quarter dot can be: the longest dot is 1023.98 s.
inline constexpr double maxFollowingBinSeconds = 1023.98 / 4;
// Carrier that stands for less than the exciter's own shortest dot (1/64 s) is
// a burst of commands between elements, not keying: a controller's "T" before
// a character whose first command moves the carrier or turns it off. The bin
// does not follow it, and an element it moves on to counts from its start.
// A microsecond less, for the rounding of times.
inline constexpr double shortestKeyedSeconds = 1.0 / 64 - 1e-6;
inline constexpr double defaultHzPerStep = 20000000.0 / 150994944.0;

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // rows top first, 3 bytes a pixel
    std::vector<std::pair<std::string, std::string>> text;  // kept in the PNG as tEXt
};

// The bins at one bin length, from time 0: one byte per offset step a bin.
class WaterfallBins {
public:
    WaterfallBins(double binSeconds, std::size_t maxColumns);

    void change(double at, AirState state);
    void accountUntil(double at);  // the state so far holds up to `at`

    double binSeconds() const { return binSeconds_; }
    std::size_t columnCount() const { return columns_.size() + 1; }
    std::size_t maxColumns() const { return maxColumns_; }
    double firstColumnSeconds() const { return static_cast<double>(firstBin_) * binSeconds_; }
    std::int64_t firstBin() const { return firstBin_; }
    int topStep() const;
    int rowsPerStep() const;
    // Share of the bin `bin` (counted from time 0) that the carrier spent at
    // `offset`, 0..1; 0 for bins no longer kept.
    double share(std::int64_t bin, int offset) const;
    // The lowest and highest base frequency words the carrier was on at; none when never on.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> carrierWords() const;

private:
    using Column = std::array<std::uint8_t, offsetRows>;
    void account(double from, double to, AirState state);
    void moveToBin(std::int64_t bin);

    double binSeconds_;
    std::size_t maxColumns_;
    std::deque<Column> columns_;        // closed bins, oldest first
    std::int64_t firstBin_ = 0;         // bin number of columns_.front() (or of the current bin)
    std::int64_t currentBin_ = 0;
    std::array<float, offsetRows> current_{};
    double lastAt_ = 0;
    AirState state_;
    int highestOffset_ = 0;
    std::uint32_t lowestWord_ = 0xFFFFFFFFu, highestWord_ = 0;
};

class Waterfall : public AirSink {
public:
    // A bin of 0 follows the shortest element keyed, a quarter of it up to
    // maxFollowingBinSeconds, and is `startBinSeconds` until an element has
    // ended. `hzPerStep` labels the offset axis.
    explicit Waterfall(double binSeconds, std::size_t maxColumns = defaultWaterfallColumns,
                       double hzPerStep = defaultHzPerStep, double startBinSeconds = 0.25);

    void airChanged(double at, AirState state) override;
    void finish(double at) override;
    void accountUntil(double at);  // as finish, and more may change afterwards

    // The picture with its axes and title; the plot's place and scale are in its text entries.
    RgbImage render() const;

    // The bins as the picture would show them now.
    const WaterfallBins& bins() const;
    bool followsElements() const { return follows_; }
    // The shortest carrier element keyed (on at one offset, from its start to
    // its end, at least shortestKeyedSeconds); 0 for none.
    double shortestElementSeconds() const { return shortest_; }
    double hzPerStep() const { return hzPerStep_; }

    double binSeconds() const { return bins().binSeconds(); }
    double firstColumnSeconds() const { return bins().firstColumnSeconds(); }
    std::size_t columnCount() const { return bins().columnCount(); }
    std::size_t maxColumns() const { return maxColumns_; }
    int topStep() const { return bins().topStep(); }
    double share(std::int64_t bin, int offset) const { return bins().share(bin, offset); }

private:
    struct Change {
        double at;
        AirState state;
    };
    double followingBin() const;
    void dropOldChanges();

    bool follows_;
    std::size_t maxColumns_;
    double hzPerStep_;
    double startBin_;
    double shortest_ = 0;
    double elementStart_ = 0;
    AirState state_;
    double lastAt_ = 0;
    // With a following bin: the changes the window still needs, replayed into the bins when asked.
    std::deque<Change> recent_;
    double keptFrom_ = 0;  // changes before this were dropped to bound memory
    mutable std::optional<WaterfallBins> bins_;  // with a fixed bin always there, else rebuilt
};

}  // namespace sim
