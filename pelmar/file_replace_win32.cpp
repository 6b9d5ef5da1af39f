// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file on Windows: the new contents go to a temporary file in
// the same folder, flushed, then ReplaceFileW puts it in the old one's place
// (keeping its attributes and security), the old file kept under a backup name
// until that has worked. A fault at any step leaves the old file whole.
#include <windows.h>

#include <algorithm>
#include <string>

#include "pelmar/file_replace.h"

namespace pelmar {
namespace {

namespace fs = std::filesystem;

std::string systemText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (length > 0) {
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        out.resize(static_cast<std::size_t>(n));
        ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    }
    if (text) ::LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) out.pop_back();
    return out.empty() ? "error " + std::to_string(code) : out;
}

std::string failed(const std::string& what, DWORD code) { return what + ": " + systemText(code); }

// A new file beside the target that no one else may open while it is written.
HANDLE createTemporary(const fs::path& folder, const fs::path& target, fs::path& temp) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temp = folder / (L"." + target.filename().wstring() + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                         std::to_wstring(attempt) + L".tmp");
        HANDLE file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

bool writeAll(HANDLE file, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

}  // namespace

bool replaceFileContents(const fs::path& target, const std::string& bytes, std::string& error) {
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) {
        error = target.filename().string() + " is read-only";
        return false;
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    fs::path temp;
    HANDLE file = createTemporary(folder, target, temp);
    if (file == INVALID_HANDLE_VALUE) {
        error = failed("cannot create a file in " + folder.string(), ::GetLastError());
        return false;
    }
    bool ok = writeAll(file, bytes) && ::FlushFileBuffers(file);
    DWORD code = ok ? 0 : ::GetLastError();
    if (!::CloseHandle(file) && ok) ok = false, code = ::GetLastError();
    if (!ok) {
        error = failed("cannot write " + temp.string(), code);
        ::DeleteFileW(temp.c_str());
        return false;
    }
    if (!exists) {
        // No replacing here: a file made meanwhile by someone else is not overwritten.
        if (::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
        error = failed("cannot create " + target.string(), ::GetLastError());
        ::DeleteFileW(temp.c_str());
        return false;
    }
    // With a backup name, every failure of ReplaceFileW leaves the old file
    // under its own name or the backup's; never gone.
    const fs::path backup = fs::path(temp).replace_extension(L".old");
    if (::ReplaceFileW(target.c_str(), temp.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        ::DeleteFileW(backup.c_str());
        // Windows' ReplaceFileW keeps the old attributes (hidden, archive...); Wine's does not.
        ::SetFileAttributesW(target.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_TEMPORARY});
        return true;
    }
    code = ::GetLastError();
    // The old file moved to the backup name and the new one could not take
    // its place: the old one goes back.
    if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) ::MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    error = failed("cannot replace " + target.string(), code);
    ::DeleteFileW(temp.c_str());
    return false;
}

}  // namespace pelmar
