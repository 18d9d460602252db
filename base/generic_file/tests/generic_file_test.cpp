// The generic file object over disk files, memory blocks and ranges: reading to and past the end, seeking,
// the window strategies and their movement over large files, writes within and past the size, views,
// read-ahead and the callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/generic_file/generic_file.h"
#include "base/root/files/file_handles.h"
#include "base/root/root_init.h"
#include "platform/services/devices/devices.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace plx::root {
namespace {

std::vector<BYTE> pattern(std::size_t size) {
  std::vector<BYTE> b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = BYTE((i * 7919) >> 3 ^ i);
  return b;
}

class GenericFile : public testing::machine_test {
 protected:
  std::wstring write_file(const std::string& name, const std::vector<BYTE>& content) {
    std::ofstream out(machine().host_c(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
    return L"C:\\" + std::wstring(name.begin(), name.end());
  }
  std::vector<BYTE> read_host(const std::string& name) {
    std::ifstream in(machine().host_c(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(GenericFile, ReadingToTheEndSucceedsAndTheNextReadIsEndOfFile) {
  for (const std::size_t size : {100u, 4096u, 200000u}) {
    for (const bool mapped : {false, true}) {
      const auto content = pattern(size);
      CGenericFile file(write_file("f.bin", content).c_str());
      ASSERT_EQ(file.LastError(), 0u);
      if (mapped) {
        ASSERT_TRUE(file.Map(0, 0));
      }
      std::vector<BYTE> got(size + 10);
      DWORD length = DWORD(size + 10);
      ASSERT_TRUE(file.Read(got.data(), &length)) << size << (mapped ? " mapped" : "");
      EXPECT_EQ(length, size) << "cut at the end";
      got.resize(length);
      EXPECT_EQ(got, content);
      length = 1;
      EXPECT_FALSE(file.Read(got.data(), &length));
      EXPECT_EQ(file.LastError(), DWORD(ERROR_HANDLE_EOF));
      EXPECT_EQ(length, 0u);
    }
  }
}

TEST_F(GenericFile, SeekingBeforeTheStartFailsAndPastTheEndReadsNothing) {
  CGenericFile file(write_file("f.bin", pattern(1000)).c_str());
  ASSERT_TRUE(file.Seek(10, 0, FILE_BEGIN));
  EXPECT_FALSE(file.Seek(DWORD(-11), -1, FILE_CURRENT));
  EXPECT_EQ(file.LastError(), DWORD(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(file.Position(), 10u) << "a refused seek leaves the position";
  EXPECT_FALSE(file.Seek(0, 0, 3));
  EXPECT_EQ(file.LastError(), CGenericFile::error_bad_arguments);
  ASSERT_TRUE(file.Seek(5000, 0, FILE_BEGIN));
  BYTE b;
  DWORD length = 1;
  EXPECT_FALSE(file.Read(&b, &length));
  EXPECT_EQ(file.LastError(), DWORD(ERROR_HANDLE_EOF));
  ASSERT_TRUE(file.Seek(DWORD(-1), -1, FILE_END));
  length = 1;
  ASSERT_TRUE(file.Read(&b, &length));
  EXPECT_EQ(b, pattern(1000)[999]);
}

TEST_F(GenericFile, SmallFilesForReadingAreOneBufferLargerOnesAMapping) {
  CGenericFile small(write_file("small.bin", pattern(4096)).c_str());
  ASSERT_TRUE(small.Map(0, 0));
  EXPECT_EQ(small.WindowStrategy(), 4) << "whole content";
  ASSERT_NE(small.GetView(4096), nullptr);
  EXPECT_EQ(0, std::memcmp(small.GetView(4096), pattern(4096).data(), 4096));

  CGenericFile large(write_file("large.bin", pattern(4097)).c_str());
  ASSERT_TRUE(large.Map(0, 0));
  EXPECT_EQ(large.WindowStrategy(), 0) << "a mapping";
  ASSERT_NE(large.GetView(4097), nullptr);
  EXPECT_EQ(0, std::memcmp(large.GetView(4097), pattern(4097).data(), 4097));
}

struct window_case {
  const char* name;
  DWORD options;
  DWORD window;
};

class WindowMovement : public GenericFile, public ::testing::WithParamInterface<window_case> {};

// Reads that jump back and forth over a file several windows long see the file's bytes, whatever the strategy.
TEST_P(WindowMovement, ReadsAcrossWindowsSeeTheFile) {
  const std::size_t size = 5 * 65536 + 1234;
  const auto content = pattern(size);
  CGenericFile file;
  file.SetPath(write_file("big.bin", content));
  ASSERT_EQ(file.Open(CGenericFile::access_read, 0, true, GetParam().options), 0u);
  ASSERT_EQ(file.SetWindowSize(GetParam().window), 0u);
  ASSERT_TRUE(file.Map(0, 0));
  for (const ULONGLONG at : std::vector<ULONGLONG>{0, 65530, 200000, 70000, size - 100, 1, 131072}) {
    std::vector<BYTE> got(70000);
    ASSERT_TRUE(file.ReadAt(DWORD(at), 0, got.data(), DWORD(std::min<ULONGLONG>(got.size(), size - at)))) << at;
    got.resize(std::min<ULONGLONG>(got.size(), size - at));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), content.begin() + at)) << "at " << at;
    EXPECT_LE(file.WindowLength(), GetParam().window + 65536u);
  }
  const BYTE* whole = file.GetView(DWORD(size));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(0, std::memcmp(whole, content.data(), size));
}

INSTANTIATE_TEST_SUITE_P(Strategies, WindowMovement,
                         ::testing::Values(window_case{"mapping", 0, 65536}, window_case{"mapping_two", 0, 131072},
                                           window_case{"private_buffer", CGenericFile::open_private_buffer, 65536},
                                           window_case{"private_two", CGenericFile::open_private_buffer, 131072}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GenericFile, AWritePastTheSizeOfAMappedObjectFailsAndChangesNothing) {
  const auto content = pattern(100000);
  CGenericFile file;
  file.SetPath(write_file("w.bin", content));
  ASSERT_EQ(file.Open(CGenericFile::access_read_write, 0, false, CGenericFile::open_writable_window), 0u);
  ASSERT_TRUE(file.Map(0, 0));
  ASSERT_TRUE(file.Seek(99990, 0, FILE_BEGIN));
  const std::vector<BYTE> more(20, 0xEE);
  DWORD length = 20;
  EXPECT_FALSE(file.Write(more.data(), &length));
  EXPECT_EQ(file.LastError(), DWORD(ERROR_INVALID_PARAMETER));
  length = 10;
  ASSERT_TRUE(file.Write(more.data(), &length)) << "a write that ends at the size";
  file.Close();
  auto expected = content;
  std::fill(expected.end() - 10, expected.end(), 0xEE);
  EXPECT_EQ(read_host("w.bin"), expected);
}

TEST_F(GenericFile, WithoutAWindowWritesGrowTheFileAndSetSizeCutsIt) {
  CGenericFile file;
  file.SetPath(L"C:\\new.bin");
  ASSERT_EQ(file.Open(CGenericFile::access_read_write, 1, false, 0), 0u);
  const auto content = pattern(3000);
  DWORD length = 3000;
  ASSERT_TRUE(file.Write(content.data(), &length));
  EXPECT_EQ(file.Size(), 3000u);
  ASSERT_EQ(file.SetSize(1000, 0), 0u);
  EXPECT_EQ(file.Size(), 1000u);
  EXPECT_EQ(file.Position(), 0u);
  file.Close();
  EXPECT_EQ(read_host("new.bin"), std::vector<BYTE>(content.begin(), content.begin() + 1000));
}

TEST_F(GenericFile, ViewsNeedAMappedNonEmptyObjectLongEnough) {
  CGenericFile file(write_file("v.bin", pattern(5000)).c_str());
  EXPECT_EQ(file.GetView(10), nullptr);
  EXPECT_EQ(file.LastError(), CGenericFile::error_bad_arguments) << "not mapped";
  ASSERT_TRUE(file.Map(0, 0));
  EXPECT_EQ(file.GetView(0), nullptr);
  EXPECT_EQ(file.LastError(), CGenericFile::error_bad_arguments);
  EXPECT_EQ(file.GetView(5001), nullptr);
  EXPECT_EQ(file.LastError(), DWORD(ERROR_HANDLE_EOF));
  EXPECT_TRUE(file.Unmap());
  EXPECT_FALSE(file.IsMapped());

  CGenericFile empty(write_file("e.bin", {}).c_str());
  ASSERT_TRUE(empty.Map(0, 0));
  EXPECT_EQ(empty.GetView(1), nullptr);
  EXPECT_EQ(empty.LastError(), CGenericFile::error_empty_object);
}

TEST_F(GenericFile, AFileCutShortUnderItsMappingIsAReadFault) {
  const std::size_t size = 3 * 65536;
  const std::wstring path = write_file("cut.bin", pattern(size));
  CGenericFile file;
  file.SetPath(path);
  ASSERT_EQ(file.Open(CGenericFile::access_read, 0, true, 0), 0u);
  ASSERT_TRUE(file.Map(0, 0));
  std::filesystem::resize_file(machine().host_c("cut.bin"), 100);
  std::vector<BYTE> got(size);
  DWORD length = DWORD(size);
  EXPECT_FALSE(file.Read(got.data(), &length));
  EXPECT_EQ(file.LastError(), DWORD(ERROR_READ_FAULT));
}

// Sizes in the last granule below 4 GiB cannot be rounded up to a granule in 32 bits; they still fit one
// window. The files are sparse: only the marked bytes are ever touched.
TEST_F(GenericFile, AWindowOfAlmostFourGibibytesServesContentBelowFourGibibytes) {
  for (const ULONGLONG length : {0xFFFF0000ull, 0xFFFF0001ull, 0xFFFFFFFFull}) {
    const auto host = machine().host_c("sparse.bin");
    {
      std::ofstream out(host, std::ios::binary);
      out.seekp(std::streamoff(length - 1));
      out.put('E');
      out.write("tail", 4);
    }
    CGenericFile file;
    file.SetPath(L"C:\\sparse.bin");
    ASSERT_EQ(file.Open(CGenericFile::access_read, 0, true, 0), 0u);
    EXPECT_EQ(file.SetWindowSize(length), 0u) << std::hex << length;
    ASSERT_TRUE(file.Map(0, 0)) << std::hex << length;
    const BYTE* view = file.GetView(DWORD(length));
    ASSERT_NE(view, nullptr) << std::hex << length << " error " << std::dec << file.LastError();
    EXPECT_EQ(view[length - 1], 'E');
    EXPECT_TRUE(file.Unmap());
    file.Close();
    std::filesystem::remove(host);
  }
  CGenericFile file;
  file.SetPath(L"C:\\sparse.bin");
  EXPECT_EQ(file.SetWindowSize(0x100000000ull), CGenericFile::error_window_too_large) << "no 32-bit window";
}

TEST_F(GenericFile, MemoryBlocksAreViewsThatNeverGrow) {
  auto block = pattern(1000);
  CGenericFile file;
  file.AttachMemory(block.data(), DWORD(block.size()), true);
  EXPECT_FALSE(file.Exists());
  EXPECT_EQ(file.Attributes(), 128u);
  ASSERT_TRUE(file.Map(0, 0));
  EXPECT_EQ(file.GetView(1000), block.data());
  const BYTE x[4] = {1, 2, 3, 4};
  ASSERT_TRUE(file.Seek(996, 0, FILE_BEGIN));
  DWORD length = 4;
  ASSERT_TRUE(file.Write(x, &length));
  EXPECT_EQ(block[999], 4);
  length = 1;
  EXPECT_FALSE(file.Write(x, &length)) << "past the block";
  EXPECT_NE(file.SetSize(2000, 0), 0u);
  EXPECT_EQ(file.Size(), 1000u);
  EXPECT_EQ(file.SetSize(500, 0), 0u);
  EXPECT_EQ(file.SetWindowSize(65536), DWORD(ERROR_CALL_NOT_IMPLEMENTED));
  file.Close();
  EXPECT_EQ(block.size(), 1000u) << "the caller's block is left alone";
}

TEST_F(GenericFile, RangesReadThroughTheirParentOrTheirReader) {
  const auto content = pattern(10000);
  CGenericFile parent(write_file("p.bin", content).c_str());
  CGenericFile range;
  range.AttachRange(&parent, 1000, 0, 500, 0);
  std::vector<BYTE> got(600);
  DWORD length = 600;
  ASSERT_TRUE(range.Read(got.data(), &length));
  ASSERT_EQ(length, 500u);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 500, content.begin() + 1000));
  length = 1;
  EXPECT_FALSE(range.Read(got.data(), &length));
  EXPECT_EQ(range.LastError(), DWORD(ERROR_HANDLE_EOF));
  length = 1;
  EXPECT_FALSE(range.Write(got.data(), &length));
  EXPECT_EQ(range.LastError(), DWORD(ERROR_CALL_NOT_IMPLEMENTED)) << "no control callback";

  CGenericFile generated;
  generated.AttachRange(nullptr, 0, 0, 100, 0);
  generated.SetCustomReader(
      [](void* buffer, ULONGLONG position, DWORD length, DWORD* error, void*) -> DWORD {
        std::memset(buffer, int(position), length);
        *error = 0;
        return length;
      },
      nullptr);
  BYTE b[3];
  ASSERT_TRUE(generated.ReadAt(42, 0, b, 3));
  EXPECT_EQ(b[0], 42);
  EXPECT_FALSE(generated.Map(0, 0)) << "a reader's range has nothing to map";
  EXPECT_EQ(generated.LastError(), DWORD(ERROR_CALL_NOT_IMPLEMENTED));
}

// A range moves its parent and then shows the parent's state in its own offsets: the position less the
// range's offset, the parent's window clipped to the range, the map count and the last error.
TEST_F(GenericFile, RangesForwardSeekReadAndMapAndShowTheParentsState) {
  const auto content = pattern(300000);
  CGenericFile parent(write_file("rp.bin", content).c_str());
  ASSERT_EQ(parent.LastError(), 0u);
  ASSERT_EQ(parent.SetWindowSize(65536), 0u);
  CGenericFile range;
  range.AttachRange(&parent, 200000, 0, 1000, 0);

  ASSERT_TRUE(range.Seek(100, 0, FILE_BEGIN));
  EXPECT_EQ(parent.Position(), 200100u);
  EXPECT_EQ(range.Position(), 100u);
  EXPECT_FALSE(range.Seek(DWORD(-200), -1, FILE_CURRENT));
  EXPECT_EQ(range.LastError(), DWORD(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(parent.Position(), 200100u) << "a refused seek leaves the parent alone";

  ASSERT_TRUE(parent.Map(0, 0)) << "the parent's own level";
  ASSERT_TRUE(range.Map(0, 0));
  EXPECT_TRUE(range.IsMapped());
  EXPECT_GT(parent.WindowStart() + parent.WindowLength(), 200000u) << "the parent's window moved to the range";
  EXPECT_EQ(range.WindowStart(), 0u);
  EXPECT_EQ(range.WindowLength(), 1000u) << "clipped to the range";
  const BYTE* view = range.GetView(1000);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(std::equal(view, view + 1000, content.begin() + 200000));

  std::vector<BYTE> got(50);
  DWORD length = 50;
  ASSERT_TRUE(range.Read(got.data(), &length));
  EXPECT_TRUE(std::equal(got.begin(), got.end(), content.begin() + 200100));
  EXPECT_EQ(range.Position(), 150u);
  EXPECT_EQ(parent.Position(), 200150u);

  EXPECT_TRUE(range.Unmap());
  EXPECT_FALSE(range.Unmap()) << "the parent's own level is not the range's";
  EXPECT_TRUE(parent.IsMapped());
  EXPECT_TRUE(range.IsMapped()) << "the map count is the parent's";
  range.Close();
  EXPECT_TRUE(parent.IsMapped()) << "closing the range keeps the parent's level";
  EXPECT_TRUE(parent.Unmap());
}

TEST_F(GenericFile, TheNotificationDecidesTheCountReported) {
  CGenericFile file(write_file("n.bin", pattern(100)).c_str());
  struct seen {
    DWORD done = 0, requested = 0;
    ULONGLONG position = 0;
  } s;
  file.SetIoNotification(
      [](void*, DWORD done, DWORD requested, ULONGLONG position, DWORD, void* user) -> DWORD {
        auto* s = static_cast<seen*>(user);
        *s = {done, requested, position};
        return done / 2;
      },
      &s);
  BYTE b[10];
  DWORD length = 10;
  ASSERT_TRUE(file.Read(b, &length));
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(s.done, 10u);
  EXPECT_FALSE(file.ReadAt(20, 0, b, 10)) << "the notification reported fewer bytes";
  EXPECT_EQ(file.LastError(), DWORD(ERROR_READ_FAULT));
  EXPECT_EQ(s.position, 20u);
}

TEST_F(GenericFile, ReadAheadIsAskedOnceForTheWholeMappedContent) {
  CGenericFile buffered(write_file("small.bin", pattern(1000)).c_str());
  ASSERT_TRUE(buffered.Map(0, 0));
  EXPECT_EQ(buffered.Prefetch(), DWORD(ERROR_CALL_NOT_IMPLEMENTED)) << "whole-content buffers are read already";

  auto device = std::make_shared<platform::scripted_device>();
  device->answer(0xB2D601C0, {}, ERROR_NOT_SUPPORTED);
  platform::register_device(L"plxSP", device);
  ASSERT_EQ(InitDynamicImports(0), 0u);
  CGenericFile::ResetDriverReadAhead();

  CGenericFile file(write_file("big.bin", pattern(300000)).c_str());
  ASSERT_TRUE(file.Map(0, 0));
  const CGenericFile::range small{0, 32768};
  EXPECT_EQ(file.Prefetch(&small, 1), 0u);
  EXPECT_TRUE(device->calls().empty()) << "a small first range does nothing";
  file.Prefetch();
  ASSERT_EQ(device->calls().size(), 1u);
  EXPECT_TRUE(CGenericFile::DriverReadAheadSwitchedOff()) << "the driver said it cannot";
  EXPECT_EQ(file.Prefetch(), DWORD(ERROR_ALREADY_EXISTS));
  CGenericFile other(write_file("big.bin", pattern(300000)).c_str());
  ASSERT_TRUE(other.Map(0, 0));
  other.Prefetch();
  EXPECT_EQ(device->calls().size(), 1u) << "switched off for the process";

  ReleaseDynamicImports();
  while (CoreReferenceCount() > 0) InitCore(0);
  platform::unregister_device(L"plxSP");
  CGenericFile::ResetDriverReadAhead();
}

// Whole-block fills of the private buffer come from the cache once read: a change made behind the object's
// back is not seen, a write through the object is.
TEST_F(GenericFile, ABlockCacheServesRepeatedFillsAndTakesWrites) {
  const std::size_t size = 6 * 65536;
  const auto content = pattern(size);
  CGenericFile file;
  file.SetPath(write_file("cached.bin", content));
  ASSERT_EQ(file.Open(CGenericFile::access_read_write, 0, true, CGenericFile::open_private_buffer), 0u);
  file.SetBlockCache(std::make_unique<CBlockCache>(65536, 64u << 20, true));
  ASSERT_EQ(file.SetWindowSize(65536), 0u);
  ASSERT_TRUE(file.Map(0, 0));
  std::vector<BYTE> got(size);
  ASSERT_TRUE(file.ReadAt(0, 0, got.data(), DWORD(size)));
  EXPECT_EQ(got, content);
  EXPECT_EQ(file.BlockCache()->CachedBlocks(), 6u);

  {
    std::fstream behind(machine().host_c("cached.bin"), std::ios::in | std::ios::out | std::ios::binary);
    behind.seekp(65536 * 2 + 5);
    behind.put(char(content[65536 * 2 + 5] ^ 0xFF));
  }
  const BYTE written[3] = {0xAB, 0xCD, 0xEF};
  ASSERT_TRUE(file.Seek(65536 * 4 + 1, 0, FILE_BEGIN));
  DWORD length = 3;
  ASSERT_TRUE(file.Write(written, &length));
  ASSERT_TRUE(file.ReadAt(0, 0, got.data(), DWORD(size)));
  EXPECT_EQ(got[65536 * 2 + 5], content[65536 * 2 + 5]) << "served from the cache";
  EXPECT_EQ(got[65536 * 4 + 2], 0xCD) << "the write reached the cached block";
  EXPECT_GT(file.BlockCache()->Find(0)->references, 1u);
  file.Close();
  EXPECT_EQ(file.BlockCache(), nullptr) << "dropped at Close";
}

TEST_F(GenericFile, ExistsAnswersForFilesOnly) {
  write_file("there.bin", pattern(10));
  std::filesystem::create_directories(machine().host_c("folder"));
  struct {
    const wchar_t* path;
    bool exists;
  } cases[] = {{L"C:\\there.bin", true}, {L"C:\\folder", false}, {L"C:\\missing.bin", false}, {L"", false}};
  for (const auto& c : cases) {
    CGenericFile file;
    file.SetPath(c.path);
    EXPECT_EQ(file.Exists(), c.exists) << std::string(c.path, c.path + wcslen(c.path));
  }
}

TEST_F(GenericFile, AnAdoptedHandleIsReadButStaysTheCallers) {
  const auto content = pattern(9000);
  const std::wstring path = write_file("adopted.bin", content);
  FileHandleRecord* record = nullptr;
  ASSERT_EQ(OpenFile(path.c_str(), kOpenRead | kOpenShareAll, &record), 0u);
  {
    CGenericFile file;
    ASSERT_EQ(file.AttachHandle(record), 0u);
    EXPECT_EQ(file.Size(), content.size());
    EXPECT_FALSE(file.DeniesWriters());
    std::vector<BYTE> tail(100);
    ASSERT_TRUE(file.ReadAt(8900, 0, tail.data(), 100));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), content.end() - 100));
    ASSERT_TRUE(file.Map(0, 0));
    const BYTE* view = file.GetView(DWORD(content.size()));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::memcmp(view, content.data(), content.size()), 0);
    file.Unmap();
  }
  BYTE first = 0;
  DWORD done = 0;
  EXPECT_EQ(ReadAt(record, &first, 0, 1, &done), 0u) << "closing the object left the handle open";
  EXPECT_EQ(first, content[0]);
  CloseFile(record);

  CGenericFile file;
  EXPECT_EQ(file.AttachHandle(nullptr), CGenericFile::error_bad_arguments);
  FileHandleRecord no_handle{0xFFFFFFFF, kRecordKind, 1, 0, 0};
  EXPECT_EQ(file.AttachHandle(&no_handle), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(file.HasHandle());
}

TEST_F(GenericFile, OnlyAnObjectSharingReadingAloneDeniesWriters) {
  const std::wstring path = write_file("held.bin", pattern(5000));
  CGenericFile shared;
  shared.SetPath(path);
  ASSERT_EQ(shared.Open(CGenericFile::access_read, 0, true, 0), 0u);
  EXPECT_FALSE(shared.DeniesWriters());
  shared.Close();
  CGenericFile exclusive;
  exclusive.SetPath(path);
  ASSERT_EQ(exclusive.Open(CGenericFile::access_read, 0, false, 0), 0u);
  EXPECT_TRUE(exclusive.DeniesWriters());
  const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
}

}  // namespace
}  // namespace plx::root
