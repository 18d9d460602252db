#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/root/files/file_handles.h"
#include "base/root/files/file_views.h"
#include "base/root/files/tests/root_files_fixture.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"

namespace plx::root {
namespace {

class FileViews : public testing::root_files_test {
 protected:
  void TearDown() override {
    CloseFile(record_);
    testing::root_files_test::TearDown();
  }
  FileHandleRecord* open(const std::string& name, const std::string& content, DWORD flags) {
    const std::wstring path = make_file(name, content);
    EXPECT_EQ(OpenFile(path.c_str(), flags, &record_), 0u);
    return record_;
  }
  FileHandleRecord* record_ = nullptr;
};

bool open_handle(HANDLE h) {
  DWORD flags = 0;
  return GetHandleInformation(h, &flags);
}

TEST_F(FileViews, RegisteredViewsAreUnmappedOnceWithTheirSection) {
  FileHandleRecord* file = open("v.bin", "view content", kOpenRead);
  void* view = nullptr;
  ASSERT_EQ(MapView(kViewRead, file, &view, 0, 0, nullptr), 0u);
  EXPECT_EQ(std::memcmp(view, "view content", 12), 0);
  EXPECT_EQ(UnmapView(view, 0, nullptr), 0u);
  EXPECT_EQ(UnmapView(view, 0, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "no longer registered";

  // Untracked: the section is gone at once and only the view is unmapped later.
  ASSERT_EQ(MapView(kViewRead | kViewUntracked, file, &view, 0, 0, nullptr), 0u);
  EXPECT_EQ(UnmapView(view, 0, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(UnmapView(view, kViewUntracked, nullptr), 0u);
  EXPECT_EQ(MapView(kViewRead, nullptr, &view, 0, 0, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER))
      << "paging-file memory needs a size";
}

TEST_F(FileViews, WritableViewsGrowTheFileAndPagingMemoryWorks) {
  FileHandleRecord* file = open("w.bin", "abc", kOpenRead | kOpenWrite);
  void* view = nullptr;
  ASSERT_EQ(MapView(kViewRead | kViewReadWrite, file, &view, 8, 0, nullptr), 0u);
  std::memcpy(static_cast<char*>(view) + 3, "defgh", 5);
  ASSERT_EQ(UnmapView(view, 0, nullptr), 0u);
  EXPECT_EQ(GetFileSize64(file), 8u);
  CloseFile(record_);
  record_ = nullptr;
  EXPECT_EQ(content_of("w.bin"), "abcdefgh");

  ASSERT_EQ(MapView(kViewReadWrite, nullptr, &view, 4096, 0, nullptr), 0u);
  std::memset(view, 0x5A, 4096);
  EXPECT_EQ(static_cast<unsigned char*>(view)[4095], 0x5A);
  EXPECT_EQ(UnmapView(view, 0, nullptr), 0u);
}

TEST_F(FileViews, CallerRecordsAndRemapping) {
  FileHandleRecord* file = open("r.bin", std::string(70000, 'r') + "tail", kOpenRead);
  void* first = nullptr;
  ViewRecord own{};
  ASSERT_EQ(MapView(kViewRead, file, &first, 0, 0, &own), 0u);
  ASSERT_NE(own.section, nullptr);
  own.caller_data = 77;

  // A copy: a second section handle and a record that carries the caller's data.
  void* second = nullptr;
  ViewRecord copy{};
  ASSERT_EQ(RemapView(kViewRead, first, &own, &second, 4468, 65536, false, &copy), 0u);
  EXPECT_EQ(std::memcmp(static_cast<char*>(second) + 4464, "tail", 4), 0);
  EXPECT_NE(copy.section, own.section);
  EXPECT_EQ(copy.caller_data, 77u);
  EXPECT_EQ(UnmapView(second, 0, &copy), 0u);
  EXPECT_FALSE(open_handle(copy.section));
  EXPECT_TRUE(open_handle(own.section));

  // A record asking to keep its section.
  own.keep_section = 1;
  EXPECT_EQ(UnmapView(first, 0, &own), 0u);
  EXPECT_TRUE(open_handle(own.section));
  CloseHandle(own.section);

  // Moving a registered view: the registry then knows only the new address.
  void* moved = nullptr;
  ASSERT_EQ(MapView(kViewRead, file, &first, 0, 0, nullptr), 0u);
  ASSERT_EQ(RemapView(kViewRead, first, nullptr, &moved, 4468, 65536, true, nullptr), 0u);
  EXPECT_EQ(std::memcmp(static_cast<char*>(moved) + 4464, "tail", 4), 0);
  EXPECT_EQ(UnmapView(first, 0, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(UnmapView(moved, 0, nullptr), 0u);

  EXPECT_EQ(RemapView(kViewRead | kViewUntracked, moved, nullptr, &first, 0, 0, true, nullptr),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RemapView(kViewRead, moved, nullptr, &first, 0, 0, false, nullptr),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER))
      << "an unknown view";
}

}  // namespace
}  // namespace plx::root
