// SPDX-License-Identifier: GPL-3.0-or-later
// The fuzz entry points' one assertion: a broken property aborts, which
// libFuzzer keeps as a crash and the corpus replay reports as a failure.
#pragma once

#include <cstdlib>

namespace fuzz {

inline void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace fuzz
