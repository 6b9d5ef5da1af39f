// SPDX-License-Identifier: GPL-3.0-or-later
// Waterfall aggregation; see waterfall.h. A bin holds one byte per offset
// step, so a picture costs maxColumns * 256 bytes when it is binned. A bin
// that follows the elements is not known in advance, so the changes of the
// picture under way are kept and binned when the picture is asked for or full.
#include "exciter-sim/waterfall.h"

#include <algorithm>
#include <cmath>

#include "exciter-sim/waterfall_picture.h"

namespace sim {

WaterfallBins::WaterfallBins(double binSeconds, std::size_t maxColumns, double origin)
    : binSeconds_(binSeconds > 0 ? std::max(binSeconds, minBinSeconds) : 0.25),
      maxColumns_(std::max<std::size_t>(maxColumns, 2)),
      origin_(origin),
      lastAt_(origin) {}

void WaterfallBins::change(double at, AirState state) {
    accountUntil(at);
    state_ = state;
    if (state.on) {
        highestOffset_ = std::max(highestOffset_, state.offsetSteps);
        lowestWord_ = std::min(lowestWord_, state.frequencyWord);
        highestWord_ = std::max(highestWord_, state.frequencyWord);
    }
}

void WaterfallBins::accountUntil(double at) {
    account(lastAt_, at, state_);
    if (at > lastAt_) lastAt_ = at;
}

void WaterfallBins::moveToBin(std::int64_t bin) {
    if (bin <= currentBin_) return;
    auto close = [this](const std::array<float, offsetRows>& shares) {
        Column column;
        for (int i = 0; i < offsetRows; ++i)
            column[i] = static_cast<std::uint8_t>(std::lround(std::clamp(shares[i], 0.0f, 1.0f) * 255.0f));
        columns_.push_back(column);
    };
    close(current_);
    current_.fill(0.0f);
    std::int64_t empty = bin - currentBin_ - 1;
    if (empty >= static_cast<std::int64_t>(maxColumns_)) {
        columns_.clear();  // everything kept is older than the window
        empty = static_cast<std::int64_t>(maxColumns_) - 1;
    }
    for (std::int64_t i = 0; i < empty; ++i) close(current_);
    currentBin_ = bin;
    while (columns_.size() + 1 > maxColumns_) columns_.pop_front();
    firstBin_ = currentBin_ - static_cast<std::int64_t>(columns_.size());
}

void WaterfallBins::account(double from, double to, AirState state) {
    if (!(to > from)) return;
    if (!state.on) {
        moveToBin(binOf(to));
        return;
    }
    // Bins that would leave the window before the span ends are never filled.
    auto lastBin = binOf(to);
    auto firstKept = lastBin - static_cast<std::int64_t>(maxColumns_) + 1;
    if (binStart(firstKept) > from) {
        moveToBin(firstKept);
        from = binStart(firstKept);
    }
    while (from < to) {
        auto bin = binOf(from);
        if (binStart(bin + 1) <= from) ++bin;
        moveToBin(bin);
        double end = std::min(to, binStart(bin + 1));
        current_[state.offsetSteps] += static_cast<float>((end - from) / binSeconds_);
        from = end;
    }
}

double WaterfallBins::share(std::int64_t bin, int offset) const {
    if (offset < 0 || offset >= offsetRows) return 0;
    if (bin == currentBin_) return std::clamp(current_[offset], 0.0f, 1.0f);
    if (bin < firstBin_ || bin > currentBin_ || bin - firstBin_ >= static_cast<std::int64_t>(shownColumns_)) return 0;
    return columns_[static_cast<std::size_t>(bin - firstBin_)][offset] / 255.0;
}

int WaterfallBins::topStep() const { return std::min(offsetRows - 1, std::max(8, highestOffset_ + 2)); }

int WaterfallBins::rowsPerStep() const { return std::clamp(192 / (topStep() + 1), 1, 16); }

std::optional<std::pair<std::uint32_t, std::uint32_t>> WaterfallBins::carrierWords() const {
    if (lowestWord_ > highestWord_) return std::nullopt;
    return std::make_pair(lowestWord_, highestWord_);
}

Waterfall::Waterfall(double binSeconds, std::size_t maxColumns, double hzPerStep, double startBinSeconds)
    : follows_(!(binSeconds > 0)),
      fixedBin_(follows_ ? 0 : std::max(binSeconds, minBinSeconds)),
      maxColumns_(std::max<std::size_t>(maxColumns, 2)),
      hzPerStep_(hzPerStep),
      startBin_(std::clamp(startBinSeconds, minBinSeconds, maxFollowingBinSeconds)) {}

double Waterfall::bin() const {
    if (!follows_) return fixedBin_;
    return shortest_ > 0 ? std::min(shortest_ / 4, maxFollowingBinSeconds) : startBin_;
}

void Waterfall::airChanged(double at, AirState state) {
    if (state.on != state_.on || state.offsetSteps != state_.offsetSteps) {
        const double length = at - elementStart_;
        const bool burst = state_.on && length < shortestKeyedSeconds;
        if (state_.on && !burst) shortest_ = shortest_ > 0 ? std::min(shortest_, length) : length;
        // The burst's moment came off the tone it moves to: that element counts from the burst's start.
        if (state.on && !burst) elementStart_ = at;
    }
    state_ = state;
    if (state.on) highestOffset_ = std::max(highestOffset_, state.offsetSteps);
    if (at > lastAt_) lastAt_ = at;
    // Changes at one moment: only the last one holds any time.
    if (!recent_.empty() && recent_.back().at >= at)
        recent_.back().state = state;
    else
        recent_.push_back({std::max(at, start_), state});
    bins_.reset();
    closeFullPictures();
}

void Waterfall::accountUntil(double at) {
    if (at > lastAt_) lastAt_ = at;
    bins_.reset();
    closeFullPictures();
}

void Waterfall::finish(double at) { accountUntil(at); }

RgbImage Waterfall::render() const { return drawWaterfall(bins(), hzPerStep_); }

RgbImage WaterfallPicturePart::render() const { return drawWaterfall(bins, hzPerStep); }

// A picture is full when time has reached the end of its last column, or
// when it holds more changes than a few a column (keying finer than the
// finest bin): then it ends where time stands, and memory stays bounded.
void Waterfall::closeFullPictures() {
    const std::size_t changeLimit = 4 * maxColumns_;
    for (;;) {
        const double span = static_cast<double>(maxColumns_) * bin();
        // Pictures nobody takes are only counted, however long the stretch.
        if (!sink_ && lastAt_ >= start_ + 2 * span) {
            // At least one: at exactly two spans the division may come out a hair
            // under 2, and a skip of none would stand still here for ever.
            const double skipped = std::max(1.0, std::floor((lastAt_ - start_) / span) - 1);
            closePicture(start_ + skipped * span);
            number_ += static_cast<int>(std::min(skipped, 1e9)) - 1;
            continue;
        }
        const double end = start_ + span;
        if (lastAt_ >= end)
            closePicture(end);
        else if (recent_.size() > changeLimit && lastAt_ > start_)
            closePicture(lastAt_);
        else
            return;
    }
}

void Waterfall::closePicture(double end) {
    if (sink_) sink_({number_, start_, end, binned(end), hzPerStep_});
    while (!recent_.empty() && recent_.front().at <= end) {
        startState_ = recent_.front().state;
        recent_.pop_front();
    }
    start_ = end;
    ++number_;
    bins_.reset();
}

WaterfallBins Waterfall::binned(double end) const {
    const double b = bin();
    WaterfallBins bins(b, maxColumns_ + 1, start_);
    bins.raiseHighestOffset(highestOffset_);
    bins.change(start_, startState_);
    for (const Change& c : recent_)
        if (c.at < end) bins.change(c.at, c.state);
    bins.accountUntil(end);
    bins.limitColumns(static_cast<std::size_t>(std::ceil((end - start_) / b - 1e-9)));
    return bins;
}

const WaterfallBins& Waterfall::bins() const {
    if (!bins_) bins_.emplace(binned(std::max(lastAt_, start_)));
    return *bins_;
}

}  // namespace sim
