// SPDX-License-Identifier: MIT
#include "batch/batch_program.h"
#include "process/window_wait.h"

int main(int argc, char** argv) {
  const int status = batch::RunBatch(argc, argv);
  // Double-clicked, or given folders dropped on it: the list and the count
  // stay until a key.
  process::WaitWhereTheWindowCloses();
  return status;
}
