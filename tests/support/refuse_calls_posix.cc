// SPDX-License-Identifier: MIT
// Runs a program under a seccomp filter that refuses chosen system calls with
// a chosen error, as a container's policy may:
//   refuse_calls RULE... -- PROGRAM ARGS...
// where RULE is CALL=ERRNO and CALL one of renameat2-flags (renameat2 with
// any flag), linkat-empty-path (linkat with AT_EMPTY_PATH), linkat and
// copy_file_range.
#include <errno.h>
#include <fcntl.h>
#include <seccomp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// An argument test, spelled out: the library's macros are C compound
// literals, which a C++ compiler warns of.
scmp_arg_cmp Argument(unsigned index, scmp_compare op, uint64_t a,
                      uint64_t b = 0) {
  scmp_arg_cmp cmp{};
  cmp.arg = index;
  cmp.op = op;
  cmp.datum_a = a;
  cmp.datum_b = b;
  return cmp;
}

bool AddRule(scmp_filter_ctx filter, const std::string& rule) {
  const size_t equals = rule.find('=');
  if (equals == std::string::npos) return false;
  const std::string call = rule.substr(0, equals);
  const uint32_t action = SCMP_ACT_ERRNO(
      static_cast<uint16_t>(std::atoi(rule.c_str() + equals + 1)));
  if (call == "renameat2-flags") {
    return seccomp_rule_add(filter, action, SCMP_SYS(renameat2), 1,
                            Argument(4, SCMP_CMP_NE, 0)) == 0;
  }
  if (call == "linkat-empty-path") {
    return seccomp_rule_add(filter, action, SCMP_SYS(linkat), 1,
                            Argument(4, SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH,
                                     AT_EMPTY_PATH)) == 0;
  }
  if (call == "linkat" || call == "copy_file_range") {
    return seccomp_rule_add(filter, action,
                            seccomp_syscall_resolve_name(call.c_str()), 0) == 0;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (filter == nullptr) return 125;
  int at = 1;
  for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
    if (!AddRule(filter, argv[at])) {
      std::fprintf(stderr, "refuse_calls: bad rule %s\n", argv[at]);
      return 125;
    }
  }
  if (at + 1 >= argc) {
    std::fprintf(stderr, "usage: refuse_calls RULE... -- PROGRAM ARGS...\n");
    return 125;
  }
  if (seccomp_load(filter) != 0) {
    std::fprintf(stderr, "refuse_calls: the filter was not loaded\n");
    return 125;
  }
  execv(argv[at + 1], argv + at + 1);
  std::perror("refuse_calls: exec");
  return 126;
}
