// SPDX-License-Identifier: GPL-3.0-or-later
// Escaping and cutting of quoted setup-file text; see message_text.h.
#include "common/message_text.h"

namespace exciter {

std::string escapedForMessage(std::string_view text, std::size_t limit) {
    static constexpr char hex[] = "0123456789ABCDEF";
    static constexpr std::string_view cutMark = "...";
    const std::size_t keep = limit > cutMark.size() ? limit - cutMark.size() : 0;
    std::string shown;
    std::size_t cutAt = 0;  // the longest whole prefix that leaves room for the mark
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') shown += "\\\\";
        else if (byte >= 0x20 && byte < 0x7F) shown += c;
        else shown += {'\\', 'x', hex[byte >> 4], hex[byte & 0xF]};
        if (shown.size() <= keep) cutAt = shown.size();
        if (shown.size() > limit) {
            shown.resize(cutAt);
            return shown += cutMark.substr(0, limit - cutAt);
        }
    }
    return shown;
}

}  // namespace exciter
