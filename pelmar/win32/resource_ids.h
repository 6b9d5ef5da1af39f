/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The numbers that pelmar.rc and the C++ share: the dialogs, the menu, the
   icon, the small windows' labels and the editor's commands. The main dialog's
   controls keep the numbers of pelmar/dialog_layout.h. Plain C for windres. */
#pragma once

#define PELMAR_ICON 1
#define PELMAR_MAIN_DIALOG 100
#define PELMAR_MAIN_MENU 100
#define PELMAR_MODE_DIALOG 200
#define PELMAR_ABOUT_DIALOG 300
#define PELMAR_TEXT_MENU 400
#define PELMAR_EDIT_MENU 401
#define PELMAR_ACCELERATORS 400

/* Menu commands, as the main dialog's own. */
#define PELMAR_CMD_HELP 136
#define PELMAR_CMD_ABOUT 137
#define PELMAR_CMD_EXIT 138
#define PELMAR_CMD_MODE 140
#define PELMAR_CMD_EDIT 141
#define PELMAR_CMD_VIEW 142

/* The Mode parameters window's labels and the About window's. */
#define PELMAR_MODE_LINE 1001
#define PELMAR_MODE_VALUE 1002
#define PELMAR_SHIFT_LINE 1003
#define PELMAR_SPEED_LINE 1004
#define PELMAR_ABOUT_TITLE 10001
#define PELMAR_ABOUT_TEXT 10002

/* The text window's commands. */
#define PELMAR_TEXT_SAVE 401
#define PELMAR_TEXT_CLOSE 402
