// SPDX-License-Identifier: GPL-3.0-or-later
// The beacon script compiler's grammar; see beacon_script.h.
#include "valdrim/beacon_script.h"

#include <cctype>

#include "common/code_tables.h"
#include "common/exciter_commands.h"

namespace valdrim {
namespace {

constexpr unsigned char scriptEnd = 26;   // Ctrl-Z ends the file, as its physical end does

// `shown` and `compiled` are prefixes: the argument follows each unchanged, so $M1 shows MODE1 and
// compiles to F1.
struct ScriptCommand {
    char letter;
    std::size_t argumentLength;
    std::string_view shown;
    int colour;
    std::string_view compiled;
};

constexpr ScriptCommand scriptCommands[] = {
    {'M', 1, "MODE", yellow, "F"},
    {'F', 6, "FREQ", lightMagenta, "FC"},
    {'A', 2, "SHIFT", lightRed, "FD"},
    {'K', 4, "KEY", lightCyan, "FE"},
};

// Only the script's letter is folded to upper case, so the table's letters must be capitals to
// match.
const ScriptCommand* findCommand(unsigned char letter) {
    for (const ScriptCommand& command : scriptCommands)
        if (command.letter == std::toupper(letter)) return &command;
    return nullptr;
}

constexpr std::string_view endMark = "FF~";

}  // namespace

ScriptCompiler::ScriptCompiler(std::string_view script) : script_(script) {
    // Cutting here first means a command that straddles the end mark counts as cut short, just as
    // at the physical end.
    const std::size_t end = script_.find(static_cast<char>(scriptEnd));
    if (end != std::string_view::npos) script_ = script_.substr(0, end);
}

std::optional<unsigned char> ScriptCompiler::take() {
    if (at_ >= script_.size()) return std::nullopt;
    return static_cast<unsigned char>(script_[at_++]);
}

std::optional<ScriptPiece> ScriptCompiler::next() {
    while (const auto c = take()) {
        // The mark does not stop the compiler; script text after it still compiles.
        if (*c == '~') return ScriptPiece{"~FF", brightWhite, true, std::string(endMark)};
        if (*c < 32 || *c > 127) continue;   // line ends, controls, and what has no table entry
        if (*c != '$') return ScriptPiece{std::string(1, static_cast<char>(*c)), brightWhite, false,
                                          exciter::hexField(exciter::morseCode(*c), 2)};
        const auto letter = take();
        if (!letter) return endCutShort();
        const ScriptCommand* command = findCommand(*letter);
        if (!command) continue;   // both characters go, nothing compiled
        // at_ never passes the size, so this subtraction cannot wrap.
        if (script_.size() - at_ < command->argumentLength) return endCutShort();
        // A $, ~ or line end inside the argument is copied like any other character.
        const std::string argument(script_.substr(at_, command->argumentLength));   // as it stands
        at_ += command->argumentLength;
        return ScriptPiece{std::string(command->shown) + argument, command->colour, false,
                           std::string(command->compiled) + argument};
    }
    return std::nullopt;
}

// Moving to the end makes later next() calls return nothing and restLength() return 0, so
// cutShort() is what tells this from a normal end.
std::nullopt_t ScriptCompiler::endCutShort() {
    at_ = script_.size();
    cutShort_ = true;
    return std::nullopt;
}

// The branches must match next() in what they skip and how much they add, or the total would
// differ from the message built. From the start, A$M1~ counts 2 + 2 + 3 = 7.
std::size_t ScriptCompiler::restLength() {
    std::size_t length = 0;
    while (at_ < script_.size()) {
        const auto c = static_cast<unsigned char>(script_[at_++]);
        if (c == '~') {
            length += endMark.size();
        } else if (c >= 32 && c <= 127 && c != '$') {
            length += 2;
        } else if (c == '$') {
            // The partial count goes back with cutShort_ set; compileScript() tests that flag
            // before using the length.
            if (at_ >= script_.size()) return endCutShort(), length;
            const ScriptCommand* command = findCommand(static_cast<unsigned char>(script_[at_++]));
            if (!command) continue;
            if (script_.size() - at_ < command->argumentLength) return endCutShort(), length;
            at_ += command->argumentLength;
            // $K with its four characters adds 2 + 4 = 6.
            length += command->compiled.size() + command->argumentLength;
        }
    }
    return length;
}

}  // namespace valdrim
