// SPDX-License-Identifier: MIT
// The conversion of one ticker's .BAC history into its .STK file.
#ifndef BAC2STK_APP_CONVERT_HISTORY_H_
#define BAC2STK_APP_CONVERT_HISTORY_H_

#include "files/text_reader.h"
#include "files/text_writer.h"

namespace app {

// Checks the arguments, then converts; returns when both files are closed.
// A failed check or file operation ends the program instead.
void ConvertHistory();

// The line loop: converts every line of `bac` up to the end of its data and
// writes each one that is written to `stk`, in order. A failed read or write
// ends the program at its check.
void ConvertLines(files::TextReader& bac, files::TextWriter& stk);

}  // namespace app

#endif  // BAC2STK_APP_CONVERT_HISTORY_H_
