// SPDX-License-Identifier: GPL-3.0-or-later
// Which command a control's or the menu's notification is, on the main
// dialog: the routing of the window, apart from the Win32 calls that carry it.
#pragma once

namespace pelmar::win32 {

enum class DialogCommand {
    none,
    setFrequency,
    frequencySpin,
    modePreset,
    messageList,
    resetMode,
    selectMessage,
    selectKeyboard,
    carrierOn,
    carrierOff,
    sendData,
    commsLabel,
    exit,
    editSetupFile,
    viewSetupFile,
    modeParameters,
    help,
    about,
    typeAheadEdited,  // the operator changed the type-ahead box
};

// The notification code of a click (BN_CLICKED, STN_CLICKED) and of a menu item.
inline constexpr int clickedCode = 0;
// An edit control's text changed (EN_CHANGE).
inline constexpr int editChangedCode = 0x0300;

// A WM_COMMAND's control or menu ID and notification code. A button, the
// comms label and a menu item act on a click; the two lists on whatever they
// report (a selection, the focus gained or lost, the list opened or closed),
// as their handlers expect; the type-ahead box on a change of its text. IDOK and IDCANCEL (Enter, Esc) are nothing.
constexpr DialogCommand commandFor(int id, int code) {
    switch (id) {
        case 121: return DialogCommand::modePreset;
        case 124: return DialogCommand::messageList;
        case 132: return code == editChangedCode ? DialogCommand::typeAheadEdited : DialogCommand::none;
        default: break;
    }
    if (code != clickedCode) return DialogCommand::none;
    switch (id) {
        case 120: return DialogCommand::setFrequency;
        case 135: return DialogCommand::resetMode;
        case 103: return DialogCommand::selectMessage;
        case 134: return DialogCommand::selectKeyboard;
        case 125: return DialogCommand::carrierOn;
        case 126: return DialogCommand::carrierOff;
        case 116: return DialogCommand::sendData;
        case 128: return DialogCommand::commsLabel;
        case 138: return DialogCommand::exit;
        case 141: return DialogCommand::editSetupFile;
        case 142: return DialogCommand::viewSetupFile;
        case 140: return DialogCommand::modeParameters;
        case 136: return DialogCommand::help;
        case 137: return DialogCommand::about;
        default: return DialogCommand::none;
    }
}

}  // namespace pelmar::win32
