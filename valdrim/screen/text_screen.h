// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own 80 x 25 text screen: cells of a code page 437 byte and a
// foreground colour, a cursor, wrap at column 80 and scroll of rows 1 to 24.
// Pure model: the logic writes into it, the terminal layer shows it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace valdrim {

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;
// Line ends and wraps scroll rows 1 to 24; row 25 is reached only by locate.
inline constexpr int textWindowRows = 24;

// The 16 text colours by their numbers; the program uses a few of them.
enum TextColour : std::uint8_t {
    black = 0, blue = 1, green = 2, cyan = 3, red = 4, magenta = 5, brown = 6, lightGrey = 7,
    darkGrey = 8, lightBlue = 9, lightGreen = 10, lightCyan = 11, lightRed = 12,
    lightMagenta = 13, yellow = 14, brightWhite = 15,
};

struct Cell {
    unsigned char byte = ' ';
    std::uint8_t colour = lightGrey;
    bool operator==(const Cell&) const = default;
};

struct CursorState {
    int row = 1;
    int column = 1;   // 81 after a write into column 80: the wrap waits for the next character
    std::uint8_t colour = lightGrey;
};

class TextScreen {
public:
    TextScreen() { clear(); }

    void clear();                       // all blank, cursor at 1,1
    void setColour(int colour) { state_.colour = static_cast<std::uint8_t>(colour & 15); }
    void locate(int row, int column);   // clamped to the screen
    void write(std::string_view bytes);
    void endLine();                     // column 1 of the next row, scrolling on row 24

    CursorState state() const { return state_; }
    void restore(const CursorState& state) {
        state_ = state;
        ++version_;
    }
    int row() const { return state_.row; }
    int column() const { return state_.column; }
    int colour() const { return state_.colour; }

    const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
    std::string rowText(int row) const;                  // the 80 bytes of a row
    std::string text(int row, int column, int length) const;
    // Every cell in the range has this colour.
    bool colourIs(int row, int column, int length, int colour) const;

    // Bumped on every change, so a display redraws only when something moved.
    std::uint64_t version() const { return version_; }

private:
    static std::size_t index(int row, int column) {
        return static_cast<std::size_t>((row - 1) * screenColumns + (column - 1));
    }
    void scrollUp();
    void nextRow();
    void put(unsigned char byte);

    std::array<Cell, screenRows * screenColumns> cells_{};
    CursorState state_;
    std::uint64_t version_ = 0;
};

}  // namespace valdrim
