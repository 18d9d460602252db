#include "settings/ini_store/ini_accessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "base/ini/ini_values.h"
#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "base/ini/ini_text.h"
#include "platform/windows.h"
#include "settings/accessors/tests/recorded_changes.h"
#include "settings/values/tests/failure.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings_accessor::ChangeType;
using plx::settings_accessor::IniAccessor;
using plx::settings_lite::Blob;
using plx::settings_lite::Value;

using plx::settings_accessor::testing::change_log;
using plx::settings_accessor::testing::recorded;

std::string file_text(const std::wstring& path) {
  const std::vector<std::uint8_t> bytes = plx::files::get_file_content(path);
  plx::ini::ini_encoding encoding{};
  const std::wstring text = plx::ini::decode_text(bytes.data(), bytes.size(), encoding);
  return std::string(text.begin(), text.end());  // ASCII content is enough here
}

void put_file(const std::wstring& path, const std::string& text) {
  plx::files::set_file_content(path, text.data(), text.size(), plx::files::content_create_always);
}

FILETIME write_time(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  EXPECT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
  return data.ftLastWriteTime;
}

void set_write_time(const std::wstring& path, const FILETIME& time) {
  const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
  CloseHandle(file);
}

using plx::settings_lite::testing::failure;

// The stores' watchers and periodic checks run on task-library threads, which outlive each test.
class IniStore : public plx::testing::suite_machine_test {
 protected:
  void SetUp() override {
    suite_machine_test::SetUp();
    plx::log::testing::calls().clear();
    path = folder() + L"\\settings.ini";
  }
  std::size_t logged(const std::string& text) const {
    std::size_t n = 0;
    for (const auto& call : plx::log::testing::calls_snapshot()) {
      if (std::string(call.wide.begin(), call.wide.end()) == text) ++n;
    }
    return n;
  }
  std::wstring path;
};

