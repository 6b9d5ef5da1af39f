// SPDX-License-Identifier: GPL-3.0-or-later
// A locale whose decimal separator is a comma, for the tests of number
// reading: one the machine has, or else de_DE.UTF-8 made once per test
// program with localedef into a folder of its own that LOCPATH then names.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

struct CommaLocale {
    std::string name;     // for LC_ALL
    std::string locPath;  // the folder for LOCPATH; empty for a locale the machine has
    // Assignments for a shell command line that runs a program under it.
    std::string environment() const {
        return (locPath.empty() ? std::string() : "LOCPATH='" + locPath + "' ") + "LC_ALL=" + name;
    }
};

namespace detail {

// Sets LOCPATH while it lives, and puts back what was there.
class LocPathFor {
public:
    explicit LocPathFor(const std::string& path) {
        if (const char* old = std::getenv("LOCPATH")) old_ = old;
        if (!path.empty()) ::setenv("LOCPATH", path.c_str(), 1);
    }
    ~LocPathFor() {
        if (old_) ::setenv("LOCPATH", old_->c_str(), 1);
        else ::unsetenv("LOCPATH");
    }

private:
    std::optional<std::string> old_;
};

// Tried with setlocale, not newlocale: glibc's newlocale keeps what it
// made of LOCPATH for good, which the leak checker of the ASan run reports.
inline bool decimalComma(const std::string& name, const std::string& locPath) {
    const LocPathFor path(locPath);
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = before ? before : "C";
    if (!std::setlocale(LC_NUMERIC, name.c_str())) return false;
    const bool comma = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
    std::setlocale(LC_NUMERIC, saved.c_str());
    return comma;
}

struct MadeFolder {
    std::filesystem::path path;
    ~MadeFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace detail

// Nothing, with the reason in `why`, when the machine has none and none can be made.
inline std::optional<CommaLocale> commaLocale(std::string& why) {
    static std::string reason;
    static const std::optional<CommaLocale> found = []() -> std::optional<CommaLocale> {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "it_IT.UTF-8"})
            if (detail::decimalComma(name, "")) return CommaLocale{name, ""};
        static detail::MadeFolder made;
        made.path = ::testing::TempDir() + "comma-locale-" + std::to_string(::getpid());
        std::error_code error;
        std::filesystem::create_directories(made.path, error);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (made.path / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(command.c_str());   // warnings give 1 too
        if (detail::decimalComma("de_DE.UTF-8", made.path.string()))
            return CommaLocale{"de_DE.UTF-8", made.path.string()};
        reason = "no decimal-comma locale is installed, and localedef could not make de_DE.UTF-8 "
                 "(it needs the package locales)";
        return std::nullopt;
    }();
    why = reason;
    return found;
}

// The whole locale of this process set to it while the guard lives, as a
// program calling setlocale(LC_ALL, "") under it would have it; "C" after.
class WholeLocale {
public:
    explicit WholeLocale(const CommaLocale& locale) {
        const detail::LocPathFor path(locale.locPath);
        set_ = std::setlocale(LC_ALL, locale.name.c_str()) != nullptr;
    }
    ~WholeLocale() { std::setlocale(LC_ALL, "C"); }
    WholeLocale(const WholeLocale&) = delete;
    WholeLocale& operator=(const WholeLocale&) = delete;
    bool set() const { return set_; }

private:
    bool set_ = false;
};

}  // namespace testing_support
