// SPDX-License-Identifier: GPL-3.0-or-later
// The documents' shell examples run as a reader runs them: every line of a
// ```sh block in README.md and docs/*.md and of a manual page's EXAMPLES is
// typed into a terminal (tests/packaging/doc_session.h) whose serial port is
// a virtual exciter, and its effect checked: the program came up, keyed,
// answered, ended with status 0 when told to. A line that cannot run here is
// in notRun below with the reason, and what can be checked of it is.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/packaging/doc_examples.h"
#include "tests/packaging/doc_not_run.h"
#include "tests/packaging/doc_session.h"
#include "tests/packaging/shell.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tools.h"

namespace {

namespace fs = std::filesystem;
using namespace packaging_testing;

const fs::path source = EXCITER_SOURCE_DIR;

// --- The blocks ----------------------------------------------------------

std::vector<DocBlock> shellBlocks(bool manPages) {
    std::vector<DocBlock> blocks;
    if (manPages) {
        for (const auto& entry : fs::directory_iterator(source / "docs/man"))
            for (DocBlock& b : manExamples(entry.path(), "docs/man/" + entry.path().filename().string())) blocks.push_back(b);
    } else {
        for (const fs::path& document : markdownDocuments(source))
            for (DocBlock& b : fencedBlocks(document, fs::relative(document, source).string()))
                if (b.language == "sh" || b.language == "console" || b.language == "bash" || b.language == "shell") blocks.push_back(b);
    }
    std::sort(blocks.begin(), blocks.end(), [](const DocBlock& a, const DocBlock& b) { return a.where() < b.where(); });
    return blocks;
}

// What a reader's station answers the clients' lines with.
struct Answer {
    std::regex command;
    std::regex shows;
};
const std::vector<Answer>& answers() {
    static const std::vector<Answer> list = {
        {std::regex(R"(pelmarctl F \d+$)"), std::regex(R"(\nRPRT 0\n)")},
        {std::regex(R"(pelmarctl f$)"), std::regex(R"(\n\d+\.\d\d\n)")},
        {std::regex(R"(get_beacon'?$)"), std::regex(R"(\nStatus: [A-Z]+)")},
        {std::regex(R"(set_preset'? \d+$)"), std::regex(R"(\nRPRT 0\n)")},
        {std::regex(R"(pelmarctl b .+)"), std::regex(R"(\nRPRT 0\n)")},
    };
    return list;
}

const std::regex carrierOn(R"(\n[0-9.]+ TA?[0-9A-Fa-f]* carrier on)");
const std::regex simEnded(R"(\n[0-9.]+ end )");

// One block in one terminal, its lines typed in turn.
class BlockRun {
public:
    BlockRun(const DocBlock& block, const fs::path& folder, const std::string& display)
        : block_(block), folder_(folder), home_(folder / "home"), tmp_(folder / "tmp"), work_(folder / "work") {
        fs::create_directories(home_);
        fs::create_directories(tmp_);
        fs::create_directories(work_ / "build");
        // The documents' build/bin/ is the build's programs folder.
        fs::create_directory_symlink(fs::path(EXCITER_BINARY_DIR) / "bin", work_ / "build/bin");
        writeStandIns();
        pane_ = std::make_unique<ReaderPane>(folder, (folder / "stand-ins").string() + ":" + EXCITER_BINARY_DIR + "/bin", display);
    }

    bool started() const { return pane_->started(); }

    // A station in ~/lf for the lines that name one: a virtual exciter and,
    // for a block of client lines alone, pelmard with both faces.
    void prelude(bool station, bool daemon) {
        if (!station && !daemon) return;
        fs::create_directories(home_ / "lf");
        typeHidden("exciter-sim --out ~/lf --setup-file ~/lf/JUV.SET >~/lf-sim.out 2>&1 & echo $! >>~/.prelude-pids; disown");
        ASSERT_TRUE(waitUntil([&] { return readFile(home_ / "lf-sim.out").find("/dev/pts/") != std::string::npos; })) << screen();
        stationLog_ = home_ / "lf/exciter-sim.log";
        if (!daemon) return;
        typeHidden("pelmard -C ~/lf --cwdaemon 6789 >~/pelmard.log 2>&1 & echo $! >>~/.prelude-pids; disown");
        ASSERT_TRUE(waitUntil([&] { return readFile(home_ / "pelmard.log").find("cwdaemon: listening") != std::string::npos; }))
            << readFile(home_ / "pelmard.log");
    }

