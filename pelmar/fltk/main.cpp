// Pelmar's entry point: the program is its window.
#include "pelmar/fltk/pelmar_app.h"

int main() { return pelmar::fltk::runPelmar(); }
