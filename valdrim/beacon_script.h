// SPDX-License-Identifier: GPL-3.0-or-later
// The beacon script's grammar, pure: bytes in, the pieces of the compiled
// message and of the screen echo out, one script item at a time, and the
// message's length counted to the end without building it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "valdrim/screen/text_screen.h"

namespace valdrim {

// One item of the script as it compiles: text to show (in `colour`, then a
// line end with `endsLine`) and what it appends to the message.
struct ScriptPiece {
    std::string shown;
    int colour = brightWhite;
    bool endsLine = false;
    std::string compiled;
};

class ScriptCompiler {
public:
    // The script ends at a byte 26 or at the end of `script`, which must
    // outlive the compiler.
    explicit ScriptCompiler(std::string_view script);

    // The next item that shows or compiles anything; nothing at the end, or
    // when the end of the script cut a command short (cutShort() then).
    std::optional<ScriptPiece> next();
    // The characters that the rest of the script compiles into, counted
    // without being built; the compiler is at its end afterwards.
    std::size_t restLength();
    bool cutShort() const { return cutShort_; }

private:
    std::optional<unsigned char> take();
    std::nullopt_t endCutShort();

    std::string_view script_;
    std::size_t at_ = 0;
    bool cutShort_ = false;
};

}  // namespace valdrim
