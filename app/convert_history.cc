#include "app/convert_history.h"

#include "app/argument_checks.h"
#include "app/line_conversion.h"
#include "app/status_check.h"
#include "platform/command_line.h"
#include "util/short_text.h"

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
  CheckArguments();
  const util::Text255 bac_folder = platform::Argument(1);
  const util::Text255 stk_folder = platform::Argument(2);
  const util::Text255 ticker = platform::Argument(3);
  platform::TextWriter stk;
  platform::TextReader bac;
  stk.Bind(util::Join(stk_folder, kFolderSeparator, ticker, ".STK").View());
  bac.Bind(util::Join(bac_folder, kFolderSeparator, ticker, ".BAC").View());
  CheckStatus(stk.Create(), Check::kCreateStk);
  CheckStatus(bac.Open(), Check::kOpenBac);
  ConvertLines(bac, stk);
  CheckStatus(bac.Close(), Check::kCloseBac);
  CheckStatus(stk.Close(), Check::kCloseStk);
}

}  // namespace app
