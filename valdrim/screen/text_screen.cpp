// SPDX-License-Identifier: GPL-3.0-or-later
// The text screen model; see text_screen.h. A write into column 80 leaves the
// cursor waiting past the edge, so a full row followed by a line end gives no
// empty row, as on the DOS screen; the scroll moves rows 1 to 24 only.
#include "valdrim/screen/text_screen.h"

#include <algorithm>

namespace valdrim {

void TextScreen::clear() {
    cells_.fill(Cell{' ', state_.colour});
    state_.row = 1;
    state_.column = 1;
    ++version_;
}

void TextScreen::locate(int row, int column) {
    state_.row = std::clamp(row, 1, screenRows);
    state_.column = std::clamp(column, 1, screenColumns);
    ++version_;
}

void TextScreen::scrollUp() {
    const auto windowEnd = cells_.begin() + textWindowRows * screenColumns;
    std::copy(cells_.begin() + screenColumns, windowEnd, cells_.begin());
    std::fill(windowEnd - screenColumns, windowEnd, Cell{' ', state_.colour});
}

void TextScreen::nextRow() {
    state_.column = 1;
    // Below the window (row 25) a line end scrolls as on the window's last row.
    if (state_.row >= textWindowRows) {
        scrollUp();
        state_.row = textWindowRows;
    } else {
        ++state_.row;
    }
}

void TextScreen::put(unsigned char byte) {
    if (state_.column > screenColumns) nextRow();  // the pending wrap
    cells_[index(state_.row, state_.column)] = Cell{byte, state_.colour};
    ++state_.column;
}

void TextScreen::write(std::string_view bytes) {
    for (char c : bytes) put(static_cast<unsigned char>(c));
    ++version_;
}

void TextScreen::endLine() {
    nextRow();
    ++version_;
}

std::string TextScreen::rowText(int row) const { return text(row, 1, screenColumns); }

std::string TextScreen::text(int row, int column, int length) const {
    std::string out;
    for (int c = column; c < column + length && c <= screenColumns; ++c)
        out.push_back(static_cast<char>(cell(row, c).byte));
    return out;
}

bool TextScreen::colourIs(int row, int column, int length, int colour) const {
    for (int c = column; c < column + length; ++c)
        if (cell(row, c).colour != colour) return false;
    return true;
}

}  // namespace valdrim
