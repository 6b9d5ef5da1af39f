// Appending to the bounded transmission log: the front goes in chunks, so
// the copying it costs is a small constant per character on average.
#include "pelmar/transmission_log.h"

#include <cstring>

#include "pelmar/dialog_view.h"

namespace pelmar {

TransmissionLog::Update TransmissionLog::append(char c) {
    Update update;
    if (!started_) {
        started_ = true;
        update.dropFront = std::strlen(initialLogText);
    }
    text_.push_back(c);
    update.append.assign(1, c);
    if (text_.size() > keptBytes + trimSlack) {
        std::size_t excess = text_.size() - keptBytes;
        text_.erase(0, excess);
        update.dropFront += excess;
    }
    return update;
}

TransmissionLog::Update TransmissionLog::append(std::string_view text) {
    // The box is what it showed before with the drops taken from its front and
    // the text behind; a drop longer than what it showed eats into the text.
    const std::size_t shown = started_ ? text_.size() : std::strlen(initialLogText);
    Update update;
    for (char c : text) update.dropFront += append(c).dropFront;
    update.append.assign(text);
    if (update.dropFront > shown) {
        update.append.erase(0, update.dropFront - shown);
        update.dropFront = shown;
    }
    return update;
}

}  // namespace pelmar
