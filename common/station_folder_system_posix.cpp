// SPDX-License-Identifier: GPL-3.0-or-later
// The station folder on a POSIX system: the facts of its rule from the
// environment and the working folder, the folder made with the example setup
// file copied in, the change into it; and the data folders beside the program
// and under the prefix it was built for (EXCITER_DATA_DIR, from CMake).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/message_text.h"
#include "common/setup_file.h"
#include "common/station_folder.h"

#ifndef EXCITER_DATA_DIR
#error "EXCITER_DATA_DIR must be the installed data folder"
#endif

namespace exciter {
namespace {

namespace fs = std::filesystem;

std::string variable(const char* name) {
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    // Unset and empty both become "", so stationFolderFor treats them alike.
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string workingFolder() {
    // The error_code form keeps a working folder that has been deleted from throwing; the caller
    // gets "" instead, which StationFolder::folder defines as unknown.
    std::error_code error;
    const fs::path here = fs::current_path(error);
    return error ? "" : here.string();
}

std::string shown(const std::string& path) { return escapedForMessage(path); }

// Makes `folder` and its missing parents, private to the user as XDG asks.
std::string makeFolder(const std::string& folder) {
    std::error_code error;
    const fs::path path(folder);
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);
    // The last folder is made by mkdir itself so that it has mode 0700 from the start. EEXIST
    // passes, so a second program making the folder at the same moment causes no failure here.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
    if (error && !fs::is_directory(path)) return error.message();
    return "";
}

}  // namespace

std::vector<std::string> dataFolders() {
    std::vector<std::string> folders;
    std::error_code error;
    // /proc/self/exe is Linux's link to the running program. A program at /opt/st/bin/prog gives
    // /opt/st/share/dds-lf-exciter; where the link cannot be read, only the built-in folder is
    // searched.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error && self.has_parent_path())
        folders.push_back((self.parent_path().parent_path() / "share" / stationFolderName).lexically_normal().string());
    const std::string installed = EXCITER_DATA_DIR;
    // In a normal install both routes lead to the same folder, which would otherwise be searched,
    // and named in messages, twice.
    if (folders.empty() || folders.front() != installed) folders.push_back(installed);
    return folders;
}

std::string findDataFile(const std::string& name) {
    for (const std::string& folder : dataFolders()) {
        const fs::path path = fs::path(folder) / name;
        std::error_code error;
        if (fs::is_regular_file(path, error)) return path.string();
    }
    return "";
}

StationFolder enterStationFolder(bool directoryGiven) {
    struct stat info {};
    StationFacts facts;
    facts.directoryGiven = directoryGiven;
    // lstat does not follow links, so even a dangling link named JUV.SET counts as a setup and
    // keeps the program in the working folder.
    facts.workingFolderHasSetup = ::lstat(setupFileName, &info) == 0;
    facts.xdgConfigHome = variable("XDG_CONFIG_HOME");
    facts.home = variable("HOME");
    StationFolder result;
    const std::string folder = stationFolderFor(facts);
    // No change of folder happens on this path. An explanation is added just when the rule found
    // no candidate, not when -C or an existing JUV.SET decided the matter.
    if (folder.empty()) {
        result.folder = workingFolder();
        if (!facts.directoryGiven && !facts.workingFolderHasSetup)
            result.whyNotThere = "and no station folder: neither XDG_CONFIG_HOME nor HOME is set";
        return result;
    }
    std::error_code error;
    // The example is copied only when the folder is first made: an operator who later deletes
    // JUV.SET from an existing station folder does not get it back.
    if (!fs::is_directory(folder, error)) {
        if (const std::string why = makeFolder(folder); !why.empty()) {
            result.folder = workingFolder();
            result.whyNotThere = "and the station folder " + shown(folder) + " cannot be made: " + why;
            return result;
        }
        const std::string example = findDataFile(setupFileName);
        const fs::path target = fs::path(folder) / setupFileName;
        if (example.empty()) {
            std::string searched;
            for (const std::string& f : dataFolders()) searched += (searched.empty() ? "" : ", ") + shown(f);
            result.notes.push_back("made the station folder " + shown(folder) + ", but the example " + setupFileName +
                                   " is in none of " + searched);
        } else if (!fs::copy_file(example, target, error)) {
            result.notes.push_back("made the station folder " + shown(folder) + ", but the example " + setupFileName +
                                   " cannot be copied there: " + error.message());
        } else {
            // The copy can carry over the mode of a read-only installed file. This replaces it
            // with 0600, so the operator can edit the file; a failure here is not reported.
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, error);
            result.notes.push_back("made the station folder " + shown(folder) + " with the example " + setupFileName +
                                   ": put your exciter's serial port in its first line");
        }
    }
    // The change holds for the whole process, so the bare name JUV.SET, the default path of the
    // setup readers, resolves in the station folder from here on.
    if (::chdir(folder.c_str()) != 0) {
        result.folder = workingFolder();
        result.whyNotThere = "and the station folder " + shown(folder) + " cannot be entered: " + std::strerror(errno);
        return result;
    }
    result.folder = folder;
    return result;
}

}  // namespace exciter
