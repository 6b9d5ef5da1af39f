// SPDX-License-Identifier: GPL-3.0-or-later
// Text at the Windows API: UTF-8 inside, UTF-16 at the calls, and the
// system's words for an error code. For the *_win32.cpp files alone.
#pragma once

#include <cstdint>
#include <string>

namespace exciter {

std::wstring wide(const std::string& text);
std::string utf8(const std::wstring& text);
std::string systemError(std::uint32_t code);  // one line, without the closing full stop

}  // namespace exciter
