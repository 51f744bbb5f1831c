// SPDX-License-Identifier: MIT
#include "batch/batch_program.h"

// Passes the arguments through unchanged; what RunBatch returns becomes the exit status.
int main(int argc, char** argv) { return batch::RunBatch(argc, argv); }
