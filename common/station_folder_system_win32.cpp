// SPDX-License-Identifier: GPL-3.0-or-later
// The station folder on Windows: %APPDATA%\dds-lf-exciter, made on its first
// use with the example setup file copied in, and the change into it. The data
// folders: "example" in the program's own folder, where the zip and the
// installer put it (not beside the program, whose folder would then count as
// a working folder with a JUV.SET), and share\dds-lf-exciter beside its bin
// folder (the build tree). Paths are UTF-8 inside and UTF-16 at the API.
#include <windows.h>

#include <string>

#include "common/message_text.h"
#include "common/setup_file.h"
#include "common/station_folder.h"
#include "common/windows_text.h"

namespace exciter {
namespace {

std::string variable(const wchar_t* name) {
    wchar_t value[32768];
    const DWORD n = ::GetEnvironmentVariableW(name, value, 32768);
    return n > 0 && n < 32768 ? utf8(std::wstring(value, n)) : "";
}

std::string workingFolder() {
    wchar_t here[32768];
    const DWORD n = ::GetCurrentDirectoryW(32768, here);
    return n > 0 && n < 32768 ? utf8(std::wstring(here, n)) : "";
}

bool exists(const std::string& path) { return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool isFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool isFile(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// A path as messages show it: control characters escaped, but the folders'
// backslashes as Windows writes them, not doubled (a Windows path holds no
// control character that an escape could be taken for).
std::string shown(const std::string& path) {
    std::string text = escapedForMessage(path);
    for (std::size_t at = text.find("\\\\"); at != std::string::npos; at = text.find("\\\\", at + 1)) text.erase(at, 1);
    return text;
}

}  // namespace

std::vector<std::string> dataFolders() {
    std::vector<std::string> folders;
    wchar_t self[32768];
    const DWORD n = ::GetModuleFileNameW(nullptr, self, 32768);
    if (n > 0 && n < 32768) {
        const std::string program = parentOf(utf8(std::wstring(self, n)));
        folders.push_back(program + "\\example");
        const std::string above = parentOf(program);
        if (!above.empty()) folders.push_back(above + "\\share\\" + stationFolderName);
    }
    return folders;
}

std::string findDataFile(const std::string& name) {
    for (const std::string& folder : dataFolders())
        if (const std::string path = folder + "\\" + name; isFile(path)) return path;
    return "";
}

StationFolder enterStationFolder(bool directoryGiven) {
    StationFolder result;
    const bool workingFolderHasSetup = exists(setupFileName);
    const std::string appData = variable(L"APPDATA");
    if (directoryGiven || workingFolderHasSetup || appData.empty()) {
        result.folder = workingFolder();
        if (!directoryGiven && !workingFolderHasSetup)
            result.whyNotThere = "and no station folder: APPDATA is not set";
        return result;
    }
    const std::string folder = appData + "\\" + stationFolderName;
    if (!isFolder(folder)) {
        if (!::CreateDirectoryW(wide(folder).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            const DWORD error = ::GetLastError();
            result.folder = workingFolder();
            result.whyNotThere = "and the station folder " + shown(folder) + " cannot be made: " + systemError(error);
            return result;
        }
        const std::string example = findDataFile(setupFileName);
        const std::string target = folder + "\\" + setupFileName;
        if (example.empty()) {
            std::string searched;
            for (const std::string& f : dataFolders()) searched += (searched.empty() ? "" : ", ") + shown(f);
            result.notes.push_back("made the station folder " + shown(folder) + ", but the example " + setupFileName +
                                   " is in none of " + searched);
        } else if (!::CopyFileW(wide(example).c_str(), wide(target).c_str(), TRUE)) {
            result.notes.push_back("made the station folder " + shown(folder) + ", but the example " + setupFileName +
                                   " cannot be copied there: " + systemError(::GetLastError()));
        } else {
            // A copy of an installed file may come read-only: the operator edits this one.
            ::SetFileAttributesW(wide(target).c_str(), FILE_ATTRIBUTE_NORMAL);
            result.notes.push_back("made the station folder " + shown(folder) + " with the example " + setupFileName +
                                   ": put your exciter's COM port number in its first line");
        }
    }
    if (!::SetCurrentDirectoryW(wide(folder).c_str())) {
        const DWORD error = ::GetLastError();
        result.folder = workingFolder();
        result.whyNotThere = "and the station folder " + shown(folder) + " cannot be entered: " + systemError(error);
        return result;
    }
    result.folder = folder;
    return result;
}

}  // namespace exciter
