// SPDX-License-Identifier: GPL-3.0-or-later
// Pelmar's Win32 window apart from its Win32 calls: the texts between the
// engine and the controls, the routing of the dialog's commands, and the
// dialog resource itself (read back from this program's own resources, as
// windres compiled pelmar.rc) against the layout table both windows build from.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/controller.h"
#include "engine/keyed_text.h"
#include "pelmar/dialog_layout.h"
#include "pelmar/win32/dialog_commands.h"
#include "pelmar/win32/edit_text.h"
#include "pelmar/win32/resource_ids.h"

namespace pelmar::win32 {
namespace {

struct EditCase {
    std::string engine;
    std::wstring edit;
};

// Both ways for text that round-trips; the engine's "\n" is the control's CR LF.
TEST(EditText, EngineTextAndTheControlsTextCorrespond) {
    const EditCase cases[] = {
        {"", L""},
        {"CQ TEST", L"CQ TEST"},
        {"one\ntwo\n", L"one\r\ntwo\r\n"},
        {"Caf\xC3\xA9 \xE2\x82\xAC", L"Caf\u00E9 \u20AC"},
        {"\xF0\x9F\x98\x80!", L"\xD83D\xDE00!"},
    };
    for (const EditCase& c : cases) {
        EXPECT_EQ(editText(c.engine), c.edit) << c.engine;
        EXPECT_EQ(engineText(c.edit), c.engine) << c.engine;
    }
    // What only the control can hold: a lone CR (pasted), an unpaired surrogate.
    EXPECT_EQ(engineText(L"a\rb\r\n"), "a\nb\n");
    EXPECT_EQ(engineText(std::wstring(L"x") + wchar_t(0xD800) + L"y"), "x\xEF\xBF\xBDy");
    // A byte that starts no UTF-8 sequence is the Latin-1 character, as the engine counts it.
    EXPECT_EQ(editText("\xE9t\xE9"), L"\u00E9t\u00E9");
}

// The caret the engine puts after its n-th character lands there in the
// control, where "\n" is two units and a character beyond U+FFFF is two.
TEST(EditText, ACharacterCountIsItsPlaceInTheControl) {
    const std::string text = "a\nb\xF0\x9F\x98\x80" "c\xE9\xC3\xA9";
    const std::size_t units[] = {0, 1, 3, 4, 6, 7, 8, 9};
    for (std::size_t n = 0; n < std::size(units); ++n) EXPECT_EQ(editOffset(text, n), units[n]) << n;
    EXPECT_EQ(byteOffset(text, 4), 7u);
    EXPECT_EQ(byteOffset(text, 100), text.size());
    for (const std::string& t : {std::string("x\ny\n\n"), text, std::string("\xFF\xFE"), std::string()}) {
        EXPECT_EQ(editOffset(t, characterCount(t)), editText(t).size()) << t;
        EXPECT_EQ(byteOffset(t, characterCount(t)), t.size()) << t;
    }
}

TEST(EditText, ControlTextsAreLatin1AndCaptionsShowTheirAmpersands) {
    EXPECT_EQ(latin1Text("0  DFSK \xB5"), L"0  DFSK \u00B5");
    EXPECT_EQ(latin1From(L"\u00B5 \u03A9 \xD83D\xDE00."), "\xB5 ? ?.");
    EXPECT_EQ(literalCaption(L"R&D && co"), L"R&&D &&&& co");
}

// Every button of the layout runs a command on a click and nothing on its
// other notifications; a list runs its handler on whatever it reports; the
// frames and fixed labels, Enter (IDOK) and Esc (IDCANCEL) run nothing.
TEST(DialogCommands, TheLayoutsButtonsAndListsReachTheirHandlers) {
    constexpr int focusGained = 3;  // CBN_SETFOCUS; BN_SETFOCUS is 6
    for (const layout::ControlSpec& c : layout::controls) {
        if (c.kind == layout::Kind::button) {
            EXPECT_NE(commandFor(c.id, clickedCode), DialogCommand::none) << c.caption;
            EXPECT_EQ(commandFor(c.id, 6), DialogCommand::none) << c.caption;
        }
        if (c.kind == layout::Kind::list) {
            EXPECT_NE(commandFor(c.id, focusGained), DialogCommand::none) << c.id;
        }
        if (c.id == -1) {
            EXPECT_EQ(commandFor(c.id, clickedCode), DialogCommand::none) << c.caption;
        }
    }
    EXPECT_EQ(commandFor(128, clickedCode), DialogCommand::commsLabel);
    EXPECT_EQ(commandFor(IDOK, clickedCode), DialogCommand::none);
    EXPECT_EQ(commandFor(IDCANCEL, clickedCode), DialogCommand::none);
    EXPECT_EQ(commandFor(PELMAR_CMD_EXIT, clickedCode), DialogCommand::exit);
    EXPECT_EQ(commandFor(PELMAR_CMD_EDIT, clickedCode), DialogCommand::editSetupFile);
    EXPECT_EQ(commandFor(PELMAR_CMD_VIEW, clickedCode), DialogCommand::viewSetupFile);
    EXPECT_EQ(commandFor(PELMAR_CMD_MODE, clickedCode), DialogCommand::modeParameters);
    EXPECT_EQ(commandFor(PELMAR_CMD_HELP, clickedCode), DialogCommand::help);
    EXPECT_EQ(commandFor(PELMAR_CMD_ABOUT, clickedCode), DialogCommand::about);
}

// A DIALOGEX template as windres writes it.
struct TemplateItem {
    std::uint32_t id, style;
    int x, y, w, h;
    std::wstring kind, caption;  // a predefined class by name, in any case
};
struct DialogTemplate {
    std::uint32_t style;
    int w, h;
    std::wstring caption, font;
    std::vector<TemplateItem> items;
};

class TemplateReader {
public:
    explicit TemplateReader(const std::uint8_t* bytes) : start_(bytes), at_(bytes) {}
    std::uint16_t word() { return take<std::uint16_t>(); }
    std::uint32_t dword() { return take<std::uint32_t>(); }
    int coordinate() { return take<std::int16_t>(); }
    std::wstring text() {
        std::wstring s;
        for (std::uint16_t c = word(); c != 0; c = word()) s += static_cast<wchar_t>(c);
        return s;
    }
    // A name, an ordinal (0xFFFF then the number: the predefined classes), or nothing.
    std::wstring nameOrOrdinal() {
        const std::uint16_t first = word();
        if (first == 0) return {};
        if (first == 0xFFFF) {
            switch (word()) {
                case 0x80: return L"Button";
                case 0x81: return L"Edit";
                case 0x82: return L"Static";
                case 0x85: return L"ComboBox";
                default: return L"#other";
            }
        }
        at_ -= 2;
        return text();
    }
    void alignTo4() { at_ = start_ + ((at_ - start_ + 3) & ~std::ptrdiff_t(3)); }
    void skip(std::size_t bytes) { at_ += bytes; }

private:
    template <typename T>
    T take() {
        T value;
        std::memcpy(&value, at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    const std::uint8_t* start_;
    const std::uint8_t* at_;
};

DialogTemplate loadDialog(int resource) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(resource), MAKEINTRESOURCEW(5));  // RT_DIALOG
    if (!found) return {};
    TemplateReader r(static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, found))));
    DialogTemplate d;
    EXPECT_EQ(r.word(), 1);       // dlgVer
    EXPECT_EQ(r.word(), 0xFFFF);  // signature: DIALOGEX
    r.dword();                    // help ID
    r.dword();                    // extended style
    d.style = r.dword();
    const int count = r.word();
    r.coordinate();
    r.coordinate();
    d.w = r.coordinate();
    d.h = r.coordinate();
    r.nameOrOrdinal();  // menu
    r.nameOrOrdinal();  // class
    d.caption = r.text();
    if (d.style & DS_SETFONT) {
        r.word();  // points
        r.word();  // weight
        r.skip(2); // italic, character set
        d.font = r.text();
    }
    for (int i = 0; i < count; ++i) {
        r.alignTo4();
        TemplateItem item;
        r.dword();  // help ID
        r.dword();  // extended style
        item.style = r.dword();
        item.x = r.coordinate();
        item.y = r.coordinate();
        item.w = r.coordinate();
        item.h = r.coordinate();
        item.id = r.dword();
        item.kind = r.nameOrOrdinal();
        item.caption = r.nameOrOrdinal();
        r.skip(r.word());  // creation data
        d.items.push_back(item);
    }
    return d;
}

