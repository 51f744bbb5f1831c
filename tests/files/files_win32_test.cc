// SPDX-License-Identifier: MIT
// The Windows file layer on real files: names, the path probe, the reader
// and the replacement of the output file.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "files/file_names.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/path_probe.h"
#include "files/replace_rules_win32.h"
#include "files/system_path_win32.h"
#include "util/utf16.h"

namespace files {
namespace {

namespace fs = std::filesystem;
using process::ErrorNumber;

// Drives the Windows file layer and then looks at the disk by other means, so that the layer does
// not vouch for itself. The tests of SystemPath, SymbolicLinkTarget and FileOfFolder only compare
// strings; those on FilesTest work in a folder of their own. There Write sets up the old state,
// Replace or an OutputFile makes the change, and Read, Attributes and Entries show what became of
// the target and whether anything else was left behind. Names are UTF-8 until Wide turns them into
// UTF-16 for direct system calls.
std::wstring Wide(const std::string& text) {
  const std::u16string wide = util::Utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

// The C++ library's remove_all stops at MAX_PATH.
void RemoveTree(const std::wstring& path) {
  // A read-only attribute, which some tests set, would make the deletion fail, so it is cleared
  // first, here and for each file below.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      // These two entries stand for the folder itself and its parent, so they must not be taken
      // for children to delete.
      if (name == L"." || name == L"..") continue;
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTree(path + L"\\" + name);
      } else {
        SetFileAttributesW((path + L"\\" + name).c_str(),
                           FILE_ATTRIBUTE_NORMAL);
        DeleteFileW((path + L"\\" + name).c_str());
      }
    } while (FindNextFileW(search, &entry));
    // An open search keeps a handle on the folder, which would get in the way of removing it, so
    // this comes before RemoveDirectoryW.
    FindClose(search);
  }
  // Results are ignored throughout, so a tree that does not exist is simply left at that. SetUp
  // relies on this when a test runs for the first time.
  RemoveDirectoryW(path.c_str());
}

