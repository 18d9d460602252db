// Sizes, times and versions of files, binary resources of modules, and reparse points.
#include <gtest/gtest.h>

#include <exception>

#include "base/environment/environment.h"
#include "base/files/directories/directory_enum.h"
#include "base/files/operations/file_info.h"
#include "base/files/operations/file_resources.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/reparse_points.h"
#include "base/files/tests/files_fixture.h"
#include "framework/exceptions/exceptions.h"
#include "platform/modules/modules.h"
#include "platform/modules/tests/modules/pe_writer.h"

namespace plx::files {
namespace {

using testing::files_test;

class FileInfo : public files_test {
 protected:
  // A PE image with a version resource (file version 1.2.3.4) and a "FILE" resource 7, or none of them.
  std::wstring put_image(const std::string& relative, bool with_resources) {
    std::vector<rc::resource> resources;
    if (with_resources) {
      rc::version_info info;
      const std::uint16_t version[4] = {1, 2, 3, 4};
      std::copy(version, version + 4, info.file_version);
      resources.push_back({rc::resource_id::of(rc::k_rt_version), rc::resource_id::of(1), 0x0409,
                           rc::build_version_block(info)});
      resources.push_back({rc::resource_id::of(u"FILE"), rc::resource_id::of(7), 0x0409, {'M', 'Z', 0, 1, 2}});
    }
    const auto image = testing::build_pe(resources, true);
    const auto host = machine().host_c("Work/" + relative);
    std::filesystem::create_directories(host.parent_path());
    testing::write_file(host, image.bytes);
    return work(relative);
  }
  std::vector<std::wstring> temp_files() {
    std::vector<std::wstring> out;
    enum_directory(get_temp_folder(), out, L"plx*.tmp", false, false);
    return out;
  }
};

TEST_F(FileInfo, SizesAndTimes) {
  const std::wstring path = put("sized.bin", std::string(1234, 'x'));
  EXPECT_EQ(get_file_size(path), 1234u);
  HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const std::uint64_t written = environment::unix_time_to_file_time(1700000000) + 9999999;  // just before the next second
  const std::uint64_t created = environment::unix_time_to_file_time(1600000000);
  const FILETIME w{static_cast<DWORD>(written), static_cast<DWORD>(written >> 32)};
  const FILETIME c{static_cast<DWORD>(created), static_cast<DWORD>(created >> 32)};
  ASSERT_TRUE(SetFileTime(h, &c, nullptr, &w));
  CloseHandle(h);
  EXPECT_EQ(get_file_write_time(path), written);
  EXPECT_EQ(get_file_write_time_unix(path), 1700000000u);
  EXPECT_EQ(get_file_creation_time_unix(path), 1600000000u);
  flush_file(path);

  const std::wstring missing = work("missing.bin");
  struct row {
    std::function<void()> call;
    const char* text;
  } rows[] = {
      {[&] { get_file_size(missing); }, "Unable to get size of file 'C:\\Work\\missing.bin'!"},
      {[&] { get_file_write_time(missing); }, "Failed to get file write time 'C:\\Work\\missing.bin'"},
      {[&] { get_file_write_time_unix(missing); }, "Failed to get file write time 'C:\\Work\\missing.bin'"},
      {[&] { get_file_creation_time_unix(missing); }, "Failed to get file creation time"},
      {[&] { flush_file(missing); }, "Unable to open file 'C:\\Work\\missing.bin'!"},
  };
  for (const row& r : rows) {
    try {
      r.call();
      ADD_FAILURE() << r.text;
    } catch (const exceptions::error& e) {
      EXPECT_EQ(e.code(), static_cast<int>(ERROR_FILE_NOT_FOUND));
      EXPECT_STREQ(e.what(), r.text);
    }
  }
}

TEST_F(FileInfo, VersionsOfProgramsAndDrivers) {
  const file_version dll = get_version(put_image("lib.dll", true));
  EXPECT_EQ(std::vector<int>(dll.parts, dll.parts + 4), (std::vector<int>{1, 2, 3, 4}));
  // A driver is read through a temporary copy that is gone afterwards.
  const file_version sys = get_version(put_image("drv.SYS", true));
  EXPECT_EQ(sys.parts[3], 4);
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(FileInfo, VersionFailuresNestTheirCause) {
  for (const std::string name : {"plain.sys", "plain.dll", "missing.dll"}) {
    const std::wstring path = name == "missing.dll" ? work(name) : put_image(name, false);
    try {
      get_version(path);
      ADD_FAILURE() << name;
    } catch (const exceptions::error& e) {
      EXPECT_EQ(e.code(), -1);
      EXPECT_EQ(std::string(e.what()), "get_version: '" + platform::to_utf8(path) + "'");
      try {
        std::rethrow_if_nested(e);
        ADD_FAILURE() << "nothing nested";
      } catch (const exceptions::error& cause) {
        EXPECT_STREQ(cause.what(), "GetFileVersionInfoSizeW");
      }
    }
  }
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(FileInfo, DetailsOfADirectory) {
  put_image("d/app.exe", true);
  put("d/readme.txt", "12345");
  put_image("d/other.EXE", true);  // only lower-case extensions are read for versions
  std::vector<FileDetails> details;
  enum_directory_details(work("d"), details, L"*", false, false);
  ASSERT_EQ(details.size(), 3u);
  for (const FileDetails& d : details) {
    if (d.path == work("d/app.exe")) {
      EXPECT_EQ(d.version[0], 1);
      EXPECT_EQ(d.platform, 2u);  // x64
    } else if (d.path == work("d/readme.txt")) {
      EXPECT_EQ(d.size, 5u);
      EXPECT_EQ(d.platform, 0u);
    } else {
      EXPECT_EQ(d.version[0], 0);
      EXPECT_EQ(d.platform, 0u);
    }
  }
}

TEST_F(FileInfo, FileResourcesOfAModule) {
  HMODULE module = LoadLibraryExW(put_image("res.dll", true).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(load_file_resource(7, module), (std::vector<unsigned char>{'M', 'Z', 0, 1, 2}));
  try {
    load_file_resource(8, module);
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_STREQ(e.what(), "resource 8 of type FILE was not found");
  }
  FreeLibrary(module);
}

TEST_F(FileInfo, ReparseTargetsOfJunctionsAndLinks) {
  put("target/f.txt");
  ASSERT_TRUE(testing::make_junction(work("junction"), work("target")));
  ASSERT_TRUE(CreateSymbolicLinkW(work("symlink").c_str(), work("target\\f.txt").c_str(), 0));
  ASSERT_TRUE(CreateSymbolicLinkW(work("relative").c_str(), L"target\\f.txt", 0));
  struct row {
    const char* name;
    bool symlink;
    std::wstring target;
  } rows[] = {
      {"junction", false, work("target")},
      {"symlink", true, work("target\\f.txt")},
      {"relative", true, L"target\\f.txt"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(is_symlink(work(r.name)), r.symlink) << r.name;
    HANDLE h = CreateFileW(work(r.name).c_str(), SYNCHRONIZE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(get_reparse_target(h), r.target) << r.name;
    CloseHandle(h);
  }
  EXPECT_FALSE(is_symlink(work("target\\f.txt")));
  HANDLE plain = CreateFileW(work("target\\f.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  try {
    get_reparse_target(plain);
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_NOT_A_REPARSE_POINT));
  }
  CloseHandle(plain);
  try {
    is_symlink(work("none"));
    FAIL();
  } catch (const exceptions::error& e) {
    EXPECT_STREQ(e.what(), "Unable to open file 'C:\\Work\\none'!");
  }
}

}  // namespace
}  // namespace plx::files
