// SPDX-License-Identifier: MIT
#include "process/crt_arguments.h"

namespace process {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> arguments;
  size_t i = 0;
  // The program's name: up to the closing quotation mark, or to a blank.
  std::u16string name;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    if (line[i] == u'"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && IsBlank(line[i])) break;
    name += line[i];
  }
  arguments.push_back(name);
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::u16string argument;
    bool in_quotes = false;
    for (;;) {
      size_t slashes = 0;
      while (i < line.size() && line[i] == u'\\') {
        ++slashes;
        ++i;
      }
      bool copy = true;
      if (i < line.size() && line[i] == u'"') {
        if (slashes % 2 == 0) {
          // "" inside quotes is one quotation mark, and the quotes go on.
          if (in_quotes && i + 1 < line.size() && line[i + 1] == u'"') {
            ++i;
          } else {
            copy = false;
            in_quotes = !in_quotes;
          }
        }
        slashes /= 2;
      }
      argument.append(slashes, u'\\');
      if (i >= line.size() || (!in_quotes && IsBlank(line[i]))) break;
      if (copy) argument += line[i];
      ++i;
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace process
