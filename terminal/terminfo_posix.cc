// SPDX-License-Identifier: MIT
#include "terminal/terminfo.h"

#include <dlfcn.h>
#include <term.h>

#include <string>

namespace terminal {
namespace {

// libtinfo is opened only here, where a terminal is there to draw on: a run
// without one (a script's, a folder's) never maps it nor binds its symbols.
struct Tinfo {
  decltype(&setupterm) setup;
  decltype(&tigetnum) number;
  decltype(&tigetstr) text;
  decltype(&set_curterm) set_current;
  decltype(&del_curterm) remove;
};

template <typename F>
bool Bind(void* library, const char* name, F* f) {
  *f = reinterpret_cast<F>(dlsym(library, name));
  return *f != nullptr;
}

// Nothing where the library or one of its functions cannot be had: the hand
// list stands in then, as for a TERM the database lacks.
const Tinfo* OpenTinfo() {
  static const Tinfo* const tinfo = []() -> const Tinfo* {
    void* library = dlopen(BAC2STK_TINFO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static Tinfo t;
    if (!Bind(library, "setupterm", &t.setup) ||
        !Bind(library, "tigetnum", &t.number) ||
        !Bind(library, "tigetstr", &t.text) ||
        !Bind(library, "set_curterm", &t.set_current) ||
        !Bind(library, "del_curterm", &t.remove)) {
      dlclose(library);
      return nullptr;
    }
    return &t;
  }();
  return tinfo;
}

// The capability's text without its padding ($<5>), which only a terminal
// at a slow line needs; empty where the entry has none.
std::string StringCapability(const Tinfo& tinfo, const char* name) {
  const char* value = tinfo.text(name);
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
  const Tinfo* tinfo = OpenTinfo();
  if (tinfo == nullptr) return std::nullopt;
  int error = 0;
  // Reads the entry and draws nothing; the descriptor only says where a
  // size would be asked, and nothing here asks.
  if (tinfo->setup(term, -1, &error) != 0) return std::nullopt;
  TerminfoEntry entry;
  const int colours = tinfo->number("colors");
  entry.colours = colours > 0 ? colours : 0;
  LineDrawingShift shift{
      StringCapability(*tinfo, "enacs"), StringCapability(*tinfo, "smacs"),
      StringCapability(*tinfo, "rmacs"), StringCapability(*tinfo, "acsc")};
  if (!shift.in.empty() && !shift.out.empty() && !shift.set.empty()) {
    entry.line_drawing = std::move(shift);
  }
  tinfo->remove(tinfo->set_current(nullptr));
  return entry;
}

}  // namespace terminal
