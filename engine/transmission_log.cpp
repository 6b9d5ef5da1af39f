// SPDX-License-Identifier: GPL-3.0-or-later
// Appending to the bounded transmission log: the front goes in chunks, cut
// where a character begins, so the copying it costs is a small constant per
// character on average.
#include "engine/transmission_log.h"

#include <cstring>

#include "engine/dialog_view.h"

namespace pelmar {
namespace {

bool continuation(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (char b : text) count += continuation(b) ? 0 : 1;
    return count;
}

}  // namespace

TransmissionLog::Update TransmissionLog::append(char c) { return append(std::string_view(&c, 1)); }

TransmissionLog::Update TransmissionLog::append(std::string_view text) {
    // The box is what it showed before with the drops taken from its front and
    // the text behind; a drop longer than what it showed eats into the text.
    const std::size_t shown = started_ ? characters_ : std::strlen(initialLogText);
    Update update;
    if (!started_) {
        started_ = true;
        update.dropFront = shown;
    }
    text_ += text;
    characters_ += characters(text);
    if (text_.size() > keptBytes + trimSlack) {
        std::size_t cut = text_.size() - keptBytes;
        while (cut < text_.size() && continuation(text_[cut])) ++cut;
        const std::size_t dropped = characters(std::string_view(text_).substr(0, cut));
        text_.erase(0, cut);
        characters_ -= dropped;
        update.dropFront += dropped;
    }
    update.append.assign(text);
    if (update.dropFront > shown) {
        std::size_t excess = update.dropFront - shown;
        std::size_t bytes = 0;
        while (bytes < update.append.size() && (excess > 0 || continuation(update.append[bytes]))) {
            if (!continuation(update.append[bytes])) --excess;
            ++bytes;
        }
        update.append.erase(0, bytes);
        update.dropFront = shown;
    }
    return update;
}

}  // namespace pelmar
