// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh folder for one test under the test temp directory: removed when it
// goes out of scope, kept (and named on stderr) when the test failed, so what
// the programs left there can be looked at.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace testing_support {

class ScratchDir {
public:
    explicit ScratchDir(const std::string& name) {
        std::string pattern = ::testing::TempDir() + name + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot create " << pattern;
            return;
        }
        path_ = pattern;
    }
    ~ScratchDir() {
        if (path_.empty()) return;
        if (!::testing::Test::HasFailure()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        } else {
            std::fprintf(stderr, "kept %s\n", path_.c_str());
        }
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Empty when the folder could not be made (the test has failed then).
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace testing_support
