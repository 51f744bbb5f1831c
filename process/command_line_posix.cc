// SPDX-License-Identifier: MIT
#include "process/command_line.h"

#include <clocale>
#include <cwchar>

namespace process {
namespace {

// Keeps main()'s own argument array by pointer, copying nothing, so the views that Argument()
// gives out point into that array's strings. Characters are decoded one at a time by the C
// library, once the locale's charset is taken.
int g_argc = 0;
const char* const* g_argv = nullptr;

}  // namespace

void StartCommandLine(int argc, const char* const* argv) {
  g_argc = argc;
  g_argv = argv;
}

int ArgumentCount() { return g_argc > 0 ? g_argc - 1 : 0; }

std::string_view Argument(int n) {
  if (n < 1 || n >= g_argc || g_argv[n] == nullptr) return {};
  return g_argv[n];
}

std::u32string ArgumentCharacters(std::string_view text) {
  UseLocaleCharset();
  std::u32string characters;
  std::mbstate_t state{};
  while (!text.empty()) {
    wchar_t c = 0;
    const size_t n = std::mbrtowc(&c, text.data(), text.size(), &state);
    // -1 is an invalid sequence, -2 one that the end of the text cuts off. Either costs a single
    // byte, and decoding starts afresh at the next.
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
      characters += U'\uFFFD';
      text.remove_prefix(1);
      state = std::mbstate_t{};
      continue;
    }
    characters += static_cast<char32_t>(c);
    text.remove_prefix(n == 0 ? 1 : n);  // 0: a NUL, one byte
  }
  return characters;
}

void UseLocaleCharset() {
  static const bool taken = std::setlocale(LC_CTYPE, "") != nullptr;
  (void)taken;
}

}  // namespace process
