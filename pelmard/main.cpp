// pelmard's entry point: the command line checked whole before anything is
// opened, the signals taken before any thread starts, then the daemon.
#include <unistd.h>

#include <cstdlib>

#include "pelmard/daemon.h"
#include "pelmard/event_log.h"
#include "pelmard/event_sources.h"
#include "pelmard/options.h"

int main(int argc, char** argv) {
    const exciter::CommandLine line = exciter::parseCommandLine(pelmard::commandLine, argc, argv);
    if (auto status = exciter::handleCommonOptions(pelmard::commandLine, line)) return *status;
    const pelmard::ParsedOptions parsed = pelmard::readDaemonOptions(line);
    if (!parsed.options) return exciter::usageError(pelmard::commandLine, parsed.error);

    pelmard::SignalChannel signals;
    pelmard::EventLog log(STDERR_FILENO, pelmard::isJournalStream(std::getenv("JOURNAL_STREAM"), STDERR_FILENO));
    pelmard::Daemon daemon(*parsed.options, log, signals);
    return daemon.run();
}
