// SPDX-License-Identifier: GPL-3.0-or-later
// The rigctld commands this station answers, as a table of data: short and
// long name, how many arguments, the labels of the extended answer, and the
// handler that speaks to the Station. Used by rigctld_protocol.cpp only.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "remote/rigctld_protocol.h"
#include "remote/station.h"

namespace remote::rigctld {

struct Context {
    Station& station;
    Output& out;
    bool& chkVfoSeen;
};

struct Result {
    int error = ok;                   // 0, or Hamlib's error number (positive here)
    std::vector<std::string> values;  // a getter's values, one line each
    bool wait = false;                // answer once the typed text is keyed
};

inline constexpr int restOfLine = -1;

// One entry a line of the table, written with designated initializers: what
// an entry leaves out is 0, false or null.
struct Command {
    char shortName = 0;                           // 0: reached by its long name only
    const char* longName = nullptr;               // "get_freq" for \get_freq
    int arguments = 0;                            // how many, or restOfLine
    bool answersValues = false;                   // a getter: its values instead of "RPRT 0"
    std::array<const char*, 2> labels = {};       // the extended answer's "Label: value"; null: the value alone
    Result (*handler)(Context&, const std::vector<std::string>& args) = nullptr;
};

std::span<const Command> commandTable();
const Command* findShort(char name);
const Command* findLong(std::string_view name);

std::string hertzText(double hz);   // "136000", "136000.0625"

}  // namespace remote::rigctld
