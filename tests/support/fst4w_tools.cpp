// Running fst4sim and jt9 and reading what they print; see fst4w_tools.h.
#include "tests/support/fst4w_tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/support/wspr_tools.h"

namespace testing_support {

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        std::error_code error;
        const auto status = std::filesystem::status(std::filesystem::path(folder) / program, error);
        if (!error && std::filesystem::is_regular_file(status) &&
            (status.permissions() & std::filesystem::perms::others_exec) != std::filesystem::perms::none)
            return true;
    }
    return false;
}

std::optional<Fst4simResult> fst4sim(const std::string& message, int periodSeconds, const std::string& workDir) {
    // message, period, f0, DT, Doppler spread, delay, files, SNR (above 90: none), WSPR hint
    std::optional<std::string> out =
        runProgram({"fst4sim", message, std::to_string(periodSeconds), "1500", "0.0", "0.0", "0.0", "1", "99", "T"},
                   workDir);
    if (!out) return std::nullopt;
    const std::size_t bits = out->find("Message bits:");
    const std::size_t channel = out->find("Channel symbols:");
    if (bits == std::string::npos || channel == std::string::npos || channel < bits) return std::nullopt;
    Fst4simResult result;
    std::istringstream bitText(out->substr(bits + 13, channel - bits - 13));
    std::string first;
    bitText >> first;  // 77 digits: 50 of message, 24 of CRC, 3 unused
    if (first.size() != 77) return std::nullopt;
    result.sourceBits = first.substr(0, 50);
    result.crcBits = first.substr(50, 24);
    std::istringstream rows(out->substr(channel + 16));
    // Ten symbols a row, then the line naming the file written.
    for (std::string row; rows >> row && row.size() == 10 && row.find_first_not_of("0123") == std::string::npos;)
        for (char c : row) result.channelSymbols.push_back(c - '0');
    return result;
}

std::vector<Fst4wDecode> jt9Fst4w(const std::string& wavPath, int periodSeconds, const std::string& workDir) {
    std::vector<Fst4wDecode> decodes;
    std::optional<std::string> out =
        runProgram({"jt9", "-W", "-p", std::to_string(periodSeconds), "-a", workDir, "-t", workDir, wavPath}, workDir);
    if (!out) {
        ADD_FAILURE() << "jt9 did not run on " << wavPath;
        return decodes;
    }
    // "0001  72 -0.0 1500 `  K1ABC FN42 37": time, SNR, DT, frequency, mode mark, message.
    std::istringstream lines(*out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string time, mark;
        Fst4wDecode d;
        if (!(fields >> time >> d.snrDb >> d.dtSeconds >> d.audioHz >> mark) || mark != "`") continue;
        for (std::string word; fields >> word;) d.message += (d.message.empty() ? "" : " ") + word;
        decodes.push_back(d);
    }
    return decodes;
}

}  // namespace testing_support
