#include "process/failure_report.h"

namespace process {

std::string FailureReport(util::ErrorNumber error_number, uint32_t location) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const int number = static_cast<int>(error_number);
  std::string report = "Runtime error 000 at 0000:0000.\r\n";
  report[14] = static_cast<char>('0' + number / 100 % 10);
  report[15] = static_cast<char>('0' + number / 10 % 10);
  report[16] = static_cast<char>('0' + number % 10);
  for (int i = 0; i < 4; ++i) {
    report[21 + i] = kHex[(location >> (28 - 4 * i)) & 0xF];
    report[26 + i] = kHex[(location >> (12 - 4 * i)) & 0xF];
  }
  return report;
}

}  // namespace process
