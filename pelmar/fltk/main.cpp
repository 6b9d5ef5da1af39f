// SPDX-License-Identifier: GPL-3.0-or-later
// Pelmar's entry point on FLTK: the checks before the window, then the program is its window.
#include "pelmar/fltk/pelmar_app.h"
#include "pelmar/pelmar_main.h"

int main(int argc, char** argv) { return pelmar::pelmarMain(argc, argv, pelmar::fltk::runPelmar); }