TEST_F(IniStore, ValuesAreStoredAsTextAndReadBackAsTextOrBlob) {
  IniAccessor store(3, path);
  store.Write(L"Common", L"Flag", Value(true));
  store.Write(L"Common", L"Number", Value(std::int64_t{-42}));
  store.Write(L"Common", L"List", Value(plx::settings_lite::WStringList{L"a;b", L"c"}));
  store.Write(L"Common", L"Bytes", Value(Blob{1, 2, 3}));
  store.Write(L"Common", L"Looks", Value(L"BLOB:AQID"));
  store.Write(L"Common", L"Li\r\nne", Value(L"one\r\ntwo"));
  store.Write(L"a/b", L"Nested", Value(L"deep"));

  const std::string text = file_text(path);
  for (const char* line : {"Flag=1", "Number=-42", "List=a\\;b;c", "Bytes=BLOB:AQID", "Line=onetwo", "[a.b]"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  EXPECT_EQ(store.Read(L"common", L"flag")->value, Value(L"1").value);
  EXPECT_TRUE(store.Read(L"Common", L"Flag")->ToBool());
  EXPECT_EQ(store.Read(L"Common", L"Bytes")->value, Value(Blob{1, 2, 3}).value);
  EXPECT_EQ(store.Read(L"Common", L"Looks")->value, Value(Blob{1, 2, 3}).value);
  EXPECT_EQ(store.Read(L"a/b", L"Nested")->ToWString(), L"deep");
  EXPECT_EQ(store.Read(L"a.b", L"Nested")->ToWString(), L"deep");
  EXPECT_FALSE(store.Read(L"a", L"Nested"));
  EXPECT_EQ(store.Enumerate(L"a/b"), std::vector<std::wstring>{L"Nested"});
  EXPECT_TRUE(store.Enumerate(L"a").empty());
  EXPECT_FALSE(store.Read(L"Common", L"Missing"));

  // A fresh store reads what the first one wrote.
  IniAccessor other(3, path);
  EXPECT_EQ(other.Read(L"Common", L"List")->ToWStringList(), (plx::settings_lite::WStringList{L"a;b", L"c"}));
  EXPECT_EQ(other.Read(L"Common", L"Number")->ToInt32(), -42);

  EXPECT_EQ(failure([&] { store.Write(L"s", L"k", Value()); }),
            std::make_pair(50, std::string("ini_accessor cannot write std::monostate to ini")));
  EXPECT_EQ(failure([&] { store.Write(L"s", L"k", Value("narrow")); }),
            std::make_pair(50, std::string("ini_accessor cannot write narrow strings to ini")));
  // A damaged Base64 text reads as an empty blob.
  plx::ini::write_string(path, L"Common", L"Bad", L"BLOB:AQI");
  IniAccessor third(3, path);
  EXPECT_EQ(third.Read(L"Common", L"Bad")->value, Value(Blob{}).value);
}

TEST_F(IniStore, AccessRightsAreChecked) {
  IniAccessor reader(1, path);
  IniAccessor writer(2, path);
  EXPECT_EQ(failure([&] { reader.Write(L"s", L"k", Value(L"v")); }),
            std::make_pair(5, "Attempt to write to ini file '" + std::string(path.begin(), path.end()) +
                                  "' without write access"));
  EXPECT_EQ(failure([&] { writer.Read(L"s", L"k"); }),
            std::make_pair(5, "Attempt to read to ini file '" + std::string(path.begin(), path.end()) +
                                  "' without read access"));
  EXPECT_EQ(failure([&] { writer.Enumerate(L"s"); }).first, 5);
  EXPECT_EQ(failure([&] { reader.DeleteValue(L"s", L"k"); }).first, 5);
  EXPECT_EQ(failure([&] { reader.DeleteSection(L"s"); }).first, 5);
}

TEST_F(IniStore, OwnChangesAreReportedOnce) {
  put_file(path, "[s]\r\nold=true\r\nkeep=1\r\n[t]\r\nx=1\r\n[t.u]\r\ny=2\r\n");
  IniAccessor store(3, path);
  change_log log;
  log.attach(store);
  EXPECT_EQ(store.Read(L"s", L"old")->ToWString(), L"true");
  EXPECT_TRUE(log.take().empty());  // the first load reports nothing

  store.Write(L"s", L"keep", Value(L"1"));     // same text: nothing written, nothing reported
  store.Write(L"s", L"keep", Value(std::int32_t{1}));
  store.Write(L"s", L"old", Value(true));      // "true" becomes "1": a change
  store.Write(L"s", L"new", Value(L"n"));
  store.DeleteValue(L"s", L"never");           // reported although missing
  store.DeleteSection(L"missing");
  store.DeleteSection(L"t");
  EXPECT_EQ(log.take(), (std::vector<recorded>{{ChangeType::Modified, L"s", L"old", Value(true)},
                                               {ChangeType::Added, L"s", L"new", Value(L"n")},
                                               {ChangeType::Removed, L"s", L"never", Value()},
                                               {ChangeType::Removed, L"t.u", L"y", Value()},
                                               {ChangeType::Removed, L"t", L"x", Value()}}));
  EXPECT_FALSE(store.Read(L"t/u", L"y"));
  EXPECT_EQ(file_text(path).find("[t"), std::string::npos);
}

// Only the section at the end of the path goes: a path with an empty part ("a/") names a section that a
// write would create inside "a", not "a" itself.
TEST_F(IniStore, DeletingASectionReportsOnlyWhatIsRemoved) {
  const struct {
    const wchar_t* section;
    std::vector<recorded> removed;
  } cases[] = {
      {L"a/", {}},
      {L"a//b", {}},
      {L"a/b", {{ChangeType::Removed, L"a.b", L"y", Value()}}},
      {L"a", {{ChangeType::Removed, L"a", L"x", Value()}}},
  };
  put_file(path, "[a]\r\nx=1\r\n[a.b]\r\ny=2\r\n");
  IniAccessor store(3, path);
  change_log log;
  log.attach(store);
  ASSERT_TRUE(store.Read(L"a", L"x"));
  for (const auto& c : cases) {
    store.DeleteSection(c.section);
    EXPECT_EQ(log.take(), c.removed) << std::wstring(c.section);
    for (const recorded& r : c.removed) EXPECT_FALSE(store.Read(r.section, r.key)) << std::wstring(c.section);
  }
  EXPECT_TRUE(log.take().empty());
}

// A file that cannot be read other than for being missing fails every lookup, not only the first, until a
// read succeeds; the failure is logged once.
TEST_F(IniStore, AnUnreadableFileFailsEveryLookupUntilItCanBeRead) {
  ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));  // a folder where the file should be
  IniAccessor store(3, path);
  for (int attempt = 0; attempt < 3; ++attempt) {
    try {
      store.Read(L"s", L"a");
      ADD_FAILURE() << "attempt " << attempt << " answered";
    } catch (const plx::exceptions::error& e) {
      EXPECT_EQ(e.code(), static_cast<int>(ERROR_ACCESS_DENIED)) << attempt;
    }
  }
  EXPECT_EQ(logged("failed to read ini file " + std::string(path.begin(), path.end())), 1u);
  ASSERT_TRUE(RemoveDirectoryW(path.c_str()));
  put_file(path, "[s]\r\na=1\r\n");
  ASSERT_TRUE(store.Read(L"s", L"a"));
  EXPECT_EQ(store.Read(L"s", L"a")->ToWString(), L"1");
}