// Gives each test a folder under the system's temporary one, named after the test, so that the
// exact listings from Entries cannot pick up another test's files.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ =
        (fs::temp_directory_path() / "bac2stk-files" / info->name()).string();
    // Clears the folder here as well as in TearDown, because a run that crashed never got that
    // far. The "\\?\" prefix lifts the MAX_PATH limit for the deep trees some tests build.
    RemoveTree(L"\\\\?\\" + Wide(dir_));
    fs::create_directories(dir_);
  }
  void TearDown() override { RemoveTree(L"\\\\?\\" + Wide(dir_)); }

  std::string At(const std::string& name) const { return dir_ + "\\" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement. A handle still open could make the layer under test refuse the file.
    std::ofstream(fs::path(Wide(At(name))), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    // Binary mode keeps "\r\n" as two bytes; text mode would hide a wrong line end.
    std::ifstream in(fs::path(Wide(At(name))), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  DWORD Attributes(const std::string& name) const {
    return GetFileAttributesW(Wide(At(name)).c_str());
  }
  // What is left in the folder besides `keep`.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    // The order of a directory listing is not specified. Sorting goes by byte value: "." comes
    // before capitals and capitals before small letters, which is why "file" stands after "RO.STK"
    // in an expected list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Writes `bytes` through an OutputFile; the status of the first step that
  // fails.
  process::Status Replace(const std::string& name, const std::string& bytes) {
    // Takes a whole name, so callers pass it through At. On an early return `file` is destroyed
    // without Close, which gives up the new contents and leaves the old file in place.
    OutputFile file;
    if (process::Status s = file.Create(name); !s.ok()) return s;
    if (process::Status s = file.Write(bytes.data(), bytes.size()); !s.ok()) {
      return s;
    }
    return file.Close();
  }

  std::string dir_;
};

// After "\\?\" the system no longer interprets "/", "." or "..", so SystemPath has to settle them
// itself: "C:/a/./b/../c" becomes "\\?\C:\a\c". Device names are refused even with an extension,
// and so is a colon after the drive's, which would name a stream.
TEST(SystemPathTest, WholeNamesInTheLongForm) {
  const struct {
    std::string name;
    std::wstring path;  // empty: no file's name
  } cases[] = {
      {"C:\\HIST\\BACKUP/IBM.BAC", L"\\\\?\\C:\\HIST\\BACKUP\\IBM.BAC"},
      {"C:/a/./b/../c", L"\\\\?\\C:\\a\\c"},
      {"\\\\server\\share\\hist/IBM.BAC",
       L"\\\\?\\UNC\\server\\share\\hist\\IBM.BAC"},
      {"//server/share/x", L"\\\\?\\UNC\\server\\share\\x"},
      {"\\\\?\\C:\\long/IBM.BAC", L"\\\\?\\C:\\long\\IBM.BAC"},
      // A folder's closing "\" but a root's.
      {"\\\\?\\C:\\long\\", L"\\\\?\\C:\\long"},
      {"\\\\?\\C:\\", L"\\\\?\\C:\\"},
      {"\\\\?\\UNC\\server\\share\\", L"\\\\?\\UNC\\server\\share\\"},
      {"\\\\?\\UNC\\server\\share\\x\\", L"\\\\?\\UNC\\server\\share\\x"},
      {"C:\\x\\M\xC3\xBCller", L"\\\\?\\C:\\x\\M\u00FCller"},
      {"C:\\x\\CON", L""},
      {"C:\\x\\com1.stk", L""},
      {"C:\\x\\IBM:s.BAC", L""},
      {"", L""},
  };
  for (const auto& c : cases) {
    // Starts empty, and a refused name expects it empty, so the second check also shows that a
    // refusal writes nothing here.
    std::wstring path;
    EXPECT_EQ(SystemPath(c.name, &path), !c.path.empty()) << c.name;
    EXPECT_EQ(path, c.path) << c.name;
  }
}

// What FSCTL_GET_REPARSE_POINT gives for a reparse point with the tag
// `tag` whose substitute name is `name`.
std::string ReparseData(uint32_t tag, const std::wstring& name,
                        uint32_t flags) {
  // The 20 bytes are the fixed part of a symbolic link's data; the name follows them. The bytes
  // not set below stay zero, among them the substitute name's offset, so that name starts right at
  // byte 20.
  std::string data(20, '\0');
  // Lengths in reparse data count bytes, not characters: a name of 16 characters gives 32.
  const auto bytes = static_cast<uint16_t>(name.size() * sizeof(wchar_t));
  std::memcpy(&data[0], &tag, 4);
  std::memcpy(&data[10], &bytes, 2);  // the substitute name's length
  std::memcpy(&data[12], &bytes, 2);  // the print name's place, after it
  std::memcpy(&data[16], &flags, 4);
  data.append(reinterpret_cast<const char*>(name.data()), bytes);
  return data;
}

// The file a dangling link names (W2): Wine makes no such links, so its
// reparse data is read here from made-up bytes.
// Checks W2.
TEST(SymbolicLinkTargetTest, TheFileTheLinkNames) {
  constexpr uint32_t kSymlink = 0xA000000C;
  constexpr uint32_t kMountPoint = 0xA0000003;
  const std::wstring link = L"\\\\?\\C:\\a\\b\\IBM.STK";
  const std::wstring share_link = L"\\\\?\\UNC\\srv\\share\\d\\IBM.STK";
  const struct {
    std::string data;
    std::wstring link;
    std::wstring named;  // empty: not a symbolic link's
  } cases[] = {
      {ReparseData(kSymlink, L"\\??\\C:\\x\\IBM.STK", 0), link,
       L"\\\\?\\C:\\x\\IBM.STK"},
      {ReparseData(kSymlink, L"\\??\\UNC\\srv\\share\\IBM.STK", 0), link,
       L"\\\\?\\UNC\\srv\\share\\IBM.STK"},
      {ReparseData(kSymlink, L"..\\y\\IBM.STK", 1), link,
       L"\\\\?\\C:\\a\\y\\IBM.STK"},
      {ReparseData(kSymlink, L"OLD.STK", 1), link, L"\\\\?\\C:\\a\\b\\OLD.STK"},
      {ReparseData(kSymlink, L"..\\IBM.STK", 1), share_link,
       L"\\\\?\\UNC\\srv\\share\\IBM.STK"},
      {ReparseData(kMountPoint, L"\\??\\C:\\x", 0), link, L""},
      {ReparseData(kSymlink, L"\\??\\C:\\x\\IBM.STK", 0).substr(0, 30), link,
       L""},
  };
  for (const auto& c : cases) {
    std::wstring named;
    EXPECT_EQ(SymbolicLinkTarget(c.data.data(), c.data.size(), c.link, &named),
              !c.named.empty())
        << c.data.size();
    // What a refusal leaves in `named` is not part of the contract tested here.
    if (!c.named.empty()) {
      EXPECT_EQ(named, c.named);
    }
  }
}

// Windows drops closing dots and spaces from the last part of a path but keeps a space inside it.
// Joining "bac " and the file as they stand would thus name another folder than "bac " does alone,
// so FileOfFolder trims first. "C:" gets no separator, since "C:\" would be the root instead of
// the drive's current folder.
TEST(FileOfFolderTest, OneSeparatorAndTheFolderAsTheSystemReadsIt) {
  const struct {
    std::string folder;
    std::string name;
  } cases[] = {
      {"C:\\HIST\\BACKUP", "C:\\HIST\\BACKUP\\IBM.BAC"},
      {"C:/hist/backup/", "C:\\hist\\backup\\IBM.BAC"},
      {"bac ", "bac\\IBM.BAC"},
      {"bac. .", "bac\\IBM.BAC"},
      {"a\\b. \\c.", "a\\b. \\c\\IBM.BAC"},  // only the last part's
      {"bac \\", "bac \\IBM.BAC"},           // a closing "\" keeps it
      {".", ".\\IBM.BAC"},
      {"..", "..\\IBM.BAC"},
      {"x\\...", "x\\IBM.BAC"},
      {"C:", "C:IBM.BAC"},  // the drive's current folder
      {"C:\\", "C:\\IBM.BAC"},
      {"C:hist ", "C:hist\\IBM.BAC"},
      {"\\\\?\\C:\\x \\", "\\\\?\\C:\\x \\IBM.BAC"},
      {"\\\\?\\C:\\x ", "\\\\?\\C:\\x \\IBM.BAC"},  // taken as it is
      // A run of separators is one, but for a UNC name's first two.
      {"ro2//", "ro2\\IBM.BAC"},
      {"C:\\\\hist\\/\\back", "C:\\hist\\back\\IBM.BAC"},
      {"\\\\server\\\\share\\", "\\\\server\\share\\IBM.BAC"},
      {"//server/share", "\\\\server\\share\\IBM.BAC"},
      {"\\\\?\\C:\\x\\\\", "\\\\?\\C:\\x\\\\IBM.BAC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileOfFolder(c.folder, "IBM.BAC"), c.name) << c.folder;
  }
}

// The folder check and the open of a file in it reach the same folder,
// however the folder is spelled.
TEST_F(FilesTest, TheFileIsLookedForInTheFolderChecked) {
  fs::create_directory(At("bac"));
  Write("bac\\IBM.BAC", "x");
  std::string slashed = At("bac");
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const std::string long_form = "\\\\?\\" + At("bac");
  const std::string folders[] = {
      At("bac"),          At("bac "),          At("bac."),
      At("bac. ."),       At("bac\\"),         slashed,
      slashed + "/",      long_form,           long_form + "\\",
      At("bac\\..\\bac"), At("bac\\..\\bac "), slashed + "//",
      At("bac\\\\")};
  for (const std::string& folder : folders) {
    EXPECT_TRUE(PathExists(folder)) << folder;
    const std::string name = FileOfFolder(folder, "IBM.BAC");
    EXPECT_TRUE(PathExists(name)) << name;
    // Two positive probes could still have found different folders, so the system paths are
    // compared as well.
    std::wstring checked, opened;
    ASSERT_TRUE(SystemPath(folder, &checked)) << folder;
    ASSERT_TRUE(SystemPath(name, &opened)) << name;
    // Where a closing separator is still there, it goes, so that exactly one stands before the
    // file's name.
    if (checked.ends_with(L'\\')) checked.pop_back();
    EXPECT_EQ(opened, checked + L"\\IBM.BAC") << folder;
  }
  // "X:" is the current folder of drive X, for the check and the open.
  const std::wstring before = fs::current_path().wstring();
  // The current folder belongs to the whole process and cannot be deleted while it is in use, so
  // it is set back below, before TearDown removes the tree.
  ASSERT_TRUE(SetCurrentDirectoryW(Wide(At("bac")).c_str()));
  const std::string drive = dir_.substr(0, 2);
  EXPECT_TRUE(PathExists(drive));
  EXPECT_TRUE(PathExists(FileOfFolder(drive, "IBM.BAC")));
  SetCurrentDirectoryW(before.c_str());
}

TEST_F(FilesTest, PathExistsForEveryKindOfEntry) {
  fs::create_directory(At("folder"));
  Write("plain", "x");
  Write("hidden", "x");
  SetFileAttributesW(Wide(At("hidden")).c_str(), FILE_ATTRIBUTE_HIDDEN);
  Write("readonly", "x");
  SetFileAttributesW(Wide(At("readonly")).c_str(), FILE_ATTRIBUTE_READONLY);
  Write("M\xC3\xBCller.BAC", "x");
  std::string deep = dir_;
  // Six parts of 61 characters, separator included, add 366 to `dir_`, which passes MAX_PATH (260)
  // wherever the temporary folder is.
  for (int i = 0; i < 6; ++i) deep += "\\" + std::string(60, char('a' + i));
  ASSERT_GT(deep.size(), 300u);
  fs::create_directories(fs::path(L"\\\\?\\" + Wide(deep)));
  std::string slashed = dir_;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  // Some rows are names for which the system could answer about something else: a search for "pl*"
  // would find "plain", "plain:x" is a stream of an existing file, and "nul.bac" may be taken for
  // the device NUL. None of them counts as an entry of the folder.
  const struct {
    std::string path;
    bool exists;
  } cases[] = {
      {At("folder"), true},
      {At("plain"), true},
      {At("hidden"), true},
      {At("readonly"), true},
      {At("FOLDER"), true},
      {At("PLAIN"), true},
      {At("m\xC3\xBCller.bac"), true},
      {slashed + "/plain", true},
      {dir_ + "/folder\\..\\plain", true},
      {At("folder\\"), true},
      {deep, true},
      {deep + "\\missing", false},
      {At("missing"), false},
      {At("missing\\plain"), false},
      {At("plain\\x"), false},
      {At("pl*"), false},  // wildcards are no pattern
      {At("pl?in"), false},
      {At("plain:x"), false},  // a stream, not the file
      {At("CON"), false},
      {At("nul.bac"), false},
      {At("COM1.STK"), false},
      {At("lpt9"), false},
      {"NUL", false},
      {"C:\\", true},
      {"C:/", true},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathExists(c.path), c.exists) << c.path;
  }
}

// The error tells a missing file from a missing folder on the way to it. A device name counts as
// not found when reading, while RefusalsKeepTheOldFile expects access denied for one when writing.
TEST_F(FilesTest, InputFileOpensFilesOnly) {
  Write("IBM.BAC", "abc");
  fs::create_directory(At("DIR.BAC"));
  const struct {
    std::string name;
    ErrorNumber error;
  } cases[] = {
      {"ibm.bac", ErrorNumber::kNone},
      {"MISSING.BAC", ErrorNumber::kFileNotFound},
      {"missing\\IBM.BAC", ErrorNumber::kPathNotFound},
      {"DIR.BAC", ErrorNumber::kAccessDenied},
      {"CON.BAC", ErrorNumber::kFileNotFound},
  };
  for (const auto& c : cases) {
    InputFile file;
    EXPECT_EQ(file.Open(At(c.name)).number(), c.error) << c.name;
    if (c.error == ErrorNumber::kNone) {
      char buffer[16];
      size_t got = 0;
      ASSERT_TRUE(file.Read(buffer, sizeof buffer, &got).ok());
      EXPECT_EQ(std::string(buffer, got), "abc");
      // The end of the file is no error: the read succeeds with 0 bytes, and that is how a caller
      // knows to stop.
      ASSERT_TRUE(file.Read(buffer, sizeof buffer, &got).ok());
      EXPECT_EQ(got, 0u);
      EXPECT_TRUE(file.Close().ok());
    }
  }
}

// Checks W2, W6, W7.
TEST_F(FilesTest, ReplacesOnlyWhenClosedAndKeepsAttributes) {
  Write("ibm.stk", "old");
  SetFileAttributesW(Wide(At("ibm.stk")).c_str(), FILE_ATTRIBUTE_HIDDEN);
  {
    OutputFile file;
    // The target is spelled in capitals although the file on disk is not. The names match without
    // regard to case, and the listing below shows that the old spelling survives the replacement.
    ASSERT_TRUE(file.Create(At("IBM.STK")).ok());
    ASSERT_TRUE(file.Write("new\r\n", 5).ok());
    // Until the close the old file stands, and the new one has no name that
    // a listing shows as a file of the folder's own.
    EXPECT_EQ(Read("ibm.stk"), "old");
    ASSERT_TRUE(file.Close().ok());
  }
  EXPECT_EQ(Read("ibm.stk"), "new\r\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"ibm.stk"});
  // The hidden attribute comes from the old file, and the archive one is added as for any file
  // just written; the new file below has the archive one alone.
  EXPECT_EQ(Attributes("ibm.stk"),
            DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE});
  ASSERT_TRUE(Replace(At("NEW.STK"), "x").ok());
  EXPECT_EQ(Attributes("NEW.STK"), DWORD{FILE_ATTRIBUTE_ARCHIVE});
}

// Checks W1, W2, W3, W4, W5.
TEST_F(FilesTest, RefusalsKeepTheOldFile) {
  Write("RO.STK", "old");
  SetFileAttributesW(Wide(At("RO.STK")).c_str(), FILE_ATTRIBUTE_READONLY);
  fs::create_directory(At("DIR.STK"));
  Write("file", "x");
  Write("HELD.STK", "old");
  // Sharing only reads keeps everyone else from opening the file for writing or deletion as long
  // as this handle is open.
  const HANDLE held =
      CreateFileW(Wide(At("HELD.STK")).c_str(), GENERIC_READ, FILE_SHARE_READ,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const struct {
    std::string name;
    ErrorNumber error;
  } cases[] = {
      {"RO.STK", ErrorNumber::kAccessDenied},
      {"DIR.STK", ErrorNumber::kAccessDenied},
      {"missing\\IBM.STK", ErrorNumber::kPathNotFound},
      {"file\\IBM.STK", ErrorNumber::kPathNotFound},
      {"NUL.STK", ErrorNumber::kAccessDenied},
      {"HELD.STK", ErrorNumber::kAccessDenied},
  };
  for (const auto& c : cases) {
    // Replace gives the first failure of its three steps, so this fixes the error but not the step
    // that reports it.
    EXPECT_EQ(Replace(At(c.name), "new").number(), c.error) << c.name;
  }
  CloseHandle(held);
  EXPECT_EQ(Read("RO.STK"), "old");
  EXPECT_EQ(Read("HELD.STK"), "old");
  // The listing also proves that no refused attempt left a temporary file behind.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"DIR.STK", "HELD.STK",
                                                 "RO.STK", "file"}));
}

