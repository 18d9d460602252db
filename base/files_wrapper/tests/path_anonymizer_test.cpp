// The anonymizer hides drive letters, user names and temporary-folder names, also of extended-length paths.
#include <gtest/gtest.h>

#include <string>

#include "base/files_wrapper/path_anonymizer.h"
#include "platform/base/wide.h"

namespace plx::files {
namespace {

TEST(PathAnonymizer, HidesDriveUserAndTemporaryFolder) {
  struct row {
    const wchar_t* path;
    const wchar_t* anonymized;
  };
  const row rows[] = {
      {L"", L""},
      {L"C:\\Windows\\System32\\drivers\\x.sys", L"X:\\Windows\\System32\\drivers\\x.sys"},
      {L"d:/Data/file.txt", L"X:\\Data\\file.txt"},
      {L"C:", L"X:"},
      {L"C:\\Users\\bob\\Documents\\a.txt", L"X:\\Users\\USERNAME\\Documents\\a.txt"},
      {L"c:\\users\\Bob", L"X:\\Users\\USERNAME"},
      {L"C:/Users/bob/AppData/Local/Temp/abc123/setup.log", L"X:\\Users\\USERNAME\\AppData\\Local\\Temp\\TEMP\\setup.log"},
      {L"E:\\USERS\\anna\\appdata\\local\\temp\\{D1}\\x\\y.tmp", L"X:\\Users\\USERNAME\\AppData\\Local\\Temp\\TEMP\\x\\y.tmp"},
      {L"C:\\Users\\bob\\AppData\\Local\\Temp", L"X:\\Users\\USERNAME\\AppData\\Local\\Temp"},
      {L"C:\\Users\\bob\\AppData\\Roaming\\Temp\\k", L"X:\\Users\\USERNAME\\AppData\\Roaming\\Temp\\k"},
      {L"C:\\ProgramData\\Users\\bob", L"X:\\ProgramData\\Users\\bob"},
      {L"relative/Users/bob", L"relative\\Users\\bob"},
      {L"1:\\Users\\bob", L"1:\\Users\\bob"},
      {L"\\\\server\\share\\Users\\bob", L"\\\\server\\share\\Users\\bob"},
      // Extended-length forms keep their prefix.
      {L"\\\\?\\C:\\Users\\bob\\AppData\\Local\\Temp\\t1\\f.log", L"\\\\?\\X:\\Users\\USERNAME\\AppData\\Local\\Temp\\TEMP\\f.log"},
      {L"\\\\?\\d:\\users\\anna\\Desktop", L"\\\\?\\X:\\Users\\USERNAME\\Desktop"},
      {L"\\\\?\\C:\\Program Files\\Dorad", L"\\\\?\\X:\\Program Files\\Dorad"},
      {L"\\\\?\\UNC\\server\\share\\f", L"\\\\?\\UNC\\server\\share\\f"},
      {L"\\\\?\\", L"\\\\?\\"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(platform::to_utf8(r.path));
    EXPECT_EQ(platform::to_utf8(anonymize_path(r.path)), platform::to_utf8(r.anonymized));
  }
}

}  // namespace
}  // namespace plx::files