TEST_F(IniStore, ChangesOfAnotherWriterReachTheCallback) {
  put_file(path, "[s]\r\na=1\r\nb=2\r\n");
  IniAccessor store(3, path);
  change_log log;
  log.attach(store);
  ASSERT_TRUE(store.Read(L"s", L"a"));  // first load, starts the watcher
  ASSERT_TRUE(plx::ini::write_string(path, L"s", L"a", L"changed"));
  EXPECT_EQ(log.wait_for(1), (std::vector<recorded>{{ChangeType::Modified, L"s", L"a", Value(L"changed")}}));
  EXPECT_EQ(store.Read(L"s", L"a")->ToWString(), L"changed");

  // Deleting the file removes every key, without a read failure in the log. (The other writer may have
  // replaced the file by a rename, which the watcher reports as such too.)
  const std::string detected = "detected file " + std::string(path.begin(), path.end()) + " as deleted or renamed";
  const std::size_t detected_before = logged(detected);
  ASSERT_TRUE(DeleteFileW(path.c_str()));
  auto removed = log.wait_for(2);
  std::sort(removed.begin(), removed.end(), [](const recorded& x, const recorded& y) { return x.key < y.key; });
  EXPECT_EQ(removed, (std::vector<recorded>{{ChangeType::Removed, L"s", L"a", Value()},
                                            {ChangeType::Removed, L"s", L"b", Value()}}));
  EXPECT_FALSE(store.Read(L"s", L"a"));
  EXPECT_EQ(logged(detected), detected_before + 1);
  EXPECT_EQ(logged("failed to read ini file " + std::string(path.begin(), path.end())), 0u);
}

TEST_F(IniStore, ASecondWriteWithinTheSameTimeStampIsFound) {
  put_file(path, "[s]\r\nk=AAAA\r\n");
  const FILETIME stamp = write_time(path);
  {
    // Without a watcher (monitoring and notification off) every read checks the file itself.
    IniAccessor store(3, path);
    store.DisableMonitoring();
    store.DisableNotifications();
    EXPECT_EQ(store.Read(L"s", L"k")->ToWString(), L"AAAA");
    put_file(path, "[s]\r\nk=BBBB\r\n");
    set_write_time(path, stamp);
    EXPECT_EQ(store.Read(L"s", L"k")->ToWString(), L"BBBB");
    // An older time stamp (a restored copy) is another content too.
    put_file(path, "[s]\r\nk=CCCC\r\n");
    FILETIME older = stamp;
    older.dwHighDateTime -= 1;
    set_write_time(path, older);
    EXPECT_EQ(store.Read(L"s", L"k")->ToWString(), L"CCCC");
  }
  // With a watcher that sees neither size nor time change, the periodic check's hash finds it.
  put_file(path, "[s]\r\nk=AAAA\r\n");
  const FILETIME again = write_time(path);
  IniAccessor store(3, path);
  change_log log;
  log.attach(store);
  EXPECT_EQ(store.Read(L"s", L"k")->ToWString(), L"AAAA");
  put_file(path, "[s]\r\nk=DDDD\r\n");
  set_write_time(path, again);
  EXPECT_EQ(log.wait_for(1), (std::vector<recorded>{{ChangeType::Modified, L"s", L"k", Value(L"DDDD")}}));
}

