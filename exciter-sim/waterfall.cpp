// Waterfall aggregation; see waterfall.h. A bin holds one byte per offset
// step, so the kept history costs maxColumns * 256 bytes at most. A bin that
// follows the elements is not known in advance, so then the changes inside
// the window are kept instead and binned when the picture is asked for.
#include "exciter-sim/waterfall.h"

#include <algorithm>
#include <cmath>

#include "exciter-sim/waterfall_picture.h"

namespace sim {

WaterfallBins::WaterfallBins(double binSeconds, std::size_t maxColumns)
    : binSeconds_(binSeconds > 0 ? std::max(binSeconds, minBinSeconds) : 0.25), maxColumns_(std::max<std::size_t>(maxColumns, 2)) {}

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
        auto bin = static_cast<std::int64_t>(std::floor(to / binSeconds_));
        moveToBin(bin);
        return;
    }
    // Bins that would leave the window before the span ends are never filled.
    auto lastBin = static_cast<std::int64_t>(std::floor(to / binSeconds_));
    auto firstKept = lastBin - static_cast<std::int64_t>(maxColumns_) + 1;
    if (static_cast<double>(firstKept) * binSeconds_ > from) {
        moveToBin(firstKept);
        from = static_cast<double>(firstKept) * binSeconds_;
    }
    while (from < to) {
        auto bin = static_cast<std::int64_t>(std::floor(from / binSeconds_));
        if (static_cast<double>(bin + 1) * binSeconds_ <= from) ++bin;
        moveToBin(bin);
        double end = std::min(to, static_cast<double>(bin + 1) * binSeconds_);
        current_[state.offsetSteps] += static_cast<float>((end - from) / binSeconds_);
        from = end;
    }
}

double WaterfallBins::share(std::int64_t bin, int offset) const {
    if (offset < 0 || offset >= offsetRows) return 0;
    if (bin == currentBin_) return std::clamp(current_[offset], 0.0f, 1.0f);
    if (bin < firstBin_ || bin > currentBin_) return 0;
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
      maxColumns_(std::max<std::size_t>(maxColumns, 2)),
      hzPerStep_(hzPerStep),
      startBin_(std::clamp(startBinSeconds, minBinSeconds, maxFollowingBinSeconds)) {
    if (!follows_) bins_.emplace(binSeconds, maxColumns_);
}

double Waterfall::followingBin() const {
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
    if (at > lastAt_) lastAt_ = at;
    if (!follows_) {
        bins_->change(at, state);
        return;
    }
    recent_.push_back({at, state});
    bins_.reset();
    dropOldChanges();
}

void Waterfall::accountUntil(double at) {
    if (at > lastAt_) lastAt_ = at;
    if (!follows_) {
        bins_->accountUntil(at);
        return;
    }
    bins_.reset();
    dropOldChanges();
}

void Waterfall::finish(double at) { accountUntil(at); }

RgbImage Waterfall::render() const { return drawWaterfall(bins(), hzPerStep_); }

// The window only ever moves on (time grows, the bin only shrinks), so a
// change whose successor is already before its start is never needed again.
void Waterfall::dropOldChanges() {
    const double windowStart = lastAt_ - static_cast<double>(maxColumns_) * followingBin();
    while (recent_.size() >= 2 && recent_[1].at <= windowStart) recent_.pop_front();
    // Past several changes per column (glitches finer than the finest bin) the oldest go.
    const std::size_t limit = 4 * maxColumns_;
    if (recent_.size() > limit) {
        recent_.erase(recent_.begin(), recent_.begin() + static_cast<std::ptrdiff_t>(recent_.size() - limit));
        keptFrom_ = recent_.front().at;
    }
}

const WaterfallBins& Waterfall::bins() const {
    if (!bins_) {
        const double bin = followingBin();
        std::size_t columns = maxColumns_;
        if (keptFrom_ > 0)  // the picture starts where the kept changes do
            columns = std::clamp<std::size_t>(static_cast<std::size_t>(std::ceil((lastAt_ - keptFrom_) / bin)) + 1, 2,
                                              maxColumns_);
        WaterfallBins& b = bins_.emplace(bin, columns);
        for (const Change& c : recent_) b.change(c.at, c.state);
        b.accountUntil(lastAt_);
    }
    return *bins_;
}

}  // namespace sim
