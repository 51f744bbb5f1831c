// SPDX-License-Identifier: MIT
// The new file's life, as an early end must know it to remove the file, and
// the hidden names it is made under. One new file at a time per process, so
// what the early-end hook (a signal handler) reads is kept here, once. Each
// change of the life is one function, which sets what the hook reads; where
// it follows a step on the file system (an entry made, renamed or removed),
// the caller keeps the end signals blocked across both, so that the hook
// never acts on a name that has just changed hands.
#ifndef BAC2STK_FILES_PENDING_FILE_POSIX_H_
#define BAC2STK_FILES_PENDING_FILE_POSIX_H_

#include <cerrno>
#include <string>
#include <string_view>

#include "files/hidden_name.h"
#include "process/error_table.h"
#include "process/signals.h"
#include "process/status.h"

namespace files {

enum class NewFileLife {
  kGone,       // none made, or none left that this run may act on
  kUnnamed,    // open without a name: it goes with its last close
  kHidden,     // under its hidden name, not in place yet
  kExchanged,  // in place; the hidden name holds what it displaced, to go
  kInPlace,    // in place; no hidden name is this run's
};

NewFileLife PendingLife();
// Returns the hidden name in the new file's folder.
// REQUIRES: PendingLife() is kHidden or kExchanged.
const char* PendingName();

// The changes of the life. REQUIRES: the end signals blocked since the step
// that made the change, where there was one.
//
// kGone, or kHidden once that name is undone: made without a name.
void MarkUnnamed();
// kGone or kUnnamed: now under `name` in `folder_fd`.
void MarkHidden(int folder_fd, std::string_view name);
// kHidden: exchanged with what stood at the name, which now has the hidden
// name and goes with it.
void MarkExchanged();
// kExchanged: exchanged back, the new file under its hidden name again.
void MarkSwappedBack();
// kHidden or kExchanged: in place, and the hidden name, if any, left to
// others or already gone.
void MarkInPlace();
// Any: nothing of this run's stands where it may act on it (removed, or
// the hidden name taken by another's entry).
void MarkGone();

// Removes the hidden name of a kHidden or kExchanged file; then kGone.
// Safe from the early-end hook.
void RemovePending();

// The salts of the names an unnamed file is linked under, tried first: a
// run whose file was unnamed until then leaves a leftover under these
// unless all were taken, so that a later run looks for leftovers at these
// names and seldom needs a listing of the folder, however many files it
// holds (leftovers_posix.cc).
inline constexpr unsigned kProbedSalts = 8;

// Returns a salt for a hidden name that others cannot guess, and a fair
// draw for the leftovers' listing; `attempt` tells tries apart where the
// system gives no randomness.
unsigned RandomSalt(int attempt);

// Gives the new file a hidden name for `leaf` in `folder_fd`: `make(name)`
// creates the entry and returns true, or returns false with errno set,
// EEXIST where the name is taken and another is to be tried. The new file
// is kHidden under it from the same breath, with the end signals out. With
// `probe_first`, the salts below kProbedSalts come first.
template <typename Make>
process::Status MakeHiddenEntry(int folder_fd, std::string_view leaf, Make make,
                                bool probe_first = false) {
  for (int attempt = 0;; ++attempt) {
    const bool fixed =
        probe_first && static_cast<unsigned>(attempt) < kProbedSalts;
    const std::string name = HiddenName<char>(
        fixed ? static_cast<unsigned>(attempt) : RandomSalt(attempt), leaf,
        NameCase::kExact);
    process::EndSignalsBlocked blocked;
    if (make(name.c_str())) {
      MarkHidden(folder_fd, name);
      return process::kOk;
    }
    if (errno != EEXIST || attempt >= 100) return process::WriteError(errno);
  }
}

}  // namespace files

#endif  // BAC2STK_FILES_PENDING_FILE_POSIX_H_