// Another program holds the .STK: refused at the create check unless it
// lets others write and delete the file; held with all sharing, it is
// replaced, at once where the volume renames over open files, else once
// the holder lets go within the wait.
// Checks W5.
TEST_F(FilesTest, AFileAnotherProgramHoldsIsWaitedForOrRefused) {
  Write("IBM.STK", "old");
  auto hold = [&](DWORD sharing) {
    return CreateFileW(Wide(At("IBM.STK")).c_str(), GENERIC_READ, sharing,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  };
  // The sharing bits are 1 for read, 2 for write and 4 for delete. Each of these values lacks
  // write, delete or both: 3 has no delete and 5 no write. Only 7, used further down, has them
  // all.
  for (const DWORD sharing : {0, 1, 3, 5}) {
    const HANDLE held = hold(sharing);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    OutputFile file;
    EXPECT_EQ(file.Create(At("IBM.STK")).number(), ErrorNumber::kAccessDenied)
        << sharing;
    // Must be closed before the next round: a handle that shares nothing would make the next
    // hold() fail and end the test.
    CloseHandle(held);
  }
  // Let go after 300 ms, before the create check's wait is over.
  const HANDLE held =
      hold(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // From here on the thread owns the handle and closes it while Replace is at work on the main
  // thread.
  std::thread holder([held] {
    Sleep(300);
    CloseHandle(held);
  });
  // EXPECT, not ASSERT: an ASSERT would return before the join, and destroying a thread that is
  // still joinable ends the whole program.
  EXPECT_TRUE(Replace(At("IBM.STK"), "new").ok());
  holder.join();
  EXPECT_EQ(Read("IBM.STK"), "new");
  EXPECT_EQ(Entries(), std::vector<std::string>{"IBM.STK"});
}

// Checks W8.
TEST_F(FilesTest, LeftoversOfTheTargetGoUnlessARunHoldsThem) {
  // A temporary name is made of the prefix, eight digits and the target's name, which is compared
  // without regard to case. Only the first two files fit IBM.STK; the third belongs to another
  // target and the fourth lacks the form, so both must stay.
  Write(".bac2stk-0000abcd-IBM.STK", "killed");
  Write(".bac2stk-0000beef-ibm.stk", "running");
  Write(".bac2stk-0000cafe-MSFT.STK", "another target's");
  Write(".bac2stk-other", "not ours");
  // Plays a run still at work: with this handle open nobody else can delete the file, so the
  // cleanup has to pass over it without failing the replacement.
  const HANDLE held = CreateFileW(Wide(At(".bac2stk-0000beef-ibm.stk")).c_str(),
                                  GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(Replace(At("IBM.STK"), "new").ok());
  EXPECT_EQ(Entries(), (std::vector<std::string>{".bac2stk-0000beef-ibm.stk",
                                                 ".bac2stk-0000cafe-MSFT.STK",
                                                 ".bac2stk-other", "IBM.STK"}));
  CloseHandle(held);
  // With the handle gone, the same file counts as a leftover, and the next replacement of IBM.STK
  // removes it.
  ASSERT_TRUE(Replace(At("IBM.STK"), "new").ok());
  EXPECT_EQ(Entries(), (std::vector<std::string>{".bac2stk-0000cafe-MSFT.STK",
                                                 ".bac2stk-other", "IBM.STK"}));
}

// Checks W8.
TEST_F(FilesTest, AFileNeverClosedLeavesNothing) {
  Write("IBM.STK", "old");
  {
    // Goes out of scope without Close, as when a conversion stops halfway, so the destructor has
    // to get rid of the new file.
    OutputFile file;
    ASSERT_TRUE(file.Create(At("IBM.STK")).ok());
    ASSERT_TRUE(file.Write("new", 3).ok());
  }
  EXPECT_EQ(Read("IBM.STK"), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"IBM.STK"});
}

TEST_F(FilesTest, NamesPastMaxPath) {
  std::string deep = dir_;
  // Five parts of 71 characters and 45 for the file make 400 on top of `dir_`. It takes many parts
  // to get there, because a single one may not exceed 255.
  for (int i = 0; i < 5; ++i) deep += "\\" + std::string(70, char('a' + i));
  fs::create_directories(fs::path(L"\\\\?\\" + Wide(deep)));
  const std::string name = deep + "\\" + std::string(40, 'T') + ".STK";
  ASSERT_GT(name.size(), 400u);
  ASSERT_TRUE(Replace(name, "one").ok());
  // The first call made a new file; this one has to replace an existing one, so both ways are
  // tried with a long name. Comparing value() with 0 puts the error number into the failure
  // message.
  ASSERT_EQ(Replace(name, "two").value(), 0);
  InputFile file;
  ASSERT_TRUE(file.Open(name).ok());
  char buffer[8];
  size_t got = 0;
  ASSERT_TRUE(file.Read(buffer, sizeof buffer, &got).ok());
  EXPECT_EQ(std::string(buffer, got), "two");
  EXPECT_TRUE(file.Close().ok());
}

}  // namespace
}  // namespace files