std::wstring classOf(layout::Kind kind) {
    switch (kind) {
        case layout::Kind::frame:
        case layout::Kind::button: return L"Button";
        case layout::Kind::label: return L"Static";
        case layout::Kind::box: return L"Edit";
        case layout::Kind::spin: return L"msctls_updown32";
        case layout::Kind::list: return L"ComboBox";
    }
    return {};
}

// The resource and the table may not drift apart: the same controls in the
// same (creation and Tab) order, at the same units, with the same captions,
// tab stops and default buttons; the dialog of its caption and size, fixed
// by its border, in the 8 point dialog font.
TEST(DialogResource, TheMainDialogIsTheLayoutTable) {
    const DialogTemplate d = loadDialog(PELMAR_MAIN_DIALOG);
    ASSERT_EQ(d.items.size(), layout::controlCount);
    EXPECT_EQ(d.caption, latin1Text(dialogCaption));
    EXPECT_EQ(d.w, layout::dialogUnits.w);
    EXPECT_EQ(d.h, layout::dialogUnits.h);
    EXPECT_EQ(d.font, L"MS Sans Serif");
    EXPECT_EQ(d.style & WS_THICKFRAME, 0u);
    EXPECT_EQ(d.style & WS_VISIBLE, 0u) << "shown only once the station has started";
    for (std::size_t i = 0; i < layout::controlCount; ++i) {
        const layout::ControlSpec& want = layout::controls[i];
        const TemplateItem& got = d.items[i];
        SCOPED_TRACE(std::to_string(i) + ": " + want.caption + " " + std::to_string(want.id));
        EXPECT_EQ(static_cast<int>(got.id), want.id);
        EXPECT_EQ(lstrcmpiW(got.kind.c_str(), classOf(want.kind).c_str()), 0) << got.kind.size();
        EXPECT_EQ(got.caption, latin1Text(want.caption));
        EXPECT_EQ(got.x, want.units.x);
        EXPECT_EQ(got.y, want.units.y);
        EXPECT_EQ(got.w, want.units.w);
        EXPECT_EQ(got.h, want.units.h);
        EXPECT_EQ((got.style & WS_TABSTOP) != 0, (want.style & layout::tabStop) != 0);
        if (want.kind == layout::Kind::button) {
            EXPECT_EQ((got.style & 0xF) == BS_DEFPUSHBUTTON, (want.style & layout::defaultButton) != 0);
        }
        EXPECT_NE(got.style & WS_VISIBLE, 0u);
    }
}

