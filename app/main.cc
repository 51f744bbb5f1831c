// SPDX-License-Identifier: MIT
#include "app/main_program.h"

// Hands the command line to RunProgram() and does nothing else itself.
int main(int argc, char** argv) { app::RunProgram(argc, argv); }
