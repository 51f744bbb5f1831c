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

std::u16string JoinCommandLine(const std::vector<std::u16string>& arguments) {
  std::u16string line;
  for (size_t n = 0; n < arguments.size(); ++n) {
    const std::u16string& argument = arguments[n];
    if (n > 0) line += u' ';
    if (n == 0) {
      line += u'"' + argument + u'"';
      continue;
    }
    if (!argument.empty() &&
        argument.find_first_of(u" \t\n\v\"") == std::u16string::npos) {
      line += argument;
      continue;
    }
    line += u'"';
    size_t slashes = 0;
    for (const char16_t c : argument) {
      if (c == u'\\') {
        ++slashes;
        continue;
      }
      // Backslashes escape only before a quotation mark: there they are
      // doubled, and one more escapes the mark itself.
      line.append(c == u'"' ? 2 * slashes + 1 : slashes, u'\\');
      slashes = 0;
      line += c;
    }
    // The closing mark is one too.
    line.append(2 * slashes, u'\\');
    line += u'"';
  }
  return line;
}

}  // namespace process
