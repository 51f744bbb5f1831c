// SPDX-License-Identifier: MIT
#include "app/convert_history.h"

#include <string_view>

#include "app/argument_checks.h"
#include "app/line_conversion.h"
#include "app/parallel_conversion.h"
#include "app/status_check.h"
#include "app/ticker_path.h"

namespace app {

void ConvertLines(files::TextReader& bac, files::TextWriter& stk) {
  static_assert(util::kBlockSize <= files::kPieceSlack);
  static_assert(kMaxStkLine + kWholeLineOverwrite <= files::kWriteSlack);
  LineConverter line;
  files::LinePiece piece;
  for (;;) {
    // Whole lines go straight from the read buffer into the write buffer,
    // each one started while the write buffer is not full.
    for (;;) {
      const std::string_view in = bac.Buffered();
      const ChunkResult done = ConvertChunk(in.data(), in.data() + in.size(),
                                            false, stk.Tail(), stk.End());
      bac.Consume(done.in);
      const bool full = done.out >= stk.End();
      CheckStatus(stk.Commit(done.out), Check::kWriteLine, stk.name());
      if (done.data_ended) {
        bac.EndData();
        return;
      }
      if (!full) break;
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
  if (bac.Size() >= kParallelFrom) stk.GiveRoom(bac.Size());
  const int workers = bac.Size() >= kParallelFrom ? WorkersToUse() : 0;
  if (workers == 0 || !ConvertLinesInParallel(bac, stk, workers)) {
    ConvertLines(bac, stk);
  }
  CheckStatus(bac.Close(), Check::kCloseBac, bac.name());
  CheckStatus(stk.Close(), Check::kCloseStk, stk.name());
}

}  // namespace app
