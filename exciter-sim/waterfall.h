// SPDX-License-Identifier: GPL-3.0-or-later
// The waterfall of what went on air: time across in bins, tone offset up, the
// carrier's share of each bin as brightness. A run is pictured whole, as
// consecutive pictures of at most a picture's columns each, so that memory
// stays bounded and every picture opens in any viewer: a picture that is full
// is handed on and the next begins where it ended. Without a bin length of
// its own the bin follows the shortest element keyed.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exciter-sim/air.h"

namespace sim {

// Columns of plot in one picture: with its axes and labels a picture stays
// within maxPictureWidth, which image viewers and ImageMagick open.
inline constexpr std::size_t defaultWaterfallColumns = 7680;
inline constexpr int maxPictureWidth = 8192;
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

// The bins at one bin length, counted from `origin` seconds: one byte per offset step a bin.
class WaterfallBins {
public:
    WaterfallBins(double binSeconds, std::size_t maxColumns, double origin = 0);

    void change(double at, AirState state);
    void accountUntil(double at);  // the state so far holds up to `at`

    double binSeconds() const { return binSeconds_; }
    std::size_t columnCount() const { return std::min(columns_.size() + 1, shownColumns_); }
    std::size_t maxColumns() const { return maxColumns_; }
    double firstColumnSeconds() const { return origin_ + static_cast<double>(firstBin_) * binSeconds_; }
    double origin() const { return origin_; }
    // Shows no more than `columns` (an empty bin just begun at the picture's end is not shown).
    void limitColumns(std::size_t columns) { shownColumns_ = std::max<std::size_t>(columns, 1); }
    // Bands up to this offset at least, so that consecutive pictures line up.
    void raiseHighestOffset(int offset) { highestOffset_ = std::max(highestOffset_, offset); }
    std::int64_t firstBin() const { return firstBin_; }
    int topStep() const;
    int rowsPerStep() const;
    // Share of the bin `bin` (counted from the origin) that the carrier spent
    // at `offset`, 0..1; 0 for bins not kept.
    double share(std::int64_t bin, int offset) const;
    // The lowest and highest base frequency words the carrier was on at; none when never on.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> carrierWords() const;

private:
    using Column = std::array<std::uint8_t, offsetRows>;
    void account(double from, double to, AirState state);
    void moveToBin(std::int64_t bin);
    std::int64_t binOf(double t) const { return static_cast<std::int64_t>(std::floor((t - origin_) / binSeconds_)); }
    double binStart(std::int64_t bin) const { return origin_ + static_cast<double>(bin) * binSeconds_; }

    double binSeconds_;
    std::size_t maxColumns_;
    double origin_;
    std::size_t shownColumns_ = SIZE_MAX;
    std::deque<Column> columns_;        // closed bins, oldest first
    std::int64_t firstBin_ = 0;         // bin number of columns_.front() (or of the current bin)
    std::int64_t currentBin_ = 0;
    std::array<float, offsetRows> current_{};
    double lastAt_;
    AirState state_;
    int highestOffset_ = 0;
    std::uint32_t lowestWord_ = 0xFFFFFFFFu, highestWord_ = 0;
};

// A picture that is full: its number from 1, the span it shows, and its
// bins, drawn with its axes and title by render().
struct WaterfallPicturePart {
    int number = 1;
    double from = 0;
    double to = 0;
    WaterfallBins bins;
    double hzPerStep = defaultHzPerStep;
    RgbImage render() const;
};

class Waterfall : public AirSink {
public:
    // A bin of 0 follows the shortest element keyed, a quarter of it up to
    // maxFollowingBinSeconds, and is `startBinSeconds` until an element has
    // ended. `maxColumns` is the plot's width in one picture. `hzPerStep`
    // labels the offset axis.
    explicit Waterfall(double binSeconds, std::size_t maxColumns = defaultWaterfallColumns,
                       double hzPerStep = defaultHzPerStep, double startBinSeconds = 0.25);

    // Takes each picture as it becomes full; without one a full picture is
    // dropped unbinned (call it between changes, never from the sink itself).
    void onPictureFull(std::function<void(WaterfallPicturePart)> sink) { sink_ = std::move(sink); }

    void airChanged(double at, AirState state) override;
    void finish(double at) override;
    void accountUntil(double at);  // as finish, and more may change afterwards

    // The picture under way with its axes and title; the plot's place and
    // scale are in its text entries.
    RgbImage render() const;
    int pictureNumber() const { return number_; }  // of the picture under way, from 1
    double pictureStartSeconds() const { return start_; }

    // The bins of the picture under way as it would show them now.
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
    // Bins counted from the start of the picture under way (from 0 in the first picture).
    double share(std::int64_t bin, int offset) const { return bins().share(bin, offset); }
    // The share of the bin that holds `seconds` in the picture under way.
    double shareAt(double seconds, int offset) const {
        return share(static_cast<std::int64_t>(std::floor((seconds - start_) / binSeconds())), offset);
    }

private:
    struct Change {
        double at;
        AirState state;
    };
    double bin() const;
    void closeFullPictures();
    void closePicture(double end);
    WaterfallBins binned(double end) const;

    bool follows_;
    double fixedBin_;
    std::size_t maxColumns_;
    double hzPerStep_;
    double startBin_;
    double shortest_ = 0;
    double elementStart_ = 0;
    AirState state_;
    double lastAt_ = 0;
    int highestOffset_ = 0;  // over the whole run, so the pictures' bands match
    std::function<void(WaterfallPicturePart)> sink_;
    // The picture under way: from start_, the state there and the changes since,
    // binned when asked (the bin may still shrink).
    int number_ = 1;
    double start_ = 0;
    AirState startState_;
    std::deque<Change> recent_;
    mutable std::optional<WaterfallBins> bins_;
};

}  // namespace sim