    void line(const std::string& documented) {
        const std::string command = withoutComment(documented);
        if (command.empty()) return;
        SCOPED_TRACE(command);
        // The documents' /tmp/ folders are the session's own, so no two runs share one.
        const std::string typed = std::regex_replace(command, std::regex("/tmp/"), tmp_.string() + "/");
        const std::string program = programOf(typed);
        const std::size_t from = pane_->shown();
        const bool background = typed.back() == '&';
        expectedStatus_ = 0;
        pane_->type(typed);
        if (program == "exciter-sim") {
            ASSERT_TRUE(waitUntil([&] { return pane_->since(from).find("/dev/pts/") != std::string::npos; })) << screen();
            const fs::path out = expand(optionValue(typed, "--out"));
            sims_.push_back(out);
            if (hasWord(typed, "--wav")) recorded_.push_back(out);
            if (!background) {
                if (hasWord(typed, "--png-every")) {
                    EXPECT_TRUE(waitUntil([&] { return fs::exists(out / "waterfall.png"); })) << "no live waterfall";
                }
                pane_->key("C-c");
                ended(out);
            }
        } else if (program == "pelmard" || program == "pelmar") {
            station(typed, program, from, background);
        } else if (program == "valdrim") {
            ASSERT_TRUE(waitUntil([&] { return screen().find("Function Menu:") != std::string::npos; })) << screen();
            // R asks the exciter for its report: VALDRIM is on the sim's line.
            const fs::path log = expand(optionValue(typed, "-C")) / "exciter-sim.log";
            pane_->key("r");
            EXPECT_TRUE(waitUntil([&] { return readFile(log).find(" R report sent") != std::string::npos; })) << readFile(log);
            pane_->key("Escape");
        } else if (program == "kill") {
            ASSERT_TRUE(pane_->waitForPrompt()) << screen();
            for (const fs::path& out : sims_) ended(out);
            sims_.clear();
        } else if (program == "systemctl" || program == "journalctl" || program == "sudoedit") {
            ASSERT_TRUE(pane_->waitForPrompt()) << screen();
            std::string call = typed.rfind("sudo ", 0) == 0 ? typed.substr(5) : typed;
            const std::string calls = readFile(folder_ / "calls");
            EXPECT_NE(calls.find(call + "\n"), std::string::npos) << "the stand-in was not called as the line says:\n" << calls;
            if (const std::string comment = commentOf(documented); comment.find("ExecStart=/") != std::string::npos)
                expectUnitsExecStart(comment.substr(comment.rfind("ExecStart=") + 10));
        } else if (program != "pelmarctl" && program != "rigctl") {
            FAIL() << "a line of " << block_.where() << " runs " << program
                   << ", which this test does not know how to run: teach BlockRun::line, or list it in notRun with the reason";
        }
        ASSERT_TRUE(pane_->waitForPrompt()) << screen();
        EXPECT_EQ(pane_->lastStatus(), expectedStatus_) << pane_->since(from);
        for (const Answer& answer : answers())
            if (std::regex_search(typed, answer.command)) {
                EXPECT_TRUE(waitUntil([&] { return std::regex_search(pane_->since(from), answer.shows); }, 30s)) << pane_->since(from);
            }
        if (program == "pelmarctl" || program == "rigctl") clientEffects(typed, commentOf(documented), from);
    }

    std::string screen() { return pane_->screen(); }

private:
    void typeHidden(const std::string& line) {
        pane_->type(line);
        ASSERT_TRUE(pane_->waitForPrompt()) << screen();
    }

    fs::path expand(const std::string& path) const {
        if (path.empty()) return work_;
        if (path == "~") return home_;
        if (path.rfind("~/", 0) == 0) return home_ / path.substr(2);
        return fs::path(path).is_absolute() ? fs::path(path) : work_ / path;
    }

    // The sim wrote its outputs and its last line once it was told to end.
    void ended(const fs::path& out) {
        EXPECT_TRUE(waitUntil([&] { return std::regex_search(readFile(out / "exciter-sim.log"), simEnded); }))
            << readFile(out / "exciter-sim.log");
        EXPECT_TRUE(fs::exists(out / "waterfall.png")) << out;
        if (std::find(recorded_.begin(), recorded_.end(), out) != recorded_.end()) {
            EXPECT_TRUE(fs::exists(out / "on-air.wav")) << out;
        }
    }

