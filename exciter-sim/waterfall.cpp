// Waterfall aggregation and rendering; see waterfall.h. A bin holds one byte
// per offset step, so the kept history costs maxColumns * 256 bytes at most.
#include "exciter-sim/waterfall.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sim {

Waterfall::Waterfall(double binSeconds, std::size_t maxColumns)
    : binSeconds_(binSeconds > 0 ? std::max(binSeconds, minBinSeconds) : 0.25), maxColumns_(std::max<std::size_t>(maxColumns, 2)) {}

void Waterfall::airChanged(double at, AirState state) {
    account(lastAt_, at, state_);
    if (at > lastAt_) lastAt_ = at;
    state_ = state;
    if (state.on) highestOffset_ = std::max(highestOffset_, state.offsetSteps);
}

void Waterfall::finish(double at) {
    account(lastAt_, at, state_);
    if (at > lastAt_) lastAt_ = at;
}

void Waterfall::moveToBin(std::int64_t bin) {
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

void Waterfall::account(double from, double to, AirState state) {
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

double Waterfall::share(std::int64_t bin, int offset) const {
    if (offset < 0 || offset >= offsetRows) return 0;
    if (bin == currentBin_) return std::clamp(current_[offset], 0.0f, 1.0f);
    if (bin < firstBin_ || bin > currentBin_) return 0;
    return columns_[static_cast<std::size_t>(bin - firstBin_)][offset] / 255.0;
}

int Waterfall::topStep() const { return std::min(offsetRows - 1, std::max(8, highestOffset_ + 2)); }

int Waterfall::rowsPerStep() const { return std::clamp(192 / (topStep() + 1), 1, 16); }

RgbImage Waterfall::render() const {
    RgbImage image;
    const int top = topStep();
    const int perStep = rowsPerStep();
    image.width = static_cast<int>(columns_.size()) + 1;
    image.height = (top + 1) * perStep;
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    for (int x = 0; x < image.width; ++x) {
        std::int64_t bin = firstBin_ + x;
        for (int step = 0; step <= top; ++step) {
            double s = share(bin, step);
            // dark blue for silence, through to pale yellow for a bin full of carrier
            std::uint8_t r = static_cast<std::uint8_t>(10 + s * 245);
            std::uint8_t g = static_cast<std::uint8_t>(14 + s * 226);
            std::uint8_t b = static_cast<std::uint8_t>(48 + s * 92);
            for (int k = 0; k < perStep; ++k) {
                int y = (top - step) * perStep + k;
                std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 3;
                image.rgb[at] = r;
                image.rgb[at + 1] = g;
                image.rgb[at + 2] = b;
            }
        }
    }
    char number[64];
    std::snprintf(number, sizeof number, "%.9g", binSeconds_);
    image.text.emplace_back("Bin seconds", number);
    std::snprintf(number, sizeof number, "%.9g", firstColumnSeconds());
    image.text.emplace_back("First column seconds", number);
    image.text.emplace_back("Rows per step", std::to_string(perStep));
    image.text.emplace_back("Top step", std::to_string(top));
    return image;
}

}  // namespace sim
