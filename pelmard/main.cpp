// SPDX-License-Identifier: GPL-3.0-or-later
// pelmard's entry point: the command line checked whole before anything is
// opened, the signals taken before any thread starts, then the daemon.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/setup_file.h"
#include "common/station_folder.h"
#include "pelmard/daemon.h"
#include "pelmard/event_log.h"
#include "pelmard/event_sources.h"
#include "pelmard/options.h"
#include "pelmard/schedule_setup.h"

namespace {

// `--plan` may stand alone (24 hours) or take the hours as the next word:
// any word that is not an option, so "1.5" or "0" is refused as hours.
std::vector<std::string> withPlanHours(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] != "--plan") continue;
        const auto option = [](const std::string& word) {
            return word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9');
        };
        const bool hours = i + 1 < args.size() && !option(args[i + 1]);
        args[i] = "--plan=" + (hours ? args[i + 1] : std::string("24"));
        if (hours) args.erase(args.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args = withPlanHours(argc, argv);
    std::vector<char*> argp;
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    const exciter::CommandLine line =
        exciter::parseCommandLine(pelmard::commandLine, static_cast<int>(args.size()), argp.data());
    if (auto status = exciter::handleCommonOptions(pelmard::commandLine, line)) return *status;
    const pelmard::ParsedOptions parsed = pelmard::readDaemonOptions(line);
    if (!parsed.options) return exciter::usageError(pelmard::commandLine, parsed.error);

    // The station folder as every program finds it: -C, else a working
    // folder with a JUV.SET, else the user's, made with the example.
    const exciter::StationFolder station = exciter::enterStationFolder(!line.directories.empty());
    if (parsed.options->planHours) {  // the port stays closed
        for (const std::string& note : station.notes) std::fprintf(stderr, "pelmard: %s\n", note.c_str());
        return pelmard::printPlan(*parsed.options->planHours);
    }

    pelmard::SignalChannel signals;
    pelmard::EventLog log(STDERR_FILENO, pelmard::isJournalStream(std::getenv("JOURNAL_STREAM"), STDERR_FILENO));
    for (const std::string& note : station.notes) log.write(pelmard::Level::notice, note);
    if (!station.whyNotThere.empty())
        log.write(pelmard::Level::warning, std::string("no ") + exciter::setupFileName + " here, " + station.whyNotThere);
    pelmard::Daemon daemon(*parsed.options, log, signals);
    return daemon.run();
}
