// SPDX-License-Identifier: GPL-3.0-or-later
// pelmar.exe's entry point: the command line as Windows keeps it (UTF-16)
// taken as UTF-8, and stderr and stdout reaching the console it was started
// from, if any (a GUI program has none of its own); then the checks before
// the window, and the window.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/windows_text.h"
#include "pelmar/pelmar_main.h"
#include "pelmar/win32/pelmar_app.h"

namespace {

bool usable(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

// Attached, the console's Ctrl+C, Ctrl+Break and close reach the program too.
void reachParentConsole() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!usable(STD_OUTPUT_HANDLE)) (void)std::freopen("CONOUT$", "w", stdout);
    if (!usable(STD_ERROR_HANDLE)) (void)std::freopen("CONOUT$", "w", stderr);
}

}  // namespace

int main() {
    reachParentConsole();
    int count = 0;
    wchar_t** wideArgs = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(exciter::utf8(wideArgs[i]));
    LocalFree(wideArgs);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return pelmar::pelmarMain(static_cast<int>(args.size()), argv.data(), pelmar::win32::runPelmar);
}
