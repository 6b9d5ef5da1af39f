// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a regular file on Windows: the name's attributes first, so a
// folder or a device (COM1, NUL, a pipe) is never opened; then a shared read
// handle whose type is checked before a byte is read from it.
#include <windows.h>

#include <algorithm>
#include <string>

#include "common/regular_file.h"
#include "common/windows_text.h"

namespace exciter {
namespace {

LoadedFile refused(FileRead state, std::string detail) { return {state, std::nullopt, std::move(detail)}; }

constexpr DWORD blockBytes = 65536;

}  // namespace

LoadedFile loadRegularFile(const std::string& path, std::size_t maxBytes, const std::function<void()>& betweenBlocks) {
    const std::wstring name = wide(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return refused(FileRead::notRegular, "a directory, not a regular file");
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return refused(FileRead::missing, "No such file or directory");
        return refused(FileRead::failed, systemError(error));
    }
    struct Closer {
        HANDLE handle;
        ~Closer() { ::CloseHandle(handle); }
    } closer{file};
    // A device or a pipe under a file's name: its read could wait for ever.
    const DWORD type = ::GetFileType(file);
    if (type == FILE_TYPE_PIPE) return refused(FileRead::notRegular, "a FIFO, not a regular file");
    if (type != FILE_TYPE_DISK) return refused(FileRead::notRegular, "a device, not a regular file");
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) return refused(FileRead::failed, systemError(::GetLastError()));
    const std::string larger = "larger than " + sizeText(maxBytes);
    if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) return refused(FileRead::tooLarge, larger);
    std::string bytes;
    for (;;) {
        const std::size_t at = bytes.size();
        bytes.resize(std::min<std::size_t>(at + blockBytes, maxBytes + 1));
        DWORD n = 0;
        const BOOL ok = ::ReadFile(file, bytes.data() + at, static_cast<DWORD>(bytes.size() - at), &n, nullptr);
        const DWORD error = ok ? 0 : ::GetLastError();
        bytes.resize(at + n);
        if (!ok) return refused(FileRead::failed, systemError(error));
        if (bytes.size() > maxBytes) return refused(FileRead::tooLarge, larger);
        if (n == 0) break;
        if (betweenBlocks) betweenBlocks();
    }
    return {FileRead::loaded, std::move(bytes), {}};
}

}  // namespace exciter
