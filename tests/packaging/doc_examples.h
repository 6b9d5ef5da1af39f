// SPDX-License-Identifier: GPL-3.0-or-later
// The examples as the documents hold them: the fenced blocks of README.md and
// docs/*.md, and the command lines of the manual pages' EXAMPLES, read from
// the sources, so that the examples the tests run are the ones a reader copies.
#pragma once

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/packaging/shell.h"

namespace packaging_testing {

struct DocBlock {
    std::string document;  // as named in messages: "README.md", "docs/man/pelmard.1"
    int line = 0;          // of the opening fence, or of the first command
    std::string language;  // the fence's word ("sh"); empty for a plain block and a manual page's
    std::vector<std::string> lines;

    std::string where() const { return document + ":" + std::to_string(line); }
    std::string text() const {
        std::string t;
        for (const std::string& l : lines) t += l + "\n";
        return t;
    }
};

// README.md and every docs/*.md, README first, the rest by name.
inline std::vector<fs::path> markdownDocuments(const fs::path& source) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(source / "docs"))
        if (entry.path().extension() == ".md") found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    found.insert(found.begin(), source / "README.md");
    return found;
}

inline std::vector<DocBlock> fencedBlocks(const fs::path& document, const std::string& name) {
    std::vector<DocBlock> found;
    std::istringstream in(readFile(document));
    DocBlock block;
    bool inside = false;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.rfind("```", 0) == 0) {
            if (inside) found.push_back(block);
            else block = {name, number, line.substr(3), {}};
            inside = !inside;
        } else if (inside) {
            block.lines.push_back(line);
        }
    }
    return found;
}

// roff's escapes as the pages use them, to the characters a reader sees.
inline std::string unroff(std::string s) {
    static const std::pair<std::string, std::string> escapes[] = {
        {"\\-", "-"}, {"\\(rs", "\\"}, {"\\e", "\\"}, {"\\(aq", "'"}, {"\\(dq", "\""},
        {"\\fB", ""}, {"\\fI", ""}, {"\\fR", ""}, {"\\fP", ""}, {"\\&", ""},
    };
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        bool replaced = false;
        for (const auto& [from, to] : escapes)
            if (s.compare(i, from.size(), from) == 0) {
                out += to;
                i += from.size();
                replaced = true;
                break;
            }
        if (!replaced) out += s[i++];
    }
    return out;
}

// The EXAMPLES section of a manual page: each run of command lines (".B"
// lines, and every line between .nf and .fi) up to the next prose or
// paragraph is one block.
inline std::vector<DocBlock> manExamples(const fs::path& page, const std::string& name) {
    std::vector<DocBlock> found;
    std::istringstream in(readFile(page));
    bool section = false, noFill = false;
    DocBlock block;
    auto close = [&] {
        if (!block.lines.empty()) found.push_back(block);
        block = {name, 0, "", {}};
    };
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.rfind(".SH", 0) == 0) {
            close();
            section = line == ".SH EXAMPLES";
            continue;
        }
        if (!section || line.rfind(".\\\"", 0) == 0) continue;
        if (line == ".nf") noFill = true;
        else if (line == ".fi") noFill = false;
        else if (line == ".PP" || line == ".P" || line == ".LP") close();
        else if (line == ".RS" || line == ".RE") continue;
        else if (line.rfind(".B ", 0) == 0 || (noFill && line[0] != '.')) {
            if (block.lines.empty()) block.line = number;
            block.lines.push_back(unroff(line.rfind(".B ", 0) == 0 ? line.substr(3) : line));
        } else {
            close();  // prose
        }
    }
    close();
    return found;
}

// A command line without its comment (from a " #" on; the examples quote no "#").
inline std::string withoutComment(const std::string& line) {
    std::string command = line;
    if (const std::size_t hash = line.find(" #"); hash != std::string::npos) command = line.substr(0, hash);
    else if (line.rfind('#', 0) == 0) command.clear();
    command.erase(command.find_last_not_of(" \t") + 1);
    command.erase(0, command.find_first_not_of(" \t") == std::string::npos ? command.size() : command.find_first_not_of(" \t"));
    return command;
}

inline std::string commentOf(const std::string& line) {
    const std::size_t hash = line.find(" #");
    if (hash == std::string::npos) return "";
    std::string c = line.substr(hash + 2);
    c.erase(0, c.find_first_not_of(' '));
    return c;
}

inline std::vector<std::string> words(const std::string& command) {
    std::istringstream in(command);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    return w;
}

// The program a line runs, sudo looked through, without its folder.
inline std::string programOf(const std::string& command) {
    std::vector<std::string> w = words(command);
    if (!w.empty() && w[0] == "sudo") w.erase(w.begin());
    return w.empty() ? "" : fs::path(w[0]).filename().string();
}

inline std::string optionValue(const std::string& command, const std::string& option) {
    const std::vector<std::string> w = words(command);
    for (std::size_t i = 0; i + 1 < w.size(); ++i)
        if (w[i] == option) return w[i + 1];
    return "";
}

inline bool hasWord(const std::string& command, const std::string& word) {
    for (const std::string& w : words(command))
        if (w == word) return true;
    return false;
}

}  // namespace packaging_testing
