// SPDX-License-Identifier: MIT
#include "process/early_end.h"

#include <atomic>
#include <cassert>

namespace process {
namespace {

constexpr int kMaxEarlyEndHooks = 4;
// Published slot by slot: a handler sees a hook only once it is whole.
std::atomic<EarlyEndHook> g_hooks[kMaxEarlyEndHooks];
std::atomic<int> g_hook_count{0};
std::atomic<bool> g_hooks_ran{false};

}  // namespace

void AddEarlyEndHook(EarlyEndHook hook) {
  const int slot = g_hook_count.load();
  for (int i = 0; i < slot; ++i) {
    if (g_hooks[i].load() == hook) return;
  }
  assert(slot < kMaxEarlyEndHooks);
  if (slot >= kMaxEarlyEndHooks) return;
  g_hooks[slot].store(hook);
  g_hook_count.store(slot + 1);
}

void RunEarlyEndHooks() {
  if (g_hooks_ran.exchange(true)) return;
  const int count = g_hook_count.load();
  for (int i = 0; i < count; ++i) g_hooks[i].load()();
}

}  // namespace process
