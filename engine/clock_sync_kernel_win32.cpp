// SPDX-License-Identifier: GPL-3.0-or-later
// The clock discipline on Windows: the time service (W32Time) asked through
// the service manager whether it runs, and its configured time source read
// from the registry; nothing is changed and no privilege is needed.
#include <windows.h>

#include "engine/clock_sync.h"

namespace pelmar {
namespace {

std::string registryText(const wchar_t* key, const wchar_t* value) {
    wchar_t text[64] = {};
    DWORD bytes = sizeof text - sizeof(wchar_t);
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS) return {};
    std::string out;
    for (const wchar_t* c = text; *c; ++c) out += *c < 0x80 ? static_cast<char>(*c) : '?';   // the types are ASCII words
    return out;
}

}  // namespace

ClockSyncReading KernelClockSync::read() {
    TimeServiceState service;
    if (SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)) {
        if (SC_HANDLE w32time = ::OpenServiceW(manager, L"W32Time", SERVICE_QUERY_STATUS)) {
            SERVICE_STATUS status{};
            service.found = ::QueryServiceStatus(w32time, &status) != 0;
            service.running = service.found && status.dwCurrentState == SERVICE_RUNNING;
            ::CloseServiceHandle(w32time);
        }
        ::CloseServiceHandle(manager);
    }
    service.syncType = registryText(L"SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters", L"Type");
    return timeServiceReading(service);
}

}  // namespace pelmar
