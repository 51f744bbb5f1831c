// SPDX-License-Identifier: MIT
// The build without terminfo (BAC2STK_TERMINFO=OFF, for a system without
// libtinfo): every TERM takes the hand list, as one without an entry does.
#include "terminal/terminfo.h"

namespace terminal {

std::optional<TerminfoEntry> LookUpTerminfo(const char*) { return std::nullopt; }

}  // namespace terminal
