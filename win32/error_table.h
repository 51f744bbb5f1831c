// Windows error codes (GetLastError) as the report's error numbers.
#ifndef BAC2STK_WIN32_ERROR_TABLE_H_
#define BAC2STK_WIN32_ERROR_TABLE_H_

namespace process {

int ErrorNumberForWindows(unsigned long code);

}  // namespace process

#endif  // BAC2STK_WIN32_ERROR_TABLE_H_
