#include "packages/formats/packed_file.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "packages/formats/data_packer.h"
#include "packages/files/disk_file.h"
#include "packages/lzma/lzma_lib.h"
#include "packages/tests/test_files.h"
#include "platform/machine/environment/environment.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/peak_memory.h"

namespace plx::mervik {
namespace {

std::vector<std::uint8_t> SampleBytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1103515245 + 12345;
    // Half text-like runs, half noise, so both packers have something to do.
    bytes[i] = (i / 512) % 2 ? static_cast<std::uint8_t>(x >> 24) : static_cast<std::uint8_t>('a' + i % 7);
  }
  return bytes;
}

void PutU32At(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

using test::FileBytes;
using test::WriteFileBytes;

class PackedFileTest : public plx::testing::machine_test {};

TEST(DataPackerTest, RoundTripsAndBoundsOfBothPackers) {
  const std::vector<std::uint8_t> plain = SampleBytes(100000);
  for (int kind : {kPackerZlib, kPackerLzma}) {
    SCOPED_TRACE(kind);
    std::vector<std::uint8_t> packed;
    ASSERT_EQ(PackBuffer(kind, plain, packed), 0);
    EXPECT_EQ(PackerOfMagic(packed.data()), kind);
    EXPECT_LT(packed.size(), plain.size());
    std::vector<std::uint8_t> buffer = packed;
    ASSERT_EQ(UnpackBufferInPlace(buffer), 0u);
    EXPECT_EQ(buffer, plain);
  }
  EXPECT_EQ(DataPackerZlib().MaxPackedSize(10000), 10022u);
  EXPECT_EQ(DataPackerLzma().MaxPackedSize(10000), 27384u);
  std::uint8_t small[5];
  std::size_t small_length = sizeof small;
  EXPECT_EQ(DataPackerLzma().Pack(plain.data(), 100, small, &small_length), 234);
}

TEST(DataPackerTest, LzmaDataWithSpareBytesIsRefused) {
  const std::vector<std::uint8_t> plain = SampleBytes(5000);
  std::vector<std::uint8_t> packed;
  ASSERT_EQ(PackBuffer(kPackerLzma, plain, packed), 0);
  std::vector<std::uint8_t> spare = packed;
  spare.insert(spare.end(), {1, 2, 3});
  PutU32At(spare, 20, static_cast<std::uint32_t>(spare.size() - kPackedHeaderSize));
  std::vector<std::uint8_t> out(plain.size());
  std::size_t out_length = out.size();
  EXPECT_EQ(DataPackerLzma().Unpack(spare.data() + kPackedHeaderSize, spare.size() - kPackedHeaderSize, out.data(),
                                    &out_length),
            kLzmaSpareInput);
  CMFile file(spare.data(), static_cast<std::uint32_t>(spare.size()));
  int code = 0;
  EXPECT_EQ(UnpackStream(file, out, &code), kErrorNotPacked);
  EXPECT_EQ(code, kLzmaSpareInput);
}

// Damaged wrappers end in the wrapper's errors, and none allocates what its header claims.
// The length out is the bytes written, also when the data is too short to hold the property block.
TEST(DataPackerTest, LzmaDataShorterThanItsPropertiesWritesNothing) {
  const std::uint8_t source[4] = {0x5D, 0, 0, 1};
  std::vector<std::uint8_t> out(64);
  for (const std::size_t length : {std::size_t{0}, std::size_t{4}}) {
    SCOPED_TRACE(length);
    std::size_t written = out.size();
    EXPECT_EQ(DataPackerLzma().Unpack(source, length, out.data(), &written), lzma::kSzErrorInputEof);
    EXPECT_EQ(written, 0u);
  }
}

TEST(DataPackerTest, DamagedWrappersAreRefused) {
  const std::vector<std::uint8_t> plain = SampleBytes(20000);
  struct Case {
    const char* name;
    int packer;
    std::uint32_t error;
    void (*damage)(std::vector<std::uint8_t>&);
  };
  const Case cases[] = {
      {"plain bytes", kPackerZlib, kErrorNotPacked, [](std::vector<std::uint8_t>& b) { b[0] = 'X'; }},
      {"magic case differs", kPackerLzma, kErrorNotPacked, [](std::vector<std::uint8_t>& b) { b[3] = 'S'; }},
      {"header cut", kPackerZlib, kErrorNotPacked, [](std::vector<std::uint8_t>& b) { b.resize(20); }},
      {"packed size 4 GiB", kPackerZlib, ERROR_NOT_ENOUGH_MEMORY,
       [](std::vector<std::uint8_t>& b) { PutU32At(b, 20, 0xFFFFFFFF); }},
      {"packed size one past", kPackerLzma, ERROR_NOT_ENOUGH_MEMORY,
       [](std::vector<std::uint8_t>& b) { PutU32At(b, 20, static_cast<std::uint32_t>(b.size() - 23)); }},
      {"zlib data cut", kPackerZlib, kErrorNotPacked,
       [](std::vector<std::uint8_t>& b) {
         b.resize(b.size() - 10);
         PutU32At(b, 20, static_cast<std::uint32_t>(b.size() - 24));
       }},
      {"lzma data cut", kPackerLzma, kErrorNotPacked,
       [](std::vector<std::uint8_t>& b) {
         b.resize(b.size() - 10);
         PutU32At(b, 20, static_cast<std::uint32_t>(b.size() - 24));
       }},
      {"zlib announces more than it holds", kPackerZlib, kErrorNotPacked,
       [](std::vector<std::uint8_t>& b) { PutU32At(b, 16, 20010); }},
      {"lzma announces more than it holds", kPackerLzma, kErrorNotPacked,
       [](std::vector<std::uint8_t>& b) { PutU32At(b, 16, 20010); }},
      {"lzma announces less than it holds", kPackerLzma, kErrorNotPacked,
       [](std::vector<std::uint8_t>& b) { PutU32At(b, 16, 19990); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> packed;
    ASSERT_EQ(PackBuffer(c.packer, plain, packed), 0);
    c.damage(packed);
    std::vector<std::uint8_t> buffer = packed;
    EXPECT_EQ(UnpackBufferInPlace(buffer), c.error);
    EXPECT_EQ(buffer, packed) << "a failed unpacking leaves the buffer as it was";
  }
  std::vector<std::uint8_t> empty;
  EXPECT_EQ(UnpackBufferInPlace(empty), ERROR_NOT_ENOUGH_MEMORY);
}

TEST_F(PackedFileTest, DiskFilesUnpackAndRefuseClaimsPastTheirEnd) {
  const std::vector<std::uint8_t> plain = SampleBytes(30000);
  std::vector<std::uint8_t> packed;
  ASSERT_EQ(PackBuffer(kPackerLzma, plain, packed), 0);
  WriteFileBytes(L"C:\\good.vpx", packed);
  std::vector<std::uint8_t> out;
  int code = -1;
  ASSERT_EQ(UnpackFile(L"C:\\good.vpx", out, &code), 0u);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, plain);

  PutU32At(packed, 20, 0xFFFFFFF0);
  WriteFileBytes(L"C:\\huge.vpx", packed);
  EXPECT_EQ(UnpackFile(L"C:\\huge.vpx", out), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(UnpackFile(L"C:\\missing.vpx", out), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
  WriteFileBytes(L"C:\\plain.vpx", plain);
  EXPECT_EQ(UnpackFile(L"C:\\plain.vpx", out), kErrorNotPacked);
}

TEST_F(PackedFileTest, PackageFilesUnpackToTargetOrInPlaceAndPlainOnesAreCopied) {
  const std::vector<std::uint8_t> plain = SampleBytes(9000);
  std::vector<std::uint8_t> packed;
  ASSERT_EQ(PackBuffer(kPackerZlib, plain, packed), 0);
  WriteFileBytes(L"C:\\src.vpx", packed);
  const std::wstring target = L"C:\\out.vpx";
  ASSERT_EQ(UnpackPackageFile(L"C:\\src.vpx", &target), 0u);
  EXPECT_EQ(FileBytes(target), plain);
  EXPECT_EQ(FileBytes(L"C:\\src.vpx"), packed);
  ASSERT_EQ(UnpackPackageFile(L"C:\\src.vpx"), 0u);
  EXPECT_EQ(FileBytes(L"C:\\src.vpx"), plain);

  WriteFileBytes(L"C:\\plain.vpx", plain);
  EXPECT_EQ(UnpackPackageFile(L"C:\\plain.vpx"), kErrorNotPacked);
  const std::wstring copy = L"C:\\copy.vpx";
  ASSERT_EQ(UnpackPackageFile(L"C:\\plain.vpx", &copy), 0u);
  EXPECT_EQ(FileBytes(copy), plain);
}

TEST_F(PackedFileTest, OnlyTheExactTextTrueDisablesLzmaOptimization) {
  const std::vector<std::uint8_t> plain = SampleBytes(200000);
  auto pack = [&](const wchar_t* value, std::string* printed) {
    SetEnvironmentVariableW(L"DisableOptimization", value);
    std::vector<std::uint8_t> packed;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(PackBuffer(kPackerLzma, plain, packed), 0);
    *printed = ::testing::internal::GetCapturedStdout();
    std::vector<std::uint8_t> buffer = packed;
    EXPECT_EQ(UnpackBufferInPlace(buffer), 0u);
    EXPECT_EQ(buffer, plain);
    return packed;
  };
  std::string printed;
  const std::vector<std::uint8_t> level9 = pack(nullptr, &printed);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(pack(L"TRUE", &printed), level9);
  EXPECT_EQ(printed, "");
  const std::vector<std::uint8_t> level0 = pack(L"true", &printed);
  EXPECT_EQ(printed, "DisableOptimization: lzma set to level=0.\n");
  EXPECT_NE(level0, level9);
  SetEnvironmentVariableW(L"DisableOptimization", nullptr);
}

TEST(LzmaLibTest, TruncatedInputAndBadPropertiesGiveTheSdkCodes) {
  const std::vector<std::uint8_t> plain = SampleBytes(4000);
  std::vector<std::uint8_t> packed(plain.size() * 2);
  std::size_t packed_length = packed.size();
  std::uint8_t props[5];
  std::size_t props_size = 5;
  ASSERT_EQ(lzma::LzmaCompress(packed.data(), &packed_length, plain.data(), plain.size(), props, &props_size, 9,
                               1 << 16, -1, -1, -1, -1, -1),
            lzma::kSzOk);
  std::vector<std::uint8_t> out(plain.size());
  std::size_t out_length = out.size();
  std::size_t in_length = packed_length / 2;
  EXPECT_EQ(lzma::LzmaUncompress(out.data(), &out_length, packed.data(), &in_length, props, 5),
            lzma::kSzErrorInputEof);
  std::uint8_t bad_props[5] = {225, 0, 0, 1, 0};
  out_length = out.size();
  in_length = packed_length;
  EXPECT_EQ(lzma::LzmaUncompress(out.data(), &out_length, packed.data(), &in_length, bad_props, 5),
            lzma::kSzErrorUnsupported);
}

// Claims of a size far beyond what the data holds: each must fail without costing the claimed memory.
std::vector<std::pair<const char*, std::vector<std::uint8_t>>> OverclaimingFiles() {
  std::vector<std::pair<const char*, std::vector<std::uint8_t>>> files;
  for (const int packer : {kPackerZlib, kPackerLzma}) {
    std::vector<std::uint8_t> packed;
    EXPECT_EQ(PackBuffer(packer, SampleBytes(3000), packed), 0);
    PutU32At(packed, 16, 0xFFFFFFF0);
    files.emplace_back(packer == kPackerZlib ? "zlib data claiming 4 GiB" : "lzma data claiming 4 GiB", packed);
  }
  std::vector<std::uint8_t> header_only;
  EXPECT_EQ(PackBuffer(kPackerZlib, SampleBytes(10), header_only), 0);
  header_only.resize(kPackedHeaderSize);
  PutU32At(header_only, 16, 0xFFFFFFFF);
  PutU32At(header_only, 20, 0);
  files.emplace_back("a 24-byte header claiming 4 GiB", header_only);
  // LZMA data shorter than its property block, with nothing to decode and a claim of 2 GiB.
  for (const std::uint32_t packed_size : {0u, 3u}) {
    std::vector<std::uint8_t> short_lzma;
    EXPECT_EQ(PackBuffer(kPackerLzma, SampleBytes(10), short_lzma), 0);
    short_lzma.resize(kPackedHeaderSize + packed_size);
    PutU32At(short_lzma, 16, 0x7A000000);
    PutU32At(short_lzma, 20, packed_size);
    files.emplace_back(packed_size ? "lzma data of 3 bytes claiming 2 GiB" : "an lzma header claiming 2 GiB",
                       short_lzma);
  }
  return files;
}

TEST(PackedFileMemoryTest, AnnouncedSizesAreRefusedWithoutTheirMemory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto files = OverclaimingFiles();
  // The memory checks come first: a death-test child runs the test again up to its own check, and an
  // unpacking before it would have raised the mark that the check starts from.
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    EXPECT_EXIT(plx::testing::exit_with_peak_growth_check(
                    [&] {
                      std::vector<std::uint8_t> copy = file;
                      UnpackBufferInPlace(copy);
                    },
                    32u << 20),
                ::testing::ExitedWithCode(0), "");
  }
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> buffer = file;
    EXPECT_EQ(UnpackBufferInPlace(buffer), kErrorNotPacked);
    EXPECT_EQ(buffer, file);
  }
}

TEST(PackedFileMemoryTest, DataThatReallyDecodesToManyTimesItsSizeStillUnpacks) {
  // Zeros pack to a tiny fraction: the output grows through many doublings to the exact size.
  const std::vector<std::uint8_t> zeros(4u << 20, 0);
  for (const int packer : {kPackerZlib, kPackerLzma}) {
    SCOPED_TRACE(packer);
    std::vector<std::uint8_t> packed;
    ASSERT_EQ(PackBuffer(packer, zeros, packed), 0);
    ASSERT_LT(packed.size(), zeros.size() / 500);
    std::vector<std::uint8_t> buffer = packed;
    ASSERT_EQ(UnpackBufferInPlace(buffer), 0u);
    EXPECT_TRUE(buffer == zeros);
    // One byte more announced than there is: refused, as before.
    buffer = packed;
    PutU32At(buffer, 16, static_cast<std::uint32_t>(zeros.size() + 1));
    EXPECT_EQ(UnpackBufferInPlace(buffer), kErrorNotPacked);
  }
}

}  // namespace
}  // namespace plx::mervik
