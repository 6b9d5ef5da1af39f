// SPDX-License-Identifier: GPL-3.0-or-later
// The text window's words.
#include "pelmar/text_window_texts.h"

namespace pelmar {

// Builds the window's wording from a TextFile's state and the mode, without touching the file or a
// window. The mode is settled first, since it decides the title's suffix and, for a loaded or
// missing file, which status sentence is chosen. A missing file keeps the mode asked for, so it
// can be edited into being.
TextWindowMode shownMode(const TextFile& file, TextWindowMode asked) {
    const bool whole = file.state != TextFile::State::unreadable && file.state != TextFile::State::readOnly;
    return whole ? asked : TextWindowMode::view;
}

std::string textWindowTitle(const std::string& name, bool modified, TextWindowMode mode) {
    return (modified ? "*" : "") + name + (mode == TextWindowMode::view ? " (read only)" : "") + " - Pelmar";
}

namespace {

// Only the loaded and missing states depend on `edit`; the other two put file.error into the
// sentence, so it should read as a clause without a full stop.
std::string fileStatus(const TextFile& file, bool edit, const std::string& path, const std::string& name,
                       const std::string& folder) {
    switch (file.state) {
        case TextFile::State::loaded: return edit ? "Ctrl+S saves, Ctrl+W closes." : path;
        case TextFile::State::missing:
            return edit ? name + " is not in " + folder + " yet: Save creates it." : name + " was not found in " + folder + ".";
        case TextFile::State::unreadable: return name + " could not be read: " + file.error + ".";
        case TextFile::State::readOnly: return name + " is shown read-only: " + file.error + ".";
    }
    // Reached only by a value outside the enumerators; the switch returns for each of them.
    return {};
}

}  // namespace

std::string textWindowStatus(const TextFile& file, TextWindowMode mode, const std::string& path,
                             const std::string& name, const std::string& folder,
                             const std::vector<serial::PortEntry>& ports) {
    return fileStatus(file, mode == TextWindowMode::edit, path, name, folder) + "   " + serialPortsText(ports);
}

std::string serialPortsText(const std::vector<serial::PortEntry>& ports) {
    if (ports.empty()) return "No serial port found here.";
    std::string text = "Serial ports here: ";
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const serial::PortEntry& p = ports[i];
        // A port with field "1" reads "1 = /dev/ttyS0"; the comma goes before each port but the
        // first.
        text += (i ? ", " : "") + (p.field == p.device ? p.device : p.field + " = " + p.device);
    }
    return text + ".";
}

// Describes the loss that savesWhole tests for and utf8ToLatin1 causes.
std::string narrowingQuestion(const std::string& name) {
    return name + " is kept in Latin-1, the text Pelmar reads it in:\n"
                  "the characters it now holds beyond Latin-1 would be saved as \"?\".";
}

std::string keepChangesQuestion(const std::string& name) { return "Save the changes to " + name + "?"; }

// `error` goes on a line of its own and unchanged, so it needs its own punctuation.
std::string notSavedText(const std::string& name, const std::string& error) {
    return name + " was not saved:\n" + error;
}

}  // namespace pelmar
