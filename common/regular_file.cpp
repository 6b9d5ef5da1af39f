// SPDX-License-Identifier: GPL-3.0-or-later
// The wording of a file that was not read; see regular_file.h.
#include "common/regular_file.h"

namespace exciter {

std::string reasonPhrase(const LoadedFile& file) {
    switch (file.state) {
        case FileRead::loaded: return "";
        case FileRead::missing: return "is not there";
        case FileRead::notRegular:
        case FileRead::tooLarge: return "is " + file.detail;
        case FileRead::failed: return "cannot be read: " + file.detail;
    }
    return "";
}

}  // namespace exciter
