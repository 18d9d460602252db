// Archives made at test time: 7z through libarchive's writer, zip through minizip's, with whatever names
// and kinds a test asks for (hostile ones included), written into the machine.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <bzlib.h>
#include <locale.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/files/files.h"

namespace plx::packers::test {

struct TestEntry {
  std::string name;  // UTF-8, as stored
  std::string data;
  enum Kind { kFile, kDirectory, kSymlink } kind = kFile;
  // Zip only: the item's compression method. 0 stored and 8 deflate are written by minizip; 12 is written
  // as a bzip2 stream, any other number with the data itself as its "compressed" bytes.
  int method = 8;
};

inline std::vector<std::uint8_t> Make7z(const std::vector<TestEntry>& entries, bool solid = true) {
  // The writer turns names into UTF-16 through the thread's locale: it writes under UTF-8, the tests' process
  // stays in the C locale.
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  const locale_t previous = uselocale(utf8);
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
  uselocale(previous);
  freelocale(utf8);
  bytes.resize(used);
  return bytes;
}

// Sets the compression method of the named items in both the local headers and the central directory:
// minizip writes only stored and deflate items, the others are written stored and raw, then renamed here.
inline void SetZipMethods(const std::filesystem::path& host, const std::vector<TestEntry>& entries) {
  std::FILE* f = std::fopen(host.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::vector<std::uint8_t> bytes;
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
  const auto u16 = [&](std::size_t at) { return unsigned(bytes[at] | bytes[at + 1] << 8); };
  const auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at) | u16(at + 2) << 16); };
  const auto put16 = [&](std::size_t at, int value) {
    bytes[at] = std::uint8_t(value);
    bytes[at + 1] = std::uint8_t(value >> 8);
  };
  ASSERT_GE(bytes.size(), 22u);
  std::size_t end = bytes.size() - 22;
  while (end > 0 && u32(end) != 0x06054b50) --end;
  ASSERT_EQ(u32(end), 0x06054b50u);
  std::size_t at = u32(end + 16);
  for (unsigned i = 0; i < u16(end + 10); ++i) {
    ASSERT_EQ(u32(at), 0x02014b50u);
    const std::string name(bytes.begin() + long(at + 46), bytes.begin() + long(at + 46 + u16(at + 28)));
    for (const TestEntry& e : entries) {
      if (e.name == name && e.method != 0 && e.method != Z_DEFLATED) {
        put16(at + 10, e.method);
        put16(u32(at + 42) + 8, e.method);
      }
    }
    at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
  }
  std::rewind(f);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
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
    const bool raw = e.method != 0 && e.method != Z_DEFLATED;
    ASSERT_EQ(zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                      raw ? 0 : e.method, e.method == Z_DEFLATED ? 9 : 0, raw ? 1 : 0,
                                      -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 0x800, 0),
              ZIP_OK)
        << e.name;
    std::string stored = e.data;
    if (e.method == 12) {
      unsigned int size = unsigned(e.data.size() + e.data.size() / 100 + 600);
      stored.assign(size, '\0');
      char nothing = 0;
      ASSERT_EQ(BZ2_bzBuffToBuffCompress(stored.data(), &size, e.data.empty() ? &nothing : const_cast<char*>(e.data.data()),
                                         unsigned(e.data.size()), 9, 0, 0),
                BZ_OK);
      stored.resize(size);
    }
    if (!stored.empty()) {
      ASSERT_EQ(zipWriteInFileInZip(zip, stored.data(), static_cast<unsigned>(stored.size())), ZIP_OK);
    }
    if (raw) {
      const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size()));
      ASSERT_EQ(zipCloseFileInZipRaw64(zip, e.data.size(), crc), ZIP_OK);
    } else {
      ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
  SetZipMethods(host, entries);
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
