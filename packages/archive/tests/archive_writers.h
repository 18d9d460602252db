// Archives made at test time: 7z through libarchive's writer, zip through minizip's, with whatever names
// and kinds a test asks for (hostile ones included), written into the machine.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"

namespace plx::packers::test {

struct TestEntry {
  std::string name;  // UTF-8, as stored
  std::string data;
  enum Kind { kFile, kDirectory, kSymlink } kind = kFile;
};

inline std::vector<std::uint8_t> Make7z(const std::vector<TestEntry>& entries, bool solid = true) {
  std::vector<std::uint8_t> bytes(1 << 20);
  std::size_t used = 0;
  archive* writer = archive_write_new();
  EXPECT_EQ(archive_write_set_format_7zip(writer), ARCHIVE_OK);
  if (!solid) archive_write_set_format_option(writer, "7zip", "compression", "store");
  EXPECT_EQ(archive_write_open_memory(writer, bytes.data(), bytes.size(), &used), ARCHIVE_OK);
  for (const TestEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname_utf8(entry, e.name.c_str());
    archive_entry_set_perm(entry, 0644);
    if (e.kind == TestEntry::kDirectory) {
      archive_entry_set_filetype(entry, AE_IFDIR);
    } else if (e.kind == TestEntry::kSymlink) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, e.data.c_str());
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
    }
    EXPECT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << e.name;
    if (e.kind == TestEntry::kFile && !e.data.empty()) {
      EXPECT_EQ(archive_write_data(writer, e.data.data(), e.data.size()), static_cast<la_ssize_t>(e.data.size()));
    }
    archive_entry_free(entry);
  }
  EXPECT_EQ(archive_write_close(writer), ARCHIVE_OK);
  archive_write_free(writer);
  bytes.resize(used);
  return bytes;
}

inline void MakeZip(const std::filesystem::path& host, const std::vector<TestEntry>& entries) {
  zipFile zip = zipOpen64(host.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  for (const TestEntry& e : entries) {
    zip_fileinfo info{};
    // Unix host, so that the mode in the upper external attributes counts.
    const unsigned long mode = e.kind == TestEntry::kSymlink     ? 0120777
                               : e.kind == TestEntry::kDirectory ? 040755
                                                                 : 0100644;
    info.external_fa = mode << 16;
    ASSERT_EQ(zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 0,
                                      -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 0x800, 0),
              ZIP_OK)
        << e.name;
    if (!e.data.empty()) {
      ASSERT_EQ(zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size())), ZIP_OK);
    }
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

inline void WriteMachineFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(file);
}

inline std::string MachineFileText(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string text(1 << 20, '\0');
  DWORD read = 0;
  ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
  CloseHandle(file);
  text.resize(read);
  return text;
}

inline bool MachinePathExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace plx::packers::test
