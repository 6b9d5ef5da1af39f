// SPDX-License-Identifier: GPL-3.0-or-later
// The station folder's rule and the wording of a setup file that cannot be read.
#include "common/station_folder.h"

#include "common/message_text.h"
#include "common/setup_file.h"

namespace exciter {

std::string stationFolderFor(const StationFacts& facts) {
    if (facts.directoryGiven || facts.workingFolderHasSetup) return "";
    if (!facts.xdgConfigHome.empty() && facts.xdgConfigHome.front() == '/')
        return facts.xdgConfigHome + "/" + stationFolderName;
    if (!facts.home.empty()) return facts.home + "/.config/" + stationFolderName;
    return "";
}

std::string setupFileProblem(const std::string& folder, const std::string& error, const std::string& detail) {
    std::string text = std::string(setupFileName) + " in " + (folder.empty() ? "the working folder" : folder) + ": " + error;
    if (!detail.empty()) text += " (" + detail + ")";
    return escapedForMessage(text);
}

}  // namespace exciter
