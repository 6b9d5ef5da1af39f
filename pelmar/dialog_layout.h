// SPDX-License-Identifier: GPL-3.0-or-later
// Where the main dialog's controls and the two small windows' labels sit, in
// dialog units of the 8 point dialog font, and their conversion to pixels
// (1.5 px a horizontal unit, 1.625 px a vertical one). No toolkit here: the
// windows build from these tables and the window tests aim their clicks by them.
#pragma once

#include <algorithm>
#include <cstddef>

namespace pelmar::layout {

struct Rect {
    int x, y, w, h;
};

// Each coordinate converted alone, rounded half up, like a dialog's own mapping.
constexpr int pixelsX(int units) { return (units * 3 + 1) / 2; }
constexpr int pixelsY(int units) { return (units * 13 + 4) / 8; }
constexpr Rect pixels(Rect units) {
    return {pixelsX(units.x), pixelsY(units.y), pixelsX(units.w), pixelsY(units.h)};
}

inline constexpr int dialogFontPx = 11;     // 8 points at 96 dpi
inline constexpr int arial10Px = 13;        // 10 points
inline constexpr int arial14Px = 18;        // 14 points
inline constexpr int menuBarHeight = 20;    // above the client area
inline constexpr int spinWidth = 16;        // the arrows at the right edge of the frequency box
inline constexpr int frameEdge = 2;        // a frame's engraved edge, in pixels
inline constexpr int closedListHeight = 21; // a drop-down list's own height; its units give the open list's

inline constexpr Rect dialogUnits{0, 0, 317, 205};
static_assert(pixels(dialogUnits).w == 476 && pixels(dialogUnits).h == 333);

enum class Kind { frame, label, box, button, spin, list };

// The styles that change what the window does.
enum Style : unsigned {
    plain = 0,
    tabStop = 1,        // reached by Tab
    defaultButton = 2,  // drawn with the heavy border of a default button
};

struct ControlSpec {
    int id;             // -1 for the frames and fixed labels
    Kind kind;
    const char* caption;
    Rect units;
    unsigned style;
};

// In creation order, which is also the order of Tab.
inline constexpr ControlSpec controls[] = {
    {-1, Kind::frame, "Frequency", {1, 1, 155, 50}, plain},
    {108, Kind::box, "", {85, 12, 65, 14}, tabStop},
    {-1, Kind::label, "HEX Freq:", {85, 28, 45, 12}, plain},
    {129, Kind::label, "", {85, 37, 55, 11}, plain},
    {120, Kind::button, "Set manual freq", {10, 12, 65, 14}, tabStop},
    {-1, Kind::label, "Freq range:", {10, 28, 65, 12}, plain},
    {133, Kind::label, "", {10, 37, 60, 12}, plain},
    {122, Kind::spin, "", {79, 0, 0, 0}, plain},   // placed by the frequency box
    {-1, Kind::frame, "Mode", {160, 1, 155, 30}, plain},
    {121, Kind::list, "", {165, 12, 60, 150}, tabStop},
    {135, Kind::button, "Reset mode", {235, 12, 60, 14}, tabStop},
    {-1, Kind::frame, "Messages", {1, 52, 155, 56}, plain},
    {124, Kind::list, "", {10, 65, 120, 100}, plain},
    {103, Kind::button, "Select message", {10, 86, 58, 14}, defaultButton},
    {-1, Kind::frame, "Transmit status", {160, 52, 155, 56}, plain},
    {125, Kind::button, "Carrier ON", {170, 65, 45, 14}, tabStop},
    {126, Kind::button, "Carrier OFF", {220, 65, 45, 14}, tabStop},
    {127, Kind::label, "STANDBY", {275, 67, 38, 10}, plain},
    {116, Kind::button, "SEND DATA", {170, 86, 95, 14}, defaultButton},
    {-1, Kind::frame, "Comms status", {160, 31, 155, 20}, plain},
    {128, Kind::label, "Connect to serial port", {210, 38, 90, 12}, tabStop},
    {101, Kind::box, "Transmission log...", {1, 110, 314, 55}, plain},
    {132, Kind::box, "", {1, 167, 314, 24}, plain},
    {134, Kind::button, "Select Keyboard", {71, 86, 58, 14}, defaultButton},
};
inline constexpr std::size_t controlCount = sizeof controls / sizeof controls[0];

constexpr std::size_t indexOf(int id) {
    for (std::size_t i = 0; i < controlCount; ++i)
        if (controls[i].id == id) return i;
    return controlCount;
}
constexpr const ControlSpec& control(int id) { return controls[indexOf(id)]; }

static_assert(controlCount == 24);
static_assert(indexOf(108) == 1 && indexOf(122) == 7, "the spin control follows its buddy's frame");
static_assert(indexOf(121) == 9 && indexOf(124) == 12 && indexOf(128) == 20);
static_assert(controls[indexOf(128) - 1].kind == Kind::frame, "the comms label follows its frame");
static_assert(indexOf(101) == 21 && indexOf(132) == 22 && indexOf(134) == controlCount - 1,
              "Select Keyboard is created last");

// A control's place in the window, below the menu bar; the frequency box
// leaves room for the spin arrows at its right edge, where they sit; a list
// is as tall as when it is closed.
constexpr Rect place(const ControlSpec& entry) {
    if (entry.kind == Kind::spin) {
        Rect box = place(control(108));
        return {box.x + box.w, box.y, spinWidth, box.h};
    }
    Rect r = pixels(entry.units);
    if (entry.id == 108) r.w -= spinWidth;
    if (entry.kind == Kind::list) r.h = closedListHeight;
    if (entry.id == 128) {
        // Its units reach the frame's bottom edge once rounded to pixels;
        // the label stops above the edge, which it would paint over.
        const Rect frame = pixels(controls[indexOf(128) - 1].units);
        r.h = std::min(r.h, frame.y + frame.h - frameEdge - r.y);
    }
    r.y += menuBarHeight;
    return r;
}
constexpr Rect windowPixels(int id) { return place(control(id)); }

// The Mode parameters window: 220 x 80 units; its four labels.
inline constexpr Rect modeParametersUnits{0, 0, 220, 80};
inline constexpr Rect modeLineUnits{10, 5, 290, 30};
inline constexpr Rect modeValueUnits{10, 20, 180, 14};
inline constexpr Rect shiftLineUnits{10, 35, 180, 14};
inline constexpr Rect speedLineUnits{10, 50, 180, 14};

// The About window, placed on the screen by its own units; its two labels.
inline constexpr Rect aboutUnits{184, 140, 170, 70};
inline constexpr Rect aboutTitleUnits{5, 5, 165, 15};
inline constexpr Rect aboutTextUnits{5, 20, 165, 50};

}  // namespace pelmar::layout
