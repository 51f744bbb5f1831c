#include "app/convert_history.h"

#include "app/argument_checks.h"
#include "app/line_conversion.h"
#include "app/status_check.h"
#include "util/path_join.h"

namespace app {

void ConvertLines(platform::TextReader& bac, platform::TextWriter& stk) {
  LineConverter line;
  platform::LinePiece piece;
  do {
    line.Begin();
    do {
      CheckStatus(bac.ReadLinePiece(&piece), Check::kReadLine);
      line.Feed(piece.text);
    } while (!piece.line_complete);
    if (line.IsWritten()) {
      CheckStatus(stk.WriteLine(line.Output().View()), Check::kWriteLine);
    }
  } while (!piece.end_of_data);
}

void ConvertHistory() {
  const Arguments arguments = ReadArguments();
  CheckArguments(arguments);
  platform::TextWriter stk;
  platform::TextReader bac;
  stk.Bind(util::JoinPath(arguments.stk_folder, arguments.ticker, ".STK"));
  bac.Bind(util::JoinPath(arguments.bac_folder, arguments.ticker, ".BAC"));
  CheckStatus(stk.Create(), Check::kCreateStk);
  CheckStatus(bac.Open(), Check::kOpenBac);
  ConvertLines(bac, stk);
  CheckStatus(bac.Close(), Check::kCloseBac);
  CheckStatus(stk.Close(), Check::kCloseStk);
}

}  // namespace app
