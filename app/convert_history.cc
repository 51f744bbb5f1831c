// SPDX-License-Identifier: MIT
#include "app/convert_history.h"

#include <algorithm>
#include <string_view>

#include "app/argument_checks.h"
#include "app/line_conversion.h"
#include "app/status_check.h"
#include "app/ticker_path.h"

namespace app {

void ConvertLines(files::TextReader& bac, files::TextWriter& stk) {
  static_assert(util::kBlockSize <= files::kPieceSlack);
  static_assert(kMaxStkLine + kWholeLineOverwrite <= files::kWriteSlack);
  // Lines put straight into the buffer end as AddLine() ends them.
  static_assert(std::string_view(kStkLineEnd) == files::kLineEnd);
  constexpr size_t kBatch = 64;
  std::string_view lines[kBatch];
  LineConverter line;
  files::LinePiece piece;
  for (;;) {
    // Whole short lines go straight from the read buffer into the write
    // buffer, as many at a time as the write buffer has room for.
    for (;;) {
      char* out = stk.Tail();
      const auto room = static_cast<size_t>(stk.End() - out);
      const size_t max = std::min(kBatch, room / kMaxStkLine + 1);
      const size_t count = bac.TakeWholeLines(lines, max);
      out = ConvertWholeLines(lines, count, out);
      CheckStatus(stk.Commit(out), Check::kWriteLine, stk.name());
      if (count < max) break;
    }
    // The next line, whatever it is, in pieces.
    line.Begin();
    do {
      CheckStatus(bac.ReadLinePiece(&piece), Check::kReadLine, bac.name());
      line.Feed(piece.text);
    } while (!piece.line_complete);
    if (line.ShouldWrite()) {
      CheckStatus(stk.AddLine(line.Output().View()), Check::kWriteLine,
                  stk.name());
    }
    if (piece.end_of_data) return;
  }
}

void ConvertHistory() {
  const Arguments arguments = ReadArguments();
  CheckArguments(arguments);
  files::TextWriter stk;
  files::TextReader bac;
  stk.Bind(JoinPath(arguments.stk_folder, arguments.ticker, ".STK"));
  bac.Bind(JoinPath(arguments.bac_folder, arguments.ticker, ".BAC"));
  CheckStatus(stk.Create(), Check::kCreateStk, stk.name());
  CheckStatus(bac.Open(), Check::kOpenBac, bac.name());
  // The replace rules that need both files: never the source itself, and a
  // new .STK never more open than the .BAC.
  CheckStatus(files::RefuseSource(stk.Identity(), bac.Identity()),
              Check::kOpenBac, bac.name());
  stk.LimitModeTo(bac.PermissionBits());
  ConvertLines(bac, stk);
  CheckStatus(bac.Close(), Check::kCloseBac, bac.name());
  CheckStatus(stk.Close(), Check::kCloseStk, stk.name());
}

}  // namespace app
