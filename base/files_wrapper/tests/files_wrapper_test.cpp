// The files object forwards to the file-system functions and turns their failures into codes where it
// answers codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "base/files/tests/files_fixture.h"
#include "base/files_wrapper/files_wrapper.h"
#include "framework/exceptions/exceptions.h"

namespace plx::files {
namespace {

class FilesWrapper : public testing::files_test {
 protected:
  std::shared_ptr<IFilesWrapper> files = CFilesWrapper::Factory().Create();
};

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST_F(FilesWrapper, ExistenceTellsFilesFromDirectories) {
  const std::wstring file = put("a.txt");
  const std::wstring folder = work("");
  EXPECT_TRUE(files->file_exists(file));
  EXPECT_FALSE(files->directory_exists(file));
  EXPECT_TRUE(files->directory_exists(folder));
  EXPECT_FALSE(files->file_exists(folder));
  EXPECT_FALSE(files->file_exists(work("missing")));
  EXPECT_FALSE(files->directory_exists(work("missing")));
}

TEST_F(FilesWrapper, OperationsAnswerTheLastErrorOfTheirFailure) {
  const std::wstring source = put("source.txt", "content");
  struct row {
    const char* name;
    std::function<DWORD(IFilesWrapper&)> call;
    DWORD code;
  };
  const row rows[] = {
      {"copy", [&](IFilesWrapper& f) { return f.copy_file(source, work("copy.txt"), false, 1); }, ERROR_SUCCESS},
      {"copy onto an existing file", [&](IFilesWrapper& f) { return f.copy_file(source, work("copy.txt"), false, 1); },
       ERROR_FILE_EXISTS},
      {"copy of nothing", [&](IFilesWrapper& f) { return f.copy_file(work("none"), work("x"), true, 1); },
       ERROR_FILE_NOT_FOUND},
      {"move", [&](IFilesWrapper& f) { return f.move_file(work("copy.txt"), work("moved.txt"), 1, false); },
       ERROR_SUCCESS},
      {"move of nothing", [&](IFilesWrapper& f) { return f.move_file(work("none"), work("x"), 1, true); },
       ERROR_FILE_NOT_FOUND},
      {"delete", [&](IFilesWrapper& f) { return f.delete_file(work("moved.txt"), 1); }, ERROR_SUCCESS},
      {"create directories", [&](IFilesWrapper& f) { return f.create_directories(work("d1/d2/d3")); },
       ERROR_SUCCESS},
      {"create directories over a file", [&](IFilesWrapper& f) { return f.create_directories(source); },
       ERROR_ALREADY_EXISTS},
      {"schedule a deletion at reboot", [&](IFilesWrapper& f) { return f.delete_file_at_reboot(source); },
       ERROR_SUCCESS},
      {"schedule nothing at reboot",
       [&](IFilesWrapper& f) {
         SetLastError(ERROR_SUCCESS);  // an empty path must not answer a stale success
         return f.delete_file_at_reboot(L"");
       },
       ERROR_INVALID_PARAMETER},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.call(*files), r.code);
  }
  EXPECT_EQ(read(source), "content");
  EXPECT_EQ(read(work("moved.txt")), "<missing>");
}

TEST_F(FilesWrapper, LockedWritesRefuseExistingFilesWithoutOverwrite) {
  const std::wstring path = work("sub/locked.bin");
  EXPECT_EQ(files->set_file_content_with_lock(path, bytes("first"), false), ERROR_SUCCESS)
      << "the parent folder is created";
  EXPECT_EQ(files->set_file_content_with_lock(path, bytes("second"), false), ERROR_FILE_EXISTS);
  EXPECT_EQ(files->get_file_content_with_lock(path), bytes("first"));
  EXPECT_EQ(files->set_file_content_with_lock(path, "third", 5, true), ERROR_SUCCESS);
  EXPECT_EQ(files->get_file_content(path), bytes("third"));

  files->set_file_content(path, bytes("fourth"), content_create_always);
  EXPECT_EQ(files->get_file_content_with_lock(path), bytes("fourth"));
  try {
    files->get_file_content_with_lock(work("missing.bin"));
    ADD_FAILURE() << "a missing file was read";
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_FILE_NOT_FOUND));
    EXPECT_STREQ(e.what(), "get_file_content_with_lock 'C:\\Work\\missing.bin'");
  }
}

TEST_F(FilesWrapper, UniqueNamesDefaultToTheTemporaryFolderAndTimesAreInSeconds) {
  const std::wstring temp = files->get_temp_folder();
  const std::wstring name = files->get_unique_file_name(L"", L"plx", L"tmp");
  EXPECT_EQ(name.rfind(temp + L"\\plx", 0), 0u) << platform::to_utf8(name);
  EXPECT_NE(files->get_unique_file_name(L"", L"plx", L"tmp"), name) << "the name is taken once handed out";
  EXPECT_EQ(files->get_unique_file_name(work(""), L"p", L"x").rfind(work("") + L"\\p", 0), 0u);

  const std::wstring file = put("timed.txt");
  const std::uint64_t raw = files->get_file_write_time(file);
  EXPECT_EQ(files->get_file_write_time_seconds(file), (raw - 116444736000000000ULL) / 10000000ULL);
  EXPECT_NEAR(static_cast<double>(files->get_file_creation_time_seconds(file)),
              static_cast<double>(files->get_file_write_time_seconds(file)), 1.0);
}

TEST_F(FilesWrapper, EnumerationsAndRemovalFollowTheirOptions) {
  put("tree/a.txt");
  put("tree/b.log");
  put("tree/inner/c.txt");
  const std::wstring tree = work("tree");
  auto sorted = [](std::vector<std::wstring> names) {
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(sorted(files->enum_directory(tree, false)),
            (std::vector<std::wstring>{tree + L"\\a.txt", tree + L"\\b.log", tree + L"\\inner"}));
  EXPECT_EQ(sorted(files->enum_directory(tree, L"*.txt", true, option_skip_directories)),
            (std::vector<std::wstring>{tree + L"\\a.txt", tree + L"\\inner\\c.txt"}));
  std::vector<std::wstring> seen;
  files->enum_directory(tree, L"*", [&](const std::wstring& dir, const WIN32_FIND_DATAW& entry) {
    seen.push_back(dir + L"\\" + entry.cFileName);
  }, option_recursive | option_skip_directories);
  EXPECT_EQ(sorted(seen), (std::vector<std::wstring>{tree + L"\\a.txt", tree + L"\\b.log", tree + L"\\inner\\c.txt"}));

  EXPECT_NE(files->remove_directory(tree, 0), ERROR_SUCCESS) << "not empty, not recursive";
  EXPECT_TRUE(files->directory_exists(tree));
  EXPECT_EQ(files->remove_directory(tree, option_recursive), ERROR_SUCCESS);
  EXPECT_FALSE(files->directory_exists(tree));
}

}  // namespace
}  // namespace plx::files
