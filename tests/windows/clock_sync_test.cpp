// SPDX-License-Identifier: GPL-3.0-or-later
// The clock check on Windows, against the service manager and registry of
// this test's own Wine prefix: no time service at all, then a W32Time that is
// installed but stopped, each warned about as on Linux.
#include <gtest/gtest.h>
#include <windows.h>

#include "engine/clock_sync.h"

namespace pelmar {
namespace {

TEST(WindowsClockSync, WarnsWhenNoRunningTimeServiceKeepsTheClock) {
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_TRUE(manager);
    if (SC_HANDLE existing = ::OpenServiceW(manager, L"W32Time", SERVICE_QUERY_STATUS)) {
        ::CloseServiceHandle(existing);
        ::CloseServiceHandle(manager);
        GTEST_SKIP() << "this Wine has a time service of its own";
    }
    EXPECT_EQ(clockWarning(KernelClockSync().read()), "Clock state unknown");

    SC_HANDLE service = ::CreateServiceW(manager, L"W32Time", L"Windows Time", SERVICE_ALL_ACCESS, SERVICE_WIN32_SHARE_PROCESS,
                                         SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, L"C:\\windows\\system32\\svchost.exe",
                                         nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(service) << ::GetLastError();
    HKEY parameters;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters", 0, nullptr, 0,
                                KEY_SET_VALUE, nullptr, &parameters, nullptr),
              ERROR_SUCCESS);
    const wchar_t type[] = L"NTP";
    ::RegSetValueExW(parameters, L"Type", 0, REG_SZ, reinterpret_cast<const BYTE*>(type), sizeof type);
    ::RegCloseKey(parameters);
    const ClockSyncReading stopped = KernelClockSync().read();
    EXPECT_TRUE(stopped.known);
    EXPECT_EQ(clockWarning(stopped), "Clock not synchronised");
    ::DeleteService(service);
    ::CloseServiceHandle(service);
    ::CloseServiceHandle(manager);
}

}  // namespace
}  // namespace pelmar
