// SPDX-License-Identifier: GPL-3.0-or-later
// The suite's Xvfb and Wine prefix, each test's sim and pelmar.exe, the probe's
// lines read back, and the clicks and keys sent through X.
#include "pelmar_wine_fixture.h"

#include <signal.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/tools.h"

namespace pelmar::wine {

namespace fs = std::filesystem;
using testing_support::shellOutput;
using testing_support::shellQuoted;

namespace {

// Undoes the probe's escaping: a backslash followed by n or r becomes the control character, and
// before any other character it is dropped, so two backslashes give one. A backslash that ends the
// text has nothing to escape and is kept.
std::string unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

// Leaves the stream just after the fourth number, so a control line's remaining fields can be read
// on from there.
ScreenRect readRect(std::istringstream& in) {
    ScreenRect r;
    in >> r.left >> r.top >> r.right >> r.bottom;
    return r;
}

// The rest of the line after one space.
std::string restOf(std::istringstream& in) {
    std::string rest;
    // Only the one separating space is dropped, so a text that itself begins with spaces keeps
    // them. At the end of the line the result is empty.
    if (in.peek() == ' ') in.get();
    std::getline(in, rest);
    return unescaped(rest);
}

// Replaces all that stands before the first carriage return, the file's first field, and keeps the
// rest byte for byte. The file must hold a carriage return: without one, substr throws.
void setPortField(const fs::path& setup, const std::string& port) {
    std::ifstream in(setup, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Opening for output truncates the file, so it has to be read whole before this.
    std::ofstream(setup, std::ios::binary) << port + text.substr(text.find('\r'));
}

}  // namespace

// The pointer leads into this object's map: callers keep the DialogSeen in a local for as long as
// they use it.
const ControlSeen* DialogSeen::find(int id) const {
    const auto at = controls.find(id);
    return at == controls.end() ? nullptr : &at->second;
}

// Each line is a kind and its fields. Lines of an unknown kind are passed over, and empty output
// gives a DialogSeen with found false and no controls.
DialogSeen parseProbe(const std::string& printed) {
    DialogSeen seen;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // the console's line ends
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "window") {
            seen.found = true;
            seen.window = readRect(in);
        } else if (kind == "client") {
            seen.client = readRect(in);
        } else if (kind == "menubar") {
            seen.menuBar = readRect(in);
        } else if (kind == "control") {
            int id = 0;
            ControlSeen c;
            in >> id;
            c.rect = readRect(in);
            int dropped = 0;
            in >> c.className >> c.selected >> dropped;
            c.dropped = dropped != 0;
            // The text comes last because it may contain spaces; the fields before it are split at
            // them.
            c.text = restOf(in);
            // With a repeated id, emplace keeps the first control.
            seen.controls.emplace(id, c);
        }
    }
    return seen;
}

// The offset is the log's size noted before an action, so only what followed is returned. It is
// clamped because substr throws on a start past the end.
std::vector<std::string> sentCommands(const std::string& log, std::size_t from) {
    std::vector<std::string> commands;
    for (const simtest::LogLine& line : simtest::parseLog(log.substr(std::min(from, log.size()))))
        if (simtest::isSentCommand(line)) commands.push_back(line.command);
    return commands;
}

// Other commands are passed over: T, X, A00 gives X.
std::string lastCarrierCommand(const std::vector<std::string>& commands) {
    std::string last;
    for (const std::string& c : commands)
        if (c == "X" || (!c.empty() && c[0] == 'T')) last = c;
    return last;
}

// One Xvfb and one Wine prefix showing on it, for all the tests of the program.
struct PelmarUnderWine::Suite {
    // The order matters: the prefix is built from the folder's path and the display's name, and is
    // destroyed before both.
    pelmar::testing::XServer x;
    testing_support::ScratchDir scratch{"pelmar-wine-prefix"};
    testing_support::WinePrefix prefix{scratch.path(), "", x.name()};
};

void PelmarUnderWine::SetUpTestSuite() {
    if (std::string(PELMAR_EXE).empty() || testing_support::wineProgram().empty() ||
        !testing_support::missingTool({"Xvfb", "xdotool"}).empty())
        return;  // each test skips, saying what is missing
    suite_ = new Suite;
}

void PelmarUnderWine::TearDownTestSuite() {
    delete suite_;
    suite_ = nullptr;
}

// The skips come before the suite_ check, because SetUpTestSuite leaves suite_ null when a tool is
// missing, and x() dereferences it.
void PelmarUnderWine::SetUp() {
    if (std::string(PELMAR_EXE).empty())
        GTEST_SKIP() << "pelmar.exe is not built: x86_64-w64-mingw32-g++-posix is not installed "
                        "(Debian package g++-mingw-w64-x86-64-posix)";
    if (testing_support::wineProgram().empty()) GTEST_SKIP() << "wine64 is not installed (Debian package wine64)";
    SKIP_WITHOUT_TOOLS("Xvfb", "xdotool");
    ASSERT_NE(suite_, nullptr);
    ASSERT_TRUE(x().running()) << x().error();
    ASSERT_FALSE(folder_.empty());
}

