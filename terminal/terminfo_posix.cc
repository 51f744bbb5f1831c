// SPDX-License-Identifier: MIT
#include "terminal/terminfo.h"

#include <term.h>

#include <string>

namespace terminal {
namespace {

// The capability's text without its padding ($<5>), which only a terminal
// at a slow line needs; empty where the entry has none.
std::string StringCapability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return "";
  std::string text;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (*end != '\0' && *end != '>') ++end;
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    text += *p;
  }
  return text;
}

}  // namespace

std::optional<TerminfoEntry> LookUpTerminfo(const char* term) {
  int error = 0;
  // Reads the entry and draws nothing; the descriptor only says where a
  // size would be asked, and nothing here asks.
  if (setupterm(term, -1, &error) != 0) return std::nullopt;
  TerminfoEntry entry;
  const int colours = tigetnum("colors");
  entry.colours = colours > 0 ? colours : 0;
  LineDrawingShift shift{StringCapability("enacs"), StringCapability("smacs"),
                         StringCapability("rmacs"), StringCapability("acsc")};
  if (!shift.in.empty() && !shift.out.empty() && !shift.set.empty()) {
    entry.line_drawing = std::move(shift);
  }
  del_curterm(cur_term);
  cur_term = nullptr;
  return entry;
}

}  // namespace terminal
