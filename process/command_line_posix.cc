#include "process/command_line.h"

namespace process {
namespace {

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

}  // namespace process
