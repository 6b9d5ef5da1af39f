// SPDX-License-Identifier: GPL-3.0-or-later
// A text file as the program's text window edits it: read into UTF-8 text
// with "\n" line ends, and written back with the file's own encoding and each
// line's own end (CR LF or LF, a mixed file staying mixed). A file is
// replaced through a temporary file and a rename, so a crash while saving
// leaves either the old file or the new one, never half of it; the
// replacement keeps the owner, group and mode, and where it cannot (or the
// file has other hard links) the file is written in place instead. The
// encoding is Latin-1, the single-byte text the program reads its setup file
// in, unless the file already holds UTF-8 beyond ASCII.
#pragma once

#include <string>
#include <vector>

namespace pelmar {

struct TextFile {
    // readOnly: read and shown, but its text cannot be written back whole.
    enum class State { loaded, missing, unreadable, readOnly };
    State state = State::missing;
    std::string text;       // UTF-8, "\n" line ends
    // The end a line takes that has none of its own to keep: the form most of
    // the file's lines end in (CR LF on a tie, and for a file not there yet).
    bool crLf = true;
    // The text's lines as read, and the end each had (true: CR LF); the
    // last line has none. Saving matches the edited lines against these.
    std::vector<std::string> lines;
    std::vector<bool> lineCrLf;
    bool latin1 = true;     // its bytes are Latin-1 (also for a file not there yet, or of ASCII alone)
    std::string error;      // why it could not be read, or why it is read-only
};

// Only a regular file of at most exciter::maxSetupFileBytes is read (a FIFO
// or device at the name is refused without waiting on it). NUL bytes, which
// a text buffer cannot hold, are shown as U+2400 and make the file read-only.
TextFile loadTextFile(const std::string& path);

// False when `text` holds characters that the form `like` was read in has no
// room for (beyond Latin-1 in a Latin-1 file): saving would write "?" for them.
bool savesWhole(const std::string& text, const TextFile& like);

// Writes `text` (UTF-8, "\n" line ends) in the form `like` was read in: a
// line kept from it, or edited in its place, keeps its own end; a new line
// takes the end of the line above it. False with `error` set when the file
// could not be written, or may not be (a file without write permission);
// the old file is then untouched.
bool saveTextFile(const std::string& path, const std::string& text, const TextFile& like, std::string& error);

// The file as `text` has just been saved in the form of `like`: what the
// next save matches its lines against.
TextFile afterSave(const std::string& text, const TextFile& like);

}  // namespace pelmar
