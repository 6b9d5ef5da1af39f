// SPDX-License-Identifier: GPL-3.0-or-later
// The port list from the registry: a SERIALCOMM map made for the test under
// HKEY_LOCAL_MACHINE (this Wine prefix is the test's own), with a port past
// COM9, one the map names twice over, and values that are no port's name.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "serial/port_list.h"

namespace {

constexpr const wchar_t* testKey = L"SOFTWARE\\dds-lf-exciter-test\\SERIALCOMM";

void setString(HKEY key, const wchar_t* name, const std::wstring& value) {
    ASSERT_EQ(::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

TEST(RegistryPortList, ListsTheSerialcommMapsPortsByNumber) {
    HKEY key;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, testKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    setString(key, L"\\Device\\Serial0", L"COM1");
    setString(key, L"\\Device\\VCP0", L"COM12");
    setString(key, L"\\Device\\ProlificSerial0", L"COM3");
    setString(key, L"\\Device\\Other", L"COM3");
    const DWORD number = 5;
    ASSERT_EQ(::RegSetValueExW(key, L"\\Device\\Odd", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    ::RegCloseKey(key);

    const std::vector<serial::PortEntry> expected{{"1", "COM1"}, {"3", "COM3"}, {"12", "COM12"}};
    EXPECT_EQ(serial::listSerialPorts("SOFTWARE\\dds-lf-exciter-test\\SERIALCOMM"), expected);
    EXPECT_TRUE(serial::listSerialPorts("SOFTWARE\\dds-lf-exciter-test\\absent").empty());
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\dds-lf-exciter-test");
}

}  // namespace
