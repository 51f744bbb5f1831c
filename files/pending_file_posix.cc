// SPDX-License-Identifier: MIT
#include "files/pending_file_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cassert>

#include "files/file_calls_posix.h"
#include "process/early_end.h"

namespace files {
namespace {

// Written with the end signals blocked; the life last, after a fence, so
// that the hook never sees a name half written.
int g_folder_fd = -1;
char g_name[kMaxNameUnits + 1];
volatile sig_atomic_t g_life = static_cast<sig_atomic_t>(NewFileLife::kGone);

void SetLife(NewFileLife life) {
  std::atomic_signal_fence(std::memory_order_release);
  g_life = static_cast<sig_atomic_t>(life);
}

bool HasHiddenName(NewFileLife life) {
  return life == NewFileLife::kHidden || life == NewFileLife::kExchanged;
}

}  // namespace

NewFileLife PendingLife() { return static_cast<NewFileLife>(g_life); }

const char* PendingName() {
  assert(HasHiddenName(PendingLife()));
  return g_name;
}

void MarkUnnamed() { SetLife(NewFileLife::kUnnamed); }

void MarkHidden(int folder_fd, std::string_view name) {
  process::AddEarlyEndHook(RemovePending);
  assert(name.size() < sizeof g_name);
  g_folder_fd = folder_fd;
  snprintf(g_name, sizeof g_name, "%.*s", static_cast<int>(name.size()),
           name.data());
  SetLife(NewFileLife::kHidden);
}

void MarkExchanged() {
  assert(PendingLife() == NewFileLife::kHidden);
  SetLife(NewFileLife::kExchanged);
}

void MarkSwappedBack() {
  assert(PendingLife() == NewFileLife::kExchanged);
  SetLife(NewFileLife::kHidden);
}

void MarkInPlace() { SetLife(NewFileLife::kInPlace); }

void MarkGone() { SetLife(NewFileLife::kGone); }

void RemovePending() {
  if (HasHiddenName(static_cast<NewFileLife>(g_life))) {
    // Straight to the system: the harness's table is not for handlers.
    unlinkat(g_folder_fd, g_name, 0);
    g_life = static_cast<sig_atomic_t>(NewFileLife::kGone);
  }
}

unsigned RandomSalt(int attempt) {
  unsigned int salt = 0;
  const FileCalls& calls = ActiveFileCalls();
  if (calls.random == nullptr ||
      calls.random(&salt, sizeof salt) != sizeof salt) {
    // The clock makes the name hard to guess where the process is known.
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    salt = static_cast<unsigned int>(getpid()) * 7919u +
           static_cast<unsigned int>(now.tv_nsec) * 2654435761u +
           static_cast<unsigned int>(attempt);
  }
  return salt;
}

}  // namespace files
