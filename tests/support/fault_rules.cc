// SPDX-License-Identifier: MIT
#include "tests/support/fault_rules.h"

#include <cstdio>
#include <cstring>

namespace fault_rules {
namespace {

// Decides which calls fail. Parse fills g_rules from the text; Count then raises the count of the
// name and the count of all calls, and the first rule that matches either one wins. Parse has to
// run before the first call, as Count knows only the rules stored by then.
struct Rule {
  char name[40];  // empty: counted over all calls
  long at;
  unsigned long code;
};
Rule g_rules[4];
int g_rule_count = 0;
long g_count = 0;

}  // namespace

void Parse(const char* text) {
  while (*text != '\0' && g_rule_count < 4) {
    Rule& rule = g_rules[g_rule_count];
    if (std::sscanf(text, "%ld %lu", &rule.at, &rule.code) == 2 ||
        std::sscanf(text, "%39s %ld %lu", rule.name, &rule.at, &rule.code) ==
            3) {
      ++g_rule_count;
    }
    const char* comma = std::strchr(text, ',');
    if (comma == nullptr) break;
    text = comma + 1;
  }
}

bool Count(const char* name, int* number, unsigned long* code) {
  static struct {
    const char* name;
    int count;
  } counts[32];
  *number = 0;
  for (auto& c : counts) {
    // Slots fill from the front, so reaching an empty one means the name is new.
    if (c.name == nullptr) c.name = name;
    if (std::strcmp(c.name, name) == 0) {
      *number = ++c.count;
      break;
    }
  }
  ++g_count;
  for (int i = 0; i < g_rule_count; ++i) {
    const Rule& rule = g_rules[i];
    const bool hit = rule.name[0] == '\0' ? rule.at == g_count
                                          : std::strcmp(rule.name, name) == 0 &&
                                                rule.at == *number;
    if (hit) {
      *code = rule.code;
      return true;
    }
  }
  return false;
}

}  // namespace fault_rules