    // A station comes up when it has opened the port ("X" then "A00") and
    // listens on each face asked for; one that sends a message keys it; one
    // run in the foreground ends on Ctrl+C with the carrier off.
    void station(const std::string& typed, const std::string& program, std::size_t from, bool background) {
        const fs::path folder = expand(optionValue(typed, "-C"));
        stationLog_ = folder / "exciter-sim.log";
        ASSERT_TRUE(waitUntil([&] { return readFile(stationLog_).find(" A00 ") != std::string::npos; }))
            << program << " did not open the sim's port\n" << pane_->since(from);
        std::vector<std::string> faces;
        if (program == "pelmard" ? optionValue(typed, "--rigctld") != "off" : hasWord(typed, "--rigctld")) faces.push_back("rigctld");
        if (hasWord(typed, "--cwdaemon")) faces.push_back("cwdaemon");
        for (const std::string& face : faces)
            ASSERT_TRUE(waitUntil([&] { return pane_->since(from).find(face + ": listening on") != std::string::npos; }))
                << pane_->since(from);
        if (hasWord(typed, "--message")) {
            EXPECT_TRUE(waitUntil([&] { return std::regex_search(readFile(stationLog_), carrierOn); })) << readFile(stationLog_);
        }
        if (background) return;
        const std::size_t logged = readFile(stationLog_).size();
        pane_->key("C-c");
        ASSERT_TRUE(pane_->waitForPrompt()) << screen();
        // pelmard ends on SIGINT as asked, with 0; the window program says how it was ended (128 + 2).
        expectedStatus_ = program == "pelmar" ? 130 : 0;
        EXPECT_TRUE(waitUntil([&] { return readFile(stationLog_).substr(logged).find(" X carrier off") != std::string::npos; }))
            << program << " ended without the carrier off\n" << readFile(stationLog_);
    }

    // Text a client sends is keyed; a comment "the sim logs WORD" holds.
    void clientEffects(const std::string& typed, const std::string& comment, std::size_t from) {
        if (stationLog_.empty()) return;
        if (typed.find(" b ") != std::string::npos || typed.find("send_morse") != std::string::npos) {
            EXPECT_TRUE(waitUntil([&] { return std::regex_search(readFile(stationLog_), carrierOn); })) << readFile(stationLog_);
        }
        // rigctl reads back the frequency it set, in whole hertz as it prints them.
        std::smatch set;
        if (std::regex_search(typed, set, std::regex(R"(rigctl .*F (\d+) f$)"))) {
            EXPECT_TRUE(waitUntil([&] { return pane_->since(from).find("\n" + set[1].str() + "\n") != std::string::npos; }))
                << pane_->since(from);
        }
        // cwdaemon's ESC 4 is the SEND DATA pause, which pelmard logs (in the pane, or the prelude's log).
        if (typed.find("--cwdaemon --escape 4") != std::string::npos) {
            EXPECT_TRUE(waitUntil([&] {
                return (pane_->since(0) + readFile(home_ / "pelmard.log")).find("sending paused") != std::string::npos;
            })) << pane_->since(0) << readFile(home_ / "pelmard.log");
        }
        static const std::regex logs(R"(the sim logs (\S+))");
        std::smatch m;
        if (std::regex_search(comment, m, logs)) {
            EXPECT_TRUE(waitUntil([&] { return readFile(stationLog_).find(" " + m[1].str() + " ") != std::string::npos; }))
                << readFile(stationLog_);
        }
    }

    // The unit's own ExecStart (with %E, the configuration root, as /etc) begins the one a comment gives.
    void expectUnitsExecStart(const std::string& given) {
        const std::string unit = readFile(source / "packaging/pelmard.service");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(unit, m, std::regex(R"(\nExecStart=([^\n]*))")));
        const std::string own = std::regex_replace(m[1].str(), std::regex("%E"), "/etc");
        EXPECT_EQ(given.rfind(own, 0), 0u) << "the unit runs " << own;
    }