// The small windows at their units: Mode parameters' four labels, About's two.
TEST(DialogResource, TheSmallWindowsAreTheirTables) {
    const DialogTemplate mode = loadDialog(PELMAR_MODE_DIALOG);
    EXPECT_EQ(mode.w, layout::modeParametersUnits.w);
    EXPECT_EQ(mode.h, layout::modeParametersUnits.h);
    const layout::Rect modeLabels[] = {layout::modeLineUnits, layout::modeValueUnits, layout::shiftLineUnits,
                                       layout::speedLineUnits};
    ASSERT_EQ(mode.items.size(), std::size(modeLabels));
    for (std::size_t i = 0; i < mode.items.size(); ++i) {
        const TemplateItem& got = mode.items[i];
        EXPECT_EQ(got.id, PELMAR_MODE_LINE + i);
        EXPECT_EQ((std::vector<int>{got.x, got.y, got.w, got.h}),
                  (std::vector<int>{modeLabels[i].x, modeLabels[i].y, modeLabels[i].w, modeLabels[i].h}));
    }
    const DialogTemplate about = loadDialog(PELMAR_ABOUT_DIALOG);
    EXPECT_EQ(about.w, layout::aboutUnits.w);
    EXPECT_EQ(about.h, layout::aboutUnits.h);
    EXPECT_EQ(about.style & DS_CENTER, 0u) << "placed by its own units";
    const layout::Rect aboutLabels[] = {layout::aboutTitleUnits, layout::aboutTextUnits};
    ASSERT_EQ(about.items.size(), std::size(aboutLabels));
    for (std::size_t i = 0; i < about.items.size(); ++i) {
        const TemplateItem& got = about.items[i];
        EXPECT_EQ((std::vector<int>{got.x, got.y, got.w, got.h}),
                  (std::vector<int>{aboutLabels[i].x, aboutLabels[i].y, aboutLabels[i].w, aboutLabels[i].h}));
    }
}

}  // namespace
}  // namespace pelmar::win32
