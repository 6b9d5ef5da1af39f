// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the setup file for the text window, and writing it back in the
// form it was read in; the file is replaced through file_replace.h.
#include "pelmar/text_file.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/setup_file.h"
#include "pelmar/file_replace.h"

namespace pelmar {
namespace {

namespace fs = std::filesystem;

// Turns a file's bytes into UTF-8 lines for editing, and an edited text back into bytes. Loading
// settles the encoding, splits at "\n" and notes for each line whether it ended in CR LF. Saving
// runs the other way with that TextFile as its pattern: the edited lines are matched to the
// remembered ones to find their ends, joined, and only then converted. For a further save the
// pattern has to come from afterSave, so that lines are compared with what was last written.
bool validUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra;
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            extra = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            extra = 3;
        else
            return false;
        // Written as a subtraction from the size, so a sequence cut off by the end of the text is
        // refused before s[i + k] could read past it.
        if (s.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// Cannot fail, as every byte is a Latin-1 character: E9 becomes C3 (C0 | 3) and A9 (80 | 29).
std::string latin1ToUtf8(const std::string& s) {
    std::string out;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Characters beyond Latin-1 cannot be written to a Latin-1 file: they become "?".
std::string utf8ToLatin1(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += s[i++];
        } else if ((c >> 5) == 0x6 && i + 1 < s.size()) {
            // C3 A9 gives (3 << 6) | 29 = E9, which fits one byte; C4 80 gives 100 hex, which does
            // not and becomes "?".
            unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            out += code <= 0xFF ? static_cast<char>(code) : '?';
            i += 2;
        } else {
            // A longer sequence is one character, so its continuation bytes are skipped and it
            // leaves a single "?".
            out += '?';
            ++i;
            while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        }
    }
    return out;
}

// `from` must not be empty: it would be found at the same place again without end. What was put in
// is not searched again.
std::string replaceAll(const std::string& s, const std::string& from, const std::string& to) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at; (at = s.find(from, start)) != std::string::npos; start = at + from.size())
        out.append(s, start, at - start).append(to);
    return out.append(s, start);
}

// Gives at least one line, even for an empty text, and "a\n" gives "a" and "". lineEndsFor relies
// on this when it sizes its result as one less than the lines.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(text.substr(start, at - start));
    lines.push_back(text.substr(start));
    return lines;
}

// Each edited line's end: a line that stands where it stood (the same lines
// before it, or after it, as when the file was read) keeps its own, and so
// does one edited in place between those; a line with none of its own takes
// the end of the line above it.
std::vector<bool> lineEndsFor(const std::vector<std::string>& edited, const TextFile& like) {
    const std::vector<std::string>& old = like.lines;
    const std::size_t n = edited.size(), m = old.size();
    std::vector<std::optional<bool>> ends(n - 1);
    const auto keep = [&](std::size_t e, std::size_t o) {
        // The last line on either side has no end to give or take.
        if (e + 1 < n && o + 1 < m && o < like.lineCrLf.size()) ends[e] = like.lineCrLf[o];
    };
    std::size_t before = 0;
    while (before < n && before < m && edited[before] == old[before]) keep(before, before), ++before;
    std::size_t after = 0;
    // Bounded by what the first loop left over, so no line is matched from both sides. With A, B,
    // C read and A, X, B, C edited, A matches from the front and C and B from the back; X has no
    // partner and takes A's end.
    while (after < n - before && after < m - before && edited[n - 1 - after] == old[m - 1 - after])
        keep(n - 1 - after, m - 1 - after), ++after;
    for (std::size_t k = before; k < n - after && k < m - after; ++k) keep(k, k);
    std::vector<bool> result;
    bool above = like.crLf;
    // `above` starts as the file's usual form, which serves a new first line, and then carries
    // each line's end down to the next.
    for (const auto& end : ends) result.push_back(above = end.value_or(above));
    return result;
}

std::string joinLines(const std::vector<std::string>& lines, const std::vector<bool>& crLf) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i < crLf.size()) out += crLf[i] ? "\r\n" : "\n";
    }
    return out;
}

}  // namespace

TextFile loadTextFile(const std::string& path) {
    TextFile file;
    exciter::LoadedSetupFile loaded = exciter::loadSetupFile(path);
    if (!loaded.bytes) {
        file.state = loaded.missing ? TextFile::State::missing : TextFile::State::unreadable;
        file.error = loaded.detail;
        return file;
    }
    std::string bytes = std::move(*loaded.bytes);
    file.state = TextFile::State::loaded;
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
    // Pure ASCII is valid UTF-8 too, so it has to be tested by itself to count as Latin-1.
    file.latin1 = ascii || !validUtf8(bytes);
    if (file.latin1) bytes = latin1ToUtf8(bytes);
    // After the conversion, because the replacement is already UTF-8 and would otherwise be
    // encoded a second time.
    if (bytes.find('\0') != std::string::npos) {
        bytes = replaceAll(bytes, std::string(1, '\0'), "\xE2\x90\x80");
        file.state = TextFile::State::readOnly;
        file.error = "it holds NUL bytes (shown as \xE2\x90\x80), which this window cannot keep";
    }
    file.lines = splitLines(bytes);
    std::size_t crLfEnds = 0;
    // Stops before the last line: no "\n" followed it, so a CR at its end is text and stays.
    for (std::size_t i = 0; i + 1 < file.lines.size(); ++i) {
        std::string& line = file.lines[i];
        const bool crLf = !line.empty() && line.back() == '\r';
        if (crLf) line.pop_back(), ++crLfEnds;
        file.lineCrLf.push_back(crLf);
    }
    // One CR LF among two ends is a tie and gives true, as does a file with no line end at all (0
    // >= 0).
    file.crLf = 2 * crLfEnds >= file.lineCrLf.size();
    file.text = joinLines(file.lines, std::vector<bool>(file.lineCrLf.size(), false));
    return file;
}

// Continuation bytes (80 to BF) lie below C4 as well, so only a lead byte can fail the test: "é"
// (C3 A9) passes, "€" (E2 82 AC) does not.
bool savesWhole(const std::string& text, const TextFile& like) {
    // Of the UTF-8 lead bytes only C2 and C3 start a character within Latin-1.
    return !like.latin1 ||
           std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0xC4; });
}

bool saveTextFile(const std::string& path, const std::string& text, const TextFile& like, std::string& error) {
    if (like.state == TextFile::State::readOnly) {
        error = like.error;
        return false;
    }
    std::error_code ec;
    // A link is followed: the file it names is the one replaced.
    fs::path target = fs::exists(path, ec) ? fs::canonical(path, ec) : fs::path(path);
    // A failed lookup may have left `target` empty, so the path goes back to the one given.
    if (ec) target = path;
    const std::vector<std::string> lines = splitLines(text);
    // Matched while still UTF-8, the form like.lines is held in; after the conversion, lines
    // beyond ASCII would no longer compare equal.
    std::string bytes = joinLines(lines, lineEndsFor(lines, like));
    if (like.latin1) bytes = utf8ToLatin1(bytes);
    return replaceFileContents(target, bytes, error);
}

// Finds the line ends by the same call as saveTextFile, so they agree with the bytes written. The
// encoding and the usual line end stay those of `like`.
TextFile afterSave(const std::string& text, const TextFile& like) {
    TextFile saved = like;
    saved.state = TextFile::State::loaded;
    saved.text = text;
    saved.lines = splitLines(text);
    saved.lineCrLf = lineEndsFor(saved.lines, like);
    return saved;
}

}  // namespace pelmar
