// The waterfall of what went on air: time across in bins, tone offset up, the
// carrier's share of each bin as brightness. Aggregated as it goes, so its
// memory is bounded: the last maxColumns bins are kept, older ones dropped.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "exciter-sim/air.h"

namespace sim {

inline constexpr std::size_t defaultWaterfallColumns = 16384;
inline constexpr int offsetRows = 256;  // the shift word has 8 bits
// Finer bins would number past 64 bits within a run, and no eye or decoder needs them.
inline constexpr double minBinSeconds = 1e-4;

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // rows top first, 3 bytes a pixel
    std::vector<std::pair<std::string, std::string>> text;  // kept in the PNG as tEXt
};

class Waterfall : public AirSink {
public:
    explicit Waterfall(double binSeconds, std::size_t maxColumns = defaultWaterfallColumns);

    void airChanged(double at, AirState state) override;
    void finish(double at) override;

    // Column 0 of the image starts at firstColumnSeconds(); one column per bin,
    // each offset step rowsPerStep() pixel rows tall, offset topStep() at the top.
    RgbImage render() const;

    double binSeconds() const { return binSeconds_; }
    std::size_t columnCount() const { return columns_.size() + 1; }
    std::size_t maxColumns() const { return maxColumns_; }
    double firstColumnSeconds() const { return static_cast<double>(firstBin_) * binSeconds_; }
    int topStep() const;
    int rowsPerStep() const;
    // Share of the bin `bin` (counted from time 0) that the carrier spent at
    // `offset`, 0..1; 0 for bins no longer kept.
    double share(std::int64_t bin, int offset) const;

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
};

}  // namespace sim