    // systemctl, journalctl, sudoedit and sudo that record their calls and
    // refuse what the real ones would refuse of pelmard's unit; systemd does
    // not run here, and no test edits /etc.
    void writeStandIns() {
        const fs::path bin = folder_ / "stand-ins";
        fs::create_directories(bin);
        const std::string calls = shellQuoted((folder_ / "calls").string());
        const std::string unit = shellQuoted((source / "packaging/pelmard.service").string());
        const std::string head = "#!/bin/sh\n# SPDX-License-Identifier: GPL-3.0-or-later\necho \"$(basename \"$0\") $*\" >>" + calls + "\n";
        const std::string knownUnit =
            "case \"$u\" in pelmard|pelmard.service) ;; *) echo \"Unit $u not found.\" >&2; exit 5;; esac\n";
        std::ofstream(bin / "sudo") << head << "exec \"$@\"\n";
        std::ofstream(bin / "systemctl")
            << head << "v=$1; u=$2\n" << knownUnit
            << "case \"$v\" in\n"
               "  start|stop|restart|try-restart|status|edit|is-active|is-enabled) ;;\n"
               "  reload) grep -q '^ExecReload=' " << unit << " || { echo 'Job type reload is not applicable' >&2; exit 1; } ;;\n"
               "  enable|disable) grep -q '^WantedBy=' " << unit << " || { echo 'no installation config' >&2; exit 1; } ;;\n"
               "  *) echo \"Unknown command verb $v.\" >&2; exit 1 ;;\n"
               "esac\n";
        std::ofstream(bin / "journalctl")
            << head << "u=\nwhile [ $# -gt 0 ]; do case \"$1\" in -u) u=$2; shift 2 ;; -f|-b|-e) shift ;; "
                       "*) echo \"journalctl: unknown $1\" >&2; exit 1 ;; esac; done\n" << knownUnit;
        // The unit's setup folder (ConfigurationDirectory=) and the files pelmard reads there.
        std::ofstream(bin / "sudoedit")
            << head << "d=/etc/$(sed -n 's/^ConfigurationDirectory=//p' " << unit << ")\n"
            << "case \"$1\" in \"$d\"/JUV.SET|\"$d\"/SCHEDULE.TXT) ;; *) echo \"$1 is not in $d\" >&2; exit 1 ;; esac\n";
        for (const char* name : {"sudo", "systemctl", "journalctl", "sudoedit"})
            fs::permissions(bin / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }

    const DocBlock& block_;
    fs::path folder_, home_, tmp_, work_;
    std::unique_ptr<ReaderPane> pane_;
    std::vector<fs::path> sims_, recorded_;  // started by the block, and with --wav
    fs::path stationLog_;
    int expectedStatus_ = 0;
};

// An X server of the test's own for the window's lines, on a display it picks.
class Display {
public:
    explicit Display(const fs::path& folder) {
        const fs::path number = folder / "display";
        const Result r = run("sh -c " + shellQuoted("Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>" +
                                                     shellQuoted(number.string()) + " >/dev/null 2>&1 & echo $!"),
                             folder);
        pid_ = std::atoi(r.out.c_str());
        if (waitUntil([&] { return readFile(number).find('\n') != std::string::npos; }))
            name_ = ":" + readFile(number).substr(0, readFile(number).find('\n'));
    }
    ~Display() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = 0;
    std::string name_;
};

void runBlocks(bool manPages) {
    SKIP_WITHOUT_TOOLS("tmux", "bash", "unshare", "ip", "Xvfb", "rigctl", "make", "ssh", "dpkg", "apt-cache", "timedatectl");
    {
        const testing_support::ScratchDir probe("doc-netns");
        if (run("unshare -rn ip link set lo up", probe.path()).status != 0)
            GTEST_SKIP() << "no network namespace can be made here (unshare -rn), so the documents' fixed ports could collide";
    }
    int blocks = 0;
    for (const DocBlock& block : shellBlocks(manPages)) {
        SCOPED_TRACE(block.where());
        std::vector<std::string> runnable;
        for (const std::string& line : block.lines) {
            const std::string command = withoutComment(line);
            if (command.empty()) continue;
            if (const NotRun* entry = notRunEntry(command)) {
                SCOPED_TRACE("not run (" + entry->reason + "): " + command);
                entry->check(command);
            } else {
                runnable.push_back(line);
            }
        }
        if (runnable.empty()) continue;
        ++blocks;
        bool window = false, station = false, starts = false, clients = false;
        for (const std::string& line : runnable) {
            const std::string command = withoutComment(line), program = programOf(command);
            window |= program == "pelmar";
            station |= command.find("~/lf") != std::string::npos;
            starts |= program == "pelmard" || program == "pelmar";
            clients |= program == "pelmarctl" || program == "rigctl";
        }
        if (window && !fs::exists(fs::path(EXCITER_BINARY_DIR) / "bin/pelmar")) {
            std::cout << block.where() << ": not run, as this build has no window (EXCITER_WINDOW=OFF)\n";
            continue;
        }
        const testing_support::ScratchDir folder("doc-commands");
        std::unique_ptr<Display> display;
        if (window) {
            display = std::make_unique<Display>(folder.path());
            ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
        }
        BlockRun session(block, folder.path(), display ? display->name() : "");
        ASSERT_TRUE(session.started()) << "no terminal for " << block.where();
        session.prelude(station, clients && !starts);
        for (const std::string& line : runnable) {
            session.line(line);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
    EXPECT_GT(blocks, 0) << "no shell example found";
}

TEST(DocumentCommands, TheDocumentsShellExamplesRunAgainstTheVirtualExciter) { runBlocks(false); }

TEST(DocumentCommands, TheManualPagesExamplesRunAgainstTheVirtualExciter) { runBlocks(true); }

// Each entry of notRun is a line some document has, so the list cannot keep a
// reason for an example that has changed (the changed one is run).
TEST(DocumentCommands, EveryLineNotRunIsStillInADocument) {
    std::set<std::string> lines;
    for (bool man : {false, true})
        for (const DocBlock& block : shellBlocks(man))
            for (const std::string& line : block.lines) lines.insert(withoutComment(line));
    for (const NotRun& entry : notRun()) EXPECT_TRUE(lines.count(entry.command)) << entry.command << " (not run: " << entry.reason << ") is in no document";
}

}  // namespace
