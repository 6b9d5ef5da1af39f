// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the kernel's CPU lists and choosing the keying CPU: plain text and
// sets, so a test's own folder stands in for /sys.
#include "engine/thread_pinning.h"

#include <charconv>
#include <fstream>
#include <iterator>

namespace pelmar {
namespace {

// The whole text has to be one non-negative number: from_chars reports empty or overflowing text
// as a fault, stops early on "3x", and accepts a minus sign, which the last test turns away.
std::optional<int> number(std::string_view text) {
    int value = -1;
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (fault != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

}  // namespace

// One bad item refuses the whole list, and so does a list naming no CPU, so a returned set is
// never empty.
std::optional<std::set<int>> parseCpuList(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    std::set<int> cpus;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const std::size_t dash = item.find('-');
        const std::optional<int> first = number(item.substr(0, dash));
        // A lone number is a range of one: "0-3,6" gives 0 to 3, then 6 to 6.
        const std::optional<int> last = dash == std::string_view::npos ? first : number(item.substr(dash + 1));
        if (!first || !last || *last < *first) return std::nullopt;
        for (int cpu = *first; cpu <= *last; ++cpu) cpus.insert(cpu);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
        if (text.empty()) return std::nullopt;  // "0-3,"
    }
    if (cpus.empty()) return std::nullopt;
    return cpus;
}

std::string cpuListText(const std::set<int>& cpus) {
    std::string text;
    for (auto it = cpus.begin(); it != cpus.end();) {
        const int first = *it;
        int last = first;
        // Runs on while the numbers are consecutive, relying on the set's ascending order, and
        // leaves the iterator at the next range: {0, 1, 2, 5} stops at 5 with last = 2, giving
        // "0-2", then "5".
        for (++it; it != cpus.end() && *it == last + 1; ++it) last = *it;
        if (!text.empty()) text += ',';
        text += std::to_string(first);
        if (last != first) text += '-' + std::to_string(last);
    }
    return text;
}

KeyingCpu chooseKeyingCpu(std::optional<int> asked, const std::set<int>& online, const std::set<int>& allowed) {
    std::set<int> usable;
    for (int cpu : online)
        if (allowed.empty() || allowed.count(cpu)) usable.insert(cpu);
    if (usable.empty())
        return {std::nullopt, std::string(online.empty() ? "the online CPUs cannot be read"
                                                         : "no online CPU is allowed to this process") +
                                  ": the keying thread is not pinned"};
    // The set is ordered and not empty here, so this is the highest usable CPU.
    const int fallback = *usable.rbegin();
    // With nothing asked for, the fallback is the normal choice and carries no warning.
    if (!asked || usable.count(*asked)) return {asked.value_or(fallback), {}};
    const std::string why = online.count(*asked)
                                ? " is not among the CPUs this process may use (" + cpuListText(usable) + ")"
                                : " is not online (online: " + cpuListText(online) + ")";
    return {fallback, "--keying-cpu " + std::to_string(*asked) + ": CPU " + std::to_string(*asked) + why +
                          "; keying on CPU " + std::to_string(fallback) + " instead"};
}

// An unreadable or malformed list becomes an empty set, which the other overload answers with no
// CPU and a warning. On Linux, call it before pinning: a pinned thread finds only its own CPU
// allowed.
KeyingCpu chooseKeyingCpu(std::optional<int> asked, const std::filesystem::path& folder) {
    std::ifstream in(folder / "online");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return chooseKeyingCpu(asked, parseCpuList(text).value_or(std::set<int>{}), allowedCpus());
}

}  // namespace pelmar
