// SPDX-License-Identifier: GPL-3.0-or-later
// Naming and ordering the ports found; see port_list.h. A setup port number
// N names ttyS(N-1) on POSIX systems and COMN on Windows, so those get their
// number and everything else its path.
#include "serial/port_list.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>
#include <tuple>

namespace serial {
namespace {

// The number after `prefix` (letters compared without case), when all the rest is digits.
std::optional<int> numberAfter(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 4) return std::nullopt;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return std::nullopt;
    int n = 0;
    const auto digits = name.substr(prefix.size());
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return n;
}

}  // namespace

std::vector<PortEntry> portEntries(const std::vector<std::string>& names) {
    struct Found {
        std::optional<int> number;
        PortEntry entry;
    };
    std::vector<Found> found;
    for (const std::string& name : names) {
        if (name.empty()) continue;
        Found f;
        if (const auto com = numberAfter(name, "COM"); com && *com > 0) {
            f.number = *com;
            f.entry = {std::to_string(*com), "COM" + std::to_string(*com)};
        } else if (const auto uart = numberAfter(name, "ttyS"); uart && name.compare(0, 4, "ttyS") == 0) {
            f.number = *uart + 1;
            f.entry = {std::to_string(*uart + 1), "/dev/" + name};
        } else {
            const std::string path = name.front() == '/' ? name : "/dev/" + name;
            f.entry = {path, path};
        }
        found.push_back(std::move(f));
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        // Numbered first (a missing number sorts after any), by number, then by name.
        return std::make_tuple(!a.number, a.number.value_or(0), a.entry.device) <
               std::make_tuple(!b.number, b.number.value_or(0), b.entry.device);
    });
    std::vector<PortEntry> entries;
    for (Found& f : found)
        if (entries.empty() || !(entries.back() == f.entry)) entries.push_back(std::move(f.entry));
    return entries;
}

}  // namespace serial
