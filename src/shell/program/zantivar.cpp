// zantivar, the desktop program: its entry is the main window's unit.
#include "shell/Unit1.h"

int main(int argc, char** argv) { return ZantivarProgram(argc, argv); }
