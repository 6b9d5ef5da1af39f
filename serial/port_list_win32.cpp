// SPDX-License-Identifier: GPL-3.0-or-later
// The ports on Windows: the registry's SERIALCOMM map, one value a port,
// named for the driver's device and holding the port's name ("COM3").
#include <windows.h>

#include <string>

#include "serial/port_list.h"

namespace serial {
namespace {

std::wstring widened(const std::string& text) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string narrowed(const std::wstring& text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

std::vector<PortEntry> listSerialPorts(const std::string& source) {
    const std::wstring keyName = source.empty() ? std::wstring(L"HARDWARE\\DEVICEMAP\\SERIALCOMM") : widened(source);
    HKEY key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256];
        DWORD nameLength = 256;
        wchar_t data[256] = {};
        DWORD type = 0, dataBytes = sizeof data - sizeof(wchar_t);   // room for a terminator the data may lack
        const LONG status = ::RegEnumValueW(key, index, valueName, &nameLength, nullptr, &type,
                                            reinterpret_cast<BYTE*>(data), &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS || type != REG_SZ) continue;   // too long, or not a name: not a port
        names.push_back(narrowed(std::wstring(data, wcsnlen(data, dataBytes / sizeof(wchar_t)))));
    }
    ::RegCloseKey(key);
    return portEntries(names);
}

}  // namespace serial
