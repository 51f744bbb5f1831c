// SPDX-License-Identifier: MIT
// The rules of both fault harnesses (fault_harness_posix.cc and
// fault_harness_win32.cc), which differ only in how a call fails.
// BAC2STK_FAULT holds at most four rules separated by commas: "N CODE"
// fails the N-th call of all, "NAME K CODE" the K-th call of that name,
// with the system's error code CODE.
#ifndef BAC2STK_TESTS_SUPPORT_FAULT_RULES_H_
#define BAC2STK_TESTS_SUPPORT_FAULT_RULES_H_

namespace fault_rules {

void Parse(const char* text);

// Counts a call of `name` (a string that lives as long as the program):
// `*number` is its number among the calls of that name. True, with the
// rule's code in `*code`, when a rule fails this call.
bool Count(const char* name, int* number, unsigned long* code);

}  // namespace fault_rules

#endif  // BAC2STK_TESTS_SUPPORT_FAULT_RULES_H_
