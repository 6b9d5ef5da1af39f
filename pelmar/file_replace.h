// SPDX-License-Identifier: GPL-3.0-or-later
// Putting new contents in place of a file, so that a crash or a fault while
// saving leaves either the old file whole or the new one, never half of
// either. file_replace_posix.cpp and file_replace_win32.cpp (ReplaceFileW).
#pragma once

#include <filesystem>
#include <string>

namespace pelmar {

// Writes `bytes` as the file `target` (a link already followed), keeping
// what makes it the same file to its owner (POSIX: owner, group and mode;
// Windows: its attributes and security). False with `error` set when it
// could not be written, or may not be (a read-only file); the old file is
// then as it was.
bool replaceFileContents(const std::filesystem::path& target, const std::string& bytes, std::string& error);

}  // namespace pelmar