TEST_F(IniStore, AWriteIntoAMissingFolderFails) {
  const std::wstring lost = L"C:\\No\\Such\\Folder\\settings.ini";
  IniAccessor store(3, lost);
  EXPECT_FALSE(store.Read(L"s", L"k"));  // reading a missing store is no error
  EXPECT_TRUE(store.Enumerate(L"s").empty());
  EXPECT_EQ(failure([&] { store.Write(L"s", L"k", Value(L"v")); }).first, ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(failure([&] { store.DeleteValue(L"s", L"k"); }).first, ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(failure([&] { store.DeleteSection(L"s"); }).first, ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(store.Read(L"s", L"k"));
}

TEST_F(IniStore, ARefusedValueKeepsTheChangesAlreadyFound) {
  put_file(path, "[s]\r\nk=1\r\n");
  IniAccessor store(3, path);
  change_log log;
  log.attach(store);
  ASSERT_TRUE(store.Read(L"s", L"k"));
  // Same size and time, written in place: a replacing write would look like a removal to the watcher, which
  // then keeps quiet about read failures until its own check is done, and the refusal below could go unlogged.
  const FILETIME stamp = write_time(path);
  {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    plx::files::write_file_content(file, "[s]\r\nk=2\r\n", 10);
    CloseHandle(file);
  }
  set_write_time(path, stamp);
  EXPECT_EQ(failure([&] { store.Write(L"s", L"other", Value()); }).first, 50);
  EXPECT_EQ(log.wait_for(1), (std::vector<recorded>{{ChangeType::Modified, L"s", L"k", Value(L"2")}}));
  EXPECT_EQ(logged("failed to read ini file " + std::string(path.begin(), path.end())), 1u);
}

TEST_F(IniStore, TruncatedAndDamagedFilesReadWithoutFailing) {
  const struct {
    std::string bytes;
    std::optional<std::wstring> value;  // of s/k
  } cases[] = {
      {"[s]\r\nk=1\r\n[t", L"1"},
      {"[s]\r\nk=1\r\n[t]\r\nx", L"1"},
      {"[s]\r\nk=", L""},
      {"[s", std::nullopt},
      {std::string("\xFF\xFE[\0s\0]\0\n\0k\0=\0v\0\n", 17), L"v"},  // UTF-16LE with an odd last byte
      {std::string("\xFF\xFE", 2), std::nullopt},
      {std::string("\xEF\xBB", 2), std::nullopt},
      {std::string("[s]\nk=\xC3\x28\x00\x01", 10), std::wstring(L"\uFFFD(\0\u0001", 4)},  // bad UTF-8, a NUL
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    put_file(path, c.bytes);
    IniAccessor store(3, path);
    const auto value = store.Read(L"s", L"k");
    ASSERT_EQ(value.has_value(), c.value.has_value());
    if (value) {
      EXPECT_EQ(value->ToWString(), *c.value);
    }
    store.Write(L"s", L"after", Value(L"ok"));  // a damaged file can be written over
    EXPECT_EQ(IniAccessor(3, path).Read(L"s", L"after")->ToWString(), L"ok");
  }
}

TEST_F(IniStore, AFirstWriteKeepsTheOtherKeysOfTheFile) {
  put_file(path, "[s]\r\nother=1\r\n[t]\r\nx=2\r\n");
  IniAccessor store(3, path);
  store.Write(L"s", L"mine", Value(L"3"));
  IniAccessor reader(3, path);
  EXPECT_EQ(reader.Read(L"s", L"other")->ToWString(), L"1");
  EXPECT_EQ(reader.Read(L"t", L"x")->ToWString(), L"2");
  EXPECT_EQ(reader.Read(L"s", L"mine")->ToWString(), L"3");
  EXPECT_EQ(logged("failed to read file time of ini file " + std::string(path.begin(), path.end()) + ", code: 5"), 0u);
}

TEST_F(IniStore, SectionsEndingInBlanksKeepTheirIdentity) {
  put_file(path, "[a .b]\r\nk=1\r\n");
  {
    IniAccessor store(3, path);
    store.Write(L"x", L"y", Value(L"z"));
  }
  plx::ini::ini_file reread;
  ASSERT_TRUE(reread.load(path));
  EXPECT_EQ(reread.get_section_names(), (std::vector<std::wstring>{L"a ", L"x"}));
  IniAccessor store(3, path);
  EXPECT_EQ(store.Read(L"a /b", L"k")->ToWString(), L"1");
}

}  // namespace
