// SPDX-License-Identifier: GPL-3.0-or-later
// pelmard's entry point: the command line checked whole before anything is
// opened, the signals taken before any thread starts, then the daemon.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pelmard/daemon.h"
#include "pelmard/event_log.h"
#include "pelmard/event_sources.h"
#include "pelmard/options.h"
#include "pelmard/schedule_setup.h"

namespace {

// `--plan` may stand alone (24 hours) or take the hours as the next word.
std::vector<std::string> withPlanHours(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] != "--plan") continue;
        const bool hours = i + 1 < args.size() && !args[i + 1].empty() &&
                           args[i + 1].find_first_not_of("0123456789") == std::string::npos;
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

    if (parsed.options->planHours) return pelmard::printPlan(*parsed.options->planHours);  // the port stays closed

    pelmard::SignalChannel signals;
    pelmard::EventLog log(STDERR_FILENO, pelmard::isJournalStream(std::getenv("JOURNAL_STREAM"), STDERR_FILENO));
    pelmard::Daemon daemon(*parsed.options, log, signals);
    return daemon.run();
}
