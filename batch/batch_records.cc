// SPDX-License-Identifier: MIT
#include "batch/batch_records.h"

#include <cmath>
#include <cstdio>

#include "process/exit_status.h"
#include "util/printable_name.h"

namespace batch {
namespace {

std::string_view TrimLineEnd(std::string_view text) {
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  return text;
}

std::string_view FirstLine(std::string_view text) {
  return TrimLineEnd(text.substr(0, text.find('\n')));
}

// The reason of bac2stk's diagnostic line, "bac2stk: NAME: REASON", which
// comes last on its standard error, after the screen's text.
std::string_view Diagnostic(std::string_view errors) {
  constexpr std::string_view kPrefix = "bac2stk: ";
  size_t at = errors.rfind("\nbac2stk: ");
  if (at != std::string_view::npos) {
    ++at;
  } else if (errors.starts_with(kPrefix)) {
    at = 0;
  } else {
    return {};
  }
  return TrimLineEnd(errors.substr(at + kPrefix.size()));
}

std::string Report(const process::ChildEnd& end) {
  std::string_view report = FirstLine(end.output);
  if (report.empty()) {
    // The usage report is the screen's: its first line that is not blank.
    std::string_view rest = end.errors;
    while (!rest.empty() && report.empty()) {
      const size_t line_end = rest.find('\n');
      report = FirstLine(rest);
      while (report.starts_with(' ')) report.remove_prefix(1);
      rest.remove_prefix(line_end == std::string_view::npos ? rest.size()
                                                            : line_end + 1);
    }
    // Only the usage report stands there alone; the screen's frame is no
    // report. A break gives none: bac2stk ended on the Ctrl-C it was sent
    // too, before or after its conversion.
    if (!end.how.empty()) return {};
    if (end.status == process::kExitBreak) return "Ctrl-C";
    if (end.status != process::kExitUsage) return {};
    return std::string(report);
  }
  std::string text(report);
  const std::string_view why = Diagnostic(end.errors);
  if (!why.empty()) text += " (" + std::string(why) + ")";
  return text;
}

// The character that starts at `at` (well-formed UTF-8, as PrintableName
// makes it) and the bytes it takes.
char32_t Decode(std::string_view text, size_t at, size_t* size) {
  const auto byte = [&](size_t i) {
    return static_cast<unsigned char>(at + i < text.size() ? text[at + i] : 0);
  };
  const unsigned char lead = byte(0);
  *size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t c = *size == 1 ? lead : lead & (0x7F >> *size);
  for (size_t i = 1; i < *size; ++i) c = (c << 6) | (byte(i) & 0x3F);
  return c;
}

// East Asian wide and full-width characters and emoji take two columns.
size_t CharColumns(char32_t c) {
  const bool wide =
      (c >= 0x1100 && c <= 0x115F) ||
      (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
      (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

// The text cut where it would take more than `columns`.
std::string_view CutToColumns(std::string_view text, size_t columns) {
  size_t seen = 0;
  for (size_t i = 0, size = 0; i < text.size(); i += size) {
    seen += CharColumns(Decode(text, i, &size));
    if (seen > columns) return text.substr(0, i);
  }
  return text;
}

}  // namespace

size_t Columns(std::string_view text) {
  size_t columns = 0;
  for (size_t i = 0, size = 0; i < text.size(); i += size) {
    columns += CharColumns(Decode(text, i, &size));
  }
  return columns;
}

bool Converted(const process::ChildEnd& end) {
  return end.how.empty() && end.status == 0;
}

std::string FailureRecord(std::string_view ticker,
                          const process::ChildEnd& end) {
  std::string record = util::PrintableName(ticker) + ": ";
  record += end.how.empty() ? "status " + std::to_string(end.status) : end.how;
  const std::string report = Report(end);
  if (!report.empty()) record += ": " + util::PrintableName(report);
  return record;
}

std::string NotRunRecord(std::string_view ticker, std::string_view what,
                         std::string_view reason) {
  return util::PrintableName(ticker) + ": " + std::string(what) + ": " +
         util::PrintableName(reason);
}

std::string CountLine(const Counts& counts) {
  std::string line = std::to_string(counts.converted) + " converted, " +
                     std::to_string(counts.up_to_date) + " up to date, " +
                     std::to_string(counts.failed) + " failed";
  if (counts.interrupted) {
    line += ", " + std::to_string(counts.not_started) + " not started (" +
            std::string(counts.cause) + ")";
  }
  return line;
}

std::string ProgressLine(const Progress& progress, int width) {
  std::string line =
      std::to_string(progress.done) + "/" + std::to_string(progress.total);
  if (progress.failed > 0) {
    line += ", " + std::to_string(progress.failed) + " failed";
  }
  if (progress.seconds_left >= 0) {
    // 64 bits whatever long is (32 on Windows): an estimate made from few
    // runs may pass 2^31 seconds.
    const long long seconds = std::llround(progress.seconds_left);
    char left[32];
    if (seconds >= 3600) {
      std::snprintf(left, sizeof left, ", %lld:%02lld:%02lld left",
                    seconds / 3600, seconds / 60 % 60, seconds % 60);
    } else {
      std::snprintf(left, sizeof left, ", %lld:%02lld left", seconds / 60,
                    seconds % 60);
    }
    line += left;
  }
  // The ticker last, so that a long one is what is cut.
  if (!progress.ticker.empty()) {
    line += ", " + util::PrintableName(progress.ticker);
  }
  const size_t room = width > 1 ? static_cast<size_t>(width - 1) : 0;
  if (Columns(line) > room) line = std::string(CutToColumns(line, room));
  return line;
}

}  // namespace batch
