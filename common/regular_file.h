// SPDX-License-Identifier: GPL-3.0-or-later
// Every file the programs read comes through here: read only when it is a
// regular file within the caller's bound, never waited on, so a FIFO, device
// or folder at its name is refused with the reason. OS calls: regular_file_<os>.cpp.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace exciter {

enum class FileRead { loaded, missing, notRegular, tooLarge, failed };

struct LoadedFile {
    FileRead state = FileRead::missing;
    std::optional<std::string> bytes;  // with FileRead::loaded only
    // Why it was not read: "a FIFO, not a regular file", "larger than 64 KiB",
    // "Permission denied" (the system's text).
    std::string detail;
};

// `betweenBlocks`, when given, runs after each block read (a program that
// serves events while it reads).
LoadedFile loadRegularFile(const std::string& path, std::size_t maxBytes,
                           const std::function<void()>& betweenBlocks = {});

// Why it was not read, as a phrase that follows the file's name: "is a
// FIFO, not a regular file", "is larger than 64 KiB", "is not there",
// "cannot be read: Permission denied"; empty for a file read.
std::string reasonPhrase(const LoadedFile& file);

// A text file's bytes without the UTF-8 byte-order mark some editors put
// at its start (Notepad's "UTF-8 with BOM").
inline std::string_view withoutByteOrderMark(std::string_view text) {
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    return text.substr(0, mark.size()) == mark ? text.substr(mark.size()) : text;
}

// "64 KiB", "1 MiB": a bound as the reasons say it.
inline std::string sizeText(std::size_t bytes) {
    if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace exciter