void PelmarUnderWine::TearDown() {
    if (pelmar_ && pelmar_->running()) {
        // Printed before the reset, since pelmarOutput() reads from the child.
        if (::testing::Test::HasFailure()) std::fprintf(stderr, "pelmar.exe said:\n%s\n", pelmarOutput().c_str());
        pelmar_.reset();  // killed
        // The sim and the test's folder are members, destroyed only after TearDown, so the
        // prefix's programs are waited for while both still exist.
        prefix().waitForPrograms();
    }
}

pelmar::testing::XServer& PelmarUnderWine::x() const { return suite_->x; }
const testing_support::WinePrefix& PelmarUnderWine::prefix() const { return suite_->prefix; }

void PelmarUnderWine::startSim(std::vector<std::string> args) {
    const fs::path setup = folder_ / "JUV.SET";
    args.insert(args.end(), {"--setup-file", setup.string()});
    sim_ = std::make_unique<simtest::SimProcess>(args, folder_.string());
    ASSERT_TRUE(sim_->started());
    // Written before startPelmar, which runs the program in this same folder.
    setPortField(setup, "5");  // COM5
    // Every program of the prefix ends with its server: no earlier test's is left.
    ASSERT_TRUE(suite_->prefix.mapPort(testing_support::winePortName, sim_->devicePath()));
}

// A failure is added and 0 returned, since ASSERT macros need a void function; callers assert on
// the result.
unsigned long PelmarUnderWine::startPelmar(const std::vector<std::string>& args) {
    pelmar_ = std::make_unique<pelmar::testing::ChildProcess>(folder_, prefix().command(PELMAR_EXE, args),
                                                              prefix().environment(), "pelmar.err");
    const auto window = x().waitForWindow(dialogTitle, patience);
    if (!window) ADD_FAILURE() << "no dialog; pelmar.exe said:\n" << pelmarOutput();
    dialog_ = window.value_or(0);
    // The window is mapped before the dialog has its controls: wait for the last made.
    if (dialog_ && !waitForControl(control::typeAhead, [](const ControlSeen&) { return true; }))
        ADD_FAILURE() << "the dialog has no type-ahead box";
    return dialog_;
}

// Empty when nothing was started or the program outlasts the patience. The child object is kept,
// so its output can still be read.
std::optional<int> PelmarUnderWine::waitForPelmarExit() {
    const std::optional<int> status = pelmar_ ? pelmar_->waitForExit(patience) : std::nullopt;
    if (status) prefix().waitForPrograms();
    return status;
}

std::string PelmarUnderWine::pelmarOutput() const { return pelmar_ ? pelmar_->output() : ""; }

// Every call runs the probe program anew, so the result is a snapshot; waitForControl polls it for
// changes.
DialogSeen PelmarUnderWine::probe() const {
    return parseProbe(shellOutput(prefix().run(WINDOW_PROBE_EXE) + " " + shellQuoted(dialogTitle) + " 2>/dev/null"));
}

bool PelmarUnderWine::click(int id) {
    const DialogSeen dialog = probe();
    const ControlSeen* c = dialog.find(id);
    if (!c) return false;
    // --sync holds the click back until the pointer has moved.
    return x().xdotool({"mousemove", "--sync", std::to_string(c->rect.centreX()), std::to_string(c->rect.centreY()),
                        "click", "1"});
}

bool PelmarUnderWine::pick(int listId, int index) {
    const DialogSeen dialog = probe();
    const ControlSeen* c = dialog.find(listId);
    if (!c || !click(listId)) return false;
    // The list opens at its selection and holds the keyboard until Return (keys
    // before it is open would reach the dialog: Return presses its default button).
    if (!waitForControl(listId, [](const ControlSeen& list) { return list.dropped; })) return false;
    std::vector<std::string> args{"key", "--delay", "80"};
    // Counts from the selection probed before the list opened: from 0 to 3 sends Down three times,
    // from 3 to 1 Up twice, and an entry already selected needs only Return.
    for (long i = c->selected; i != index; i += index > c->selected ? 1 : -1)
        args.push_back(index > c->selected ? "Down" : "Up");
    args.push_back("Return");
    // The keys being sent doesn't prove the choice, so the list is read again until it shows the
    // index.
    return x().xdotool(args) &&
           waitForControl(listId, [index](const ControlSeen& list) { return list.selected == index; });
}

bool PelmarUnderWine::type(const std::string& text) {
    // The keys go to whatever has the focus, so click the control first. After -- a text starting
    // with a dash is not taken as an option.
    return x().xdotool({"type", "--delay", "60", "--", text});
}

bool PelmarUnderWine::chooseFileExit() {
    const DialogSeen dialog = probe();
    if (!dialog.menuBar) return false;
    // "File", the bar's first menu, begins at its left edge.
    const ScreenRect bar = *dialog.menuBar;
    if (!x().xdotool({"mousemove", "--sync", std::to_string(bar.left + 12), std::to_string(bar.centreY()), "click",
                      "1"}))
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the menu drawn and tracking the keys
    // True means only that the keys were sent; waitForPelmarExit tells whether the program ended.
    return x().xdotool({"key", "--delay", "80", "Down", "Return"});
}

}  // namespace pelmar::wine
