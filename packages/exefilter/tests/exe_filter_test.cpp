// The executable decode filter against the forward transform of the test tooling, over synthetic x86, x64
// and ARM64 images, and against hand-made stored forms.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "framework/exceptions/exceptions.h"
#include "packages/exefilter/exe_filter.h"
#include "packages/exefilter/field_coder.h"
#include "tools/exefilter/exe_transform.h"
#include "tools/exefilter/synthetic_pe.h"

namespace plx::mervik {
namespace {

using exefilter::DecodeNearValue;
using exefilter::EncodeNearValue;
using exefilter::NearRange;
using exetransform::BuildSyntheticPe;
using exetransform::SyntheticPe;
using exetransform::TransformPeImage;

constexpr std::uint16_t kX86 = 0x014C, kX64 = 0x8664, kArm64 = 0xAA64;
constexpr std::uint32_t kRvaToFile = 0xC00;  // the synthetic images' file offset = RVA - 0xC00

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::uint32_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
std::uint32_t Off(std::uint32_t rva) { return rva - kRvaToFile; }
// The data directory entry `index` of a synthetic image.
std::uint32_t DirectoryAt(std::uint16_t machine, int index) { return 0x80 + 24 + (machine == kX86 ? 96 : 112) + 8 * index; }

int Decode(std::vector<std::uint8_t>& image, std::uint32_t& options) {
  return DecodePeImage(static_cast<std::uint32_t>(image.size()), image.data(), options);
}

TEST(NearValueCoderTest, CodesCountOutwardsFromThePredictionAndFoldOntoTheFreeSide) {
  const NearRange range{0x400000, 0x1000};
  EXPECT_EQ(DecodeNearValue(range, 0x400800, 0x400000), 0x400800u);  // code 0: the prediction
  EXPECT_EQ(DecodeNearValue(range, 0x400800, 0x400001), 0x4007FFu);  // code 1: one below
  EXPECT_EQ(DecodeNearValue(range, 0x400800, 0x400002), 0x400801u);  // code 2: one above
  EXPECT_EQ(DecodeNearValue(range, 0x400800, 0x400003), 0x4007FEu);
  EXPECT_EQ(DecodeNearValue(range, 0x400000, 0x400001), 0x400001u);  // nothing below the base: straight up
  EXPECT_EQ(DecodeNearValue(range, 0x400FFF, 0x400001), 0x400FFEu);  // nothing above the top: straight down
  EXPECT_EQ(DecodeNearValue(range, 0x400800, 0x12345678), 0x12345678u);  // outside the range: as it is
}

TEST(NearValueCoderTest, EveryPredictionMapsTheRangeOntoItselfOneToOne) {
  for (std::uint32_t size : {1u, 2u, 3u, 8u, 9u, 64u}) {
    const NearRange range{0xFFFFFFF0u, size};  // wraps past 2^32 for the larger sizes
    for (std::uint32_t p = 0; p < size; ++p) {
      std::vector<bool> seen(size);
      for (std::uint32_t k = 0; k < size; ++k) {
        const std::uint32_t value = DecodeNearValue(range, range.base + p, range.base + k);
        ASSERT_TRUE(range.Contains(value)) << size << " " << p << " " << k;
        EXPECT_FALSE(seen[value - range.base]) << size << " " << p << " " << k;
        seen[value - range.base] = true;
        EXPECT_EQ(EncodeNearValue(range, range.base + p, value), range.base + k);
      }
    }
  }
}

TEST(SplitCoderTest, TheKeyIsKeptAndChoosesAPredictionThatStartsAtZeroOrAllOnes) {
  exefilter::SplitTable table(2, 1, 24);
  EXPECT_EQ(table.Decode(0x000005), 0x000005u);  // key 0: prediction 0
  EXPECT_EQ(table.Decode(0x000003), 0x000008u);  // then 5 + 3
  EXPECT_EQ(table.Decode(0x800005), 0x800004u);  // key 1: prediction 0xFFFFFFFF, i.e. -1 in 23 bits
  exefilter::SplitTable encoder(256, 8, 24), decoder(256, 8, 24);
  for (std::uint32_t value : {0x000005u, 0x000008u, 0x800004u, 0xFFFFFFu, 0x7F0000u, 0x7F0001u, 0x000005u}) {
    EXPECT_EQ(decoder.Decode(encoder.Encode(value)), value);
  }
}

struct RoundTripCase {
  const char* name;
  std::uint16_t machine;
  std::uint32_t options;
  std::vector<std::string> changed;
};

class FilterRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(FilterRoundTripTest, TheForwardTransformChangesEveryTableAndDecodingRestoresTheImage) {
  const RoundTripCase& c = GetParam();
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    const SyntheticPe pe = BuildSyntheticPe(c.machine, seed);
    std::vector<std::uint8_t> image = pe.bytes;
    TransformPeImage(image, c.options, pe.Kinds());
    for (const std::string& region : c.changed) EXPECT_TRUE(pe.Changed(image, region)) << region << " seed " << seed;
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x400, pe.bytes.begin())) << "headers changed";
    std::uint32_t options = c.options;
    ASSERT_EQ(Decode(image, options), kDecodeDone);
    EXPECT_EQ(options, c.options & 0x3FFFFF);
    EXPECT_TRUE(image == pe.bytes) << "seed " << seed;
  }
}

const std::vector<std::string> kX86Tables = {"code", "relocations", "data", "imports", "exports", "resources",
                                             "safe handlers"};
const std::vector<std::string> kX64Tables = {"code", "relocations", "data", "imports", "exports", "resources"};

INSTANTIATE_TEST_SUITE_P(
    Architectures, FilterRoundTripTest,
    ::testing::Values(
        RoundTripCase{"x86_DiffPe", kX86, 0x3FF8, kX86Tables},
        RoundTripCase{"x86_OperandsAndData", kX86, 0x3FF8 & ~0x100u, {"code", "data", "relocations", "imports"}},
        RoundTripCase{"x86_Everything", kX86, 0x3FFFFF,
                      {"code", "data", "relocations", "imports", "delay imports", "guard tables", "safe handlers"}},
        RoundTripCase{"x86_RelocationStepUnslotted", kX86, 0x3FF8 | 0x10000 | 0x100000 | 0x200000, kX86Tables},
        RoundTripCase{"x64_DiffPe", kX64, 0x3FF8, kX64Tables},
        RoundTripCase{"x64_AllButLenient", kX64, 0x3BFFFF,
                      {"code", "data", "relocations", "imports", "delay imports", "exports", "resources",
                       "exception entries", "unwind data", "eh tables"}},
        RoundTripCase{"x64_Everything", kX64, 0x3FFFFF,
                      {"code", "imports", "delay imports", "exception entries", "unwind data", "eh tables",
                       "guard tables"}},
        RoundTripCase{"x64_DataPointersOfEightBytes", kX64, (0x3FF8 & ~0x100u) | 0x20000 | 0x8000, {"code", "data"}},
        RoundTripCase{"arm64_DiffPe", kArm64, 0x3FF8 | 0x40000, {"code", "relocations", "data", "imports", "exports"}},
        RoundTripCase{"arm64_Everything", kArm64, 0x3FFFFF,
                      {"code", "imports", "delay imports", "exception entries", "unwind data", "guard tables"}},
        RoundTripCase{"arm64_NarrowContexts", kArm64, 0x3FFFFF & ~0x8000u, {"code", "unwind data"}},
        RoundTripCase{"ia64_Everything", 0x0200, 0x3FFFFF, {"data", "imports", "exception entries"}},
        RoundTripCase{"arm_Everything", 0x01C4, 0x3FFFFF, {"data", "imports", "exception entries", "unwind data"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FilterExecutableTest, OptionBitsZeroLeaveAnyBytesAsTheyAre) {
  std::vector<std::uint8_t> bytes(300, 0xCC);
  FilterExecutable(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  FilterExecutable(0xFFC00000, bytes.data(), static_cast<std::uint32_t>(bytes.size()));  // bits above 21 do not count
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(300, 0xCC));
}

TEST(FilterExecutableTest, RefusedImagesThrowError13AndStayUnchanged) {
  const std::vector<std::uint8_t> good = BuildSyntheticPe(kX86).bytes;
  struct Damage {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> apply;
    std::uint32_t options;
  };
  const Damage damages[] = {
      {"no MZ", [](auto& b) { b[0] = 'X'; }, 0x3FF8},
      {"e_lfanew past the end", [](auto& b) { Put32(b, 60, std::uint32_t(b.size())); }, 0x3FF8},
      {"e_lfanew too close to the end", [](auto& b) { Put32(b, 60, std::uint32_t(b.size() - 264)); }, 0x3FF8},
      {"no PE signature", [](auto& b) { b[0x81] = 'X'; }, 0x3FF8},
      {"no sections", [](auto& b) { b[0x86] = 0, b[0x87] = 0; }, 0x3FF8},
      {"unknown machine", [](auto& b) { b[0x84] = 0x66, b[0x85] = 0x01; }, 0x3FF8},
      {"ARM64 without 0x40000", [](auto& b) { b[0x84] = 0x64, b[0x85] = 0xAA; }, 0x3FF8},
      {"too short", [](auto& b) { b.resize(64); }, 0x3FF8},
  };
  for (const Damage& d : damages) {
    std::vector<std::uint8_t> image = good;
    d.apply(image);
    const std::vector<std::uint8_t> before = image;
    std::uint32_t options = d.options;
    EXPECT_EQ(Decode(image, options), kDecodeRefused) << d.what;
    try {
      FilterExecutable(d.options, image.data(), static_cast<std::uint32_t>(image.size()));
      ADD_FAILURE() << d.what << ": no exception";
    } catch (const exceptions::error& e) {
      EXPECT_EQ(e.code(), 13) << d.what;
      EXPECT_STREQ(e.what(), "Unable to decode the executable file!");
    }
    EXPECT_EQ(image, before) << d.what;
  }
}

TEST(FilterExecutableTest, TablesThatLeadOutsideTheImageAreAFault) {
  std::vector<std::uint8_t> image = BuildSyntheticPe(kX64).bytes;
  Put32(image, Off(0x3988), 0x00FFFFFF);  // a scope table of 16 million records
  std::vector<std::uint8_t> copy = image;
  std::uint32_t options = 0x2;
  EXPECT_EQ(Decode(copy, options), kDecodeFault);
  EXPECT_THROW(FilterExecutable(0x2, image.data(), std::uint32_t(image.size())), exceptions::error);
}

// Decoding stored forms made by hand, without the forward transform.
TEST(DecodeStepsTest, AResourceDataEntryStoredAsZeroGetsTheResourceRva) {
  SyntheticPe pe = BuildSyntheticPe(kX86);
  std::vector<std::uint8_t> image = pe.bytes;
  TransformPeImage(image, 0x2000);
  Put32(image, Off(0x8080), 0);
  std::uint32_t options = 0x2000;
  ASSERT_EQ(Decode(image, options), kDecodeDone);
  EXPECT_EQ(Le32(image, Off(0x8080)), 0x8000u);
  EXPECT_EQ(Le32(image, Off(0x8090)), 0x8010u);  // the next one runs on from there: 0x8000 + 0x10
}

TEST(DecodeStepsTest, ImportLookupTablesAt3000And3010GiveOneSpanOf16Bytes) {
  std::vector<std::uint8_t> image = BuildSyntheticPe(kX86).bytes;
  // Two descriptors whose lookup tables start at 0x3040 and 0x3050; no address-table directory.
  Put32(image, Off(0x3014), 0x3050);
  Put32(image, DirectoryAt(kX86, 12), 0);
  Put32(image, DirectoryAt(kX86, 12) + 4, 0);
  for (std::uint32_t i = 0; i < 8; ++i) Put32(image, Off(0x3040 + 4 * i), 0x10 + i);
  std::uint32_t options = 0x40;
  ASSERT_EQ(Decode(image, options), kDecodeDone);
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Le32(image, Off(0x3040 + 4 * i)), sum += 0x10 + i);
  for (std::uint32_t i = 4; i < 8; ++i) EXPECT_EQ(Le32(image, Off(0x3040 + 4 * i)), 0x10 + i) << "past the span";
}

TEST(DecodeStepsTest, AnExportNameTableOverTheDirectoryStaysWhileTheAddressTableIsDecoded) {
  std::vector<std::uint8_t> image = BuildSyntheticPe(kX86).bytes;
  Put32(image, Off(0x3420), 0x3408);  // AddressOfNames inside the export directory
  const std::vector<std::uint8_t> before = image;
  std::uint32_t options = 0x30;
  ASSERT_EQ(Decode(image, options), kDecodeDone);
  EXPECT_TRUE(std::equal(image.begin() + Off(0x3400), image.begin() + Off(0x3428), before.begin() + Off(0x3400)));
  const std::uint32_t stored[] = {0x1010, 0x1100, 0x1200, 0x1800};
  std::uint32_t sum = 0;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Le32(image, Off(0x3440 + 4 * i)), sum += stored[i]);
}

TEST(DecodeStepsTest, AnX64HandlerVersionByte0DIsRestoredTo0A) {
  std::vector<std::uint8_t> image = BuildSyntheticPe(kX64).bytes;
  image[Off(0x3900)] = 0x0D;
  std::uint32_t options = 0x2;
  ASSERT_EQ(Decode(image, options), kDecodeDone);
  EXPECT_EQ(image[Off(0x3900)], 0x0A);
}

TEST(DecodeStepsTest, A64BitThunkPairOneZeroBecomesZeroZero) {
  std::vector<std::uint8_t> image = BuildSyntheticPe(kX64).bytes;
  Put32(image, Off(0x3048), 1);
  Put32(image, Off(0x304C), 0);
  std::uint32_t options = 0x40 | 0x200000;
  ASSERT_EQ(Decode(image, options), kDecodeDone);
  EXPECT_EQ(Le32(image, Off(0x3048)), 0u);
  EXPECT_EQ(Le32(image, Off(0x304C)), 0u);
  EXPECT_EQ(Le32(image, Off(0x3040)), 0x3100u);  // first value: the sum from 0
}

TEST(DecodeStepsTest, UnwindDataNeedsMoreThanTwoDistinctBlocks) {
  for (std::uint32_t entries : {2u, 4u}) {
    std::vector<std::uint8_t> image = BuildSyntheticPe(kX64).bytes;
    Put32(image, DirectoryAt(kX64, 3) + 4, 12 * entries);
    const std::vector<std::uint8_t> before = image;
    std::uint32_t options = 0x2;
    ASSERT_EQ(Decode(image, options), kDecodeDone);
    EXPECT_EQ(image == before, entries == 2) << entries << " entries";
  }
}

TEST(DecodeStepsTest, ARelocationBlockForAPageInsideTheTableIsSkippedAndTheNextIsRead) {
  SyntheticPe pe = BuildSyntheticPe(kX86);
  std::vector<std::uint8_t>& image = pe.bytes;
  const std::uint32_t size_field = DirectoryAt(kX86, 5) + 4;
  const std::uint32_t end = 0x9000 + Le32(image, size_field);
  // A block for the table's own page, then one for the data page's last slot.
  Put32(image, Off(end), 0x9000), Put32(image, Off(end + 4), 12), Put32(image, Off(end + 8), 0x3000 | 0xF00);
  Put32(image, Off(end + 12), 0x7000), Put32(image, Off(end + 16), 12), Put32(image, Off(end + 20), 0x3000 | 0xFF0);
  Put32(image, size_field, end + 24 - 0x9000);
  Put32(image, Off(0x9F00), 0x401234);
  Put32(image, Off(0x7FF0), 0x401234);
  std::vector<std::uint8_t> decoded = image;
  std::uint32_t options = 0x100;
  ASSERT_EQ(Decode(decoded, options), kDecodeDone);
  EXPECT_EQ(Le32(decoded, Off(0x9F00)), 0x401234u);
  EXPECT_NE(Le32(decoded, Off(0x7FF0)), 0x401234u);
  // And the packer's side agrees.
  std::vector<std::uint8_t> stored = image;
  TransformPeImage(stored, 0x3FF8);
  options = 0x3FF8;
  ASSERT_EQ(Decode(stored, options), kDecodeDone);
  EXPECT_TRUE(stored == image);
}

TEST(DecodeStepsTest, AnX86ImageWithoutRelocationsCodesOperandsAndDataInstead) {
  SyntheticPe pe = BuildSyntheticPe(kX86);
  Put32(pe.bytes, DirectoryAt(kX86, 5), 0);
  Put32(pe.bytes, DirectoryAt(kX86, 5) + 4, 0);
  std::vector<std::uint8_t> image = pe.bytes;
  TransformPeImage(image, 0x3FF8);
  EXPECT_TRUE(pe.Changed(image, "code"));
  EXPECT_TRUE(pe.Changed(image, "data"));
  EXPECT_FALSE(pe.Changed(image, "relocations"));
  // The far call (top byte 0x12) at the sixth planted instruction stays.
  EXPECT_EQ(Le32(image, Off(0x1000 + 32 * 5 + 1)), 0x12000000u);
  std::uint32_t options = 0x3FF8;
  ASSERT_EQ(Decode(image, options), kDecodeDone);
  EXPECT_TRUE(image == pe.bytes);
}

TEST(DecodeStepsTest, ASafeHandlerTableOverTheLoadConfigurationDropsOption8) {
  std::vector<std::uint8_t> image = BuildSyntheticPe(kX86).bytes;
  Put32(image, Off(0x3500 + 64), 0x400000 + 0x3508);
  const std::vector<std::uint8_t> before = image;
  std::uint32_t options = 0x8;
  ASSERT_EQ(Decode(image, options), kDecodeDone);
  EXPECT_EQ(options, 0u);
  EXPECT_TRUE(image == before);
}

TEST(TransformTest, ValuesTheStoredFormCannotHoldAreRefused) {
  std::vector<std::uint8_t> image = BuildSyntheticPe(kX86).bytes;
  Put32(image, Off(0x3044), 0x3101);  // a thunk one above the previous one would be stored as 1
  EXPECT_THROW(TransformPeImage(image, 0x40 | 0x200000), std::runtime_error);
  EXPECT_THROW(exetransform::TransformVerified(std::vector<std::uint8_t>(100, 0), 0x3FF8), std::runtime_error);
}

}  // namespace
}  // namespace plx::mervik

namespace plx::mervik {
namespace {

// The synthetic image with an empty code section and `words` at the start of it.
std::vector<std::uint8_t> CodeImage(std::uint16_t machine, const std::vector<std::uint8_t>& code) {
  std::vector<std::uint8_t> image = BuildSyntheticPe(machine).bytes;
  std::fill(image.begin() + Off(0x1000), image.begin() + Off(0x3000), 0);
  std::copy(code.begin(), code.end(), image.begin() + Off(0x1000));
  return image;
}

TEST(DecodeStepsTest, CallTargetsAreDecodedAgainstThePredictionOfTheirKey) {
  std::vector<std::uint8_t> image = CodeImage(kX86, {0xE8, 0x10, 0, 0, 0, 0xE8, 0x05, 0, 0, 0, 0xE8, 0xFE, 0xFF, 0xFF, 0xFF,
                                                   0xE8, 0, 0, 0, 0x12});
  std::uint32_t options = 0x1000;
  ASSERT_EQ(Decode(image, options), kDecodeDone);
  EXPECT_EQ(Le32(image, Off(0x1001)), 0x10u);         // prediction 0
  EXPECT_EQ(Le32(image, Off(0x1006)), 0x15u);         // 0x10 + 5
  EXPECT_EQ(Le32(image, Off(0x100B)), 0xFFFFFFFDu);   // key 1: prediction -1, then -1 + -2
  EXPECT_EQ(Le32(image, Off(0x1010)), 0x12000000u);   // top byte neither 0x00 nor 0xFF
}

TEST(DecodeStepsTest, X64DisplacementsAreStoredAsTargets) {
  // mov rax, [rip + d] at 0x1000: the 8B form is found at 0x1001, its displacement at 0x1003.
  std::vector<std::uint8_t> image = CodeImage(kX64, {0x48, 0x8B, 0x05, 0x00, 0x20, 0x00, 0x00});
  std::uint32_t options = 0x400;
  ASSERT_EQ(Decode(image, options), kDecodeDone);
  EXPECT_EQ(Le32(image, Off(0x1003)), 0x2000u - (0x1001 + 2 + 4));
}

TEST(DecodeStepsTest, Arm64PageOffsetsPredictTheOffsetsOfTheirPage) {
  auto word = [](std::uint32_t w) {
    return std::vector<std::uint8_t>{std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(w >> 16), std::uint8_t(w >> 24)};
  };
  std::vector<std::uint8_t> code;
  for (std::uint32_t w : {0x90000001u | 3u << 29, 0x91000021u | 0x10u << 10, 0x91000021u | 0x20u << 10}) {
    const auto bytes = word(w);
    code.insert(code.end(), bytes.begin(), bytes.end());
  }
  std::vector<std::uint8_t> image = CodeImage(kArm64, code);
  std::uint32_t options = 0x400 | 0x8000 | 0x40000;
  ASSERT_EQ(Decode(image, options), kDecodeDone);
  EXPECT_EQ(Le32(image, Off(0x1000)), 0x90000001u | 3u << 29);  // page offset 3: prediction 0
  EXPECT_EQ((Le32(image, Off(0x1004)) >> 10) & 0xFFF, 0x10u);    // first offset of page 4
  EXPECT_EQ((Le32(image, Off(0x1008)) >> 10) & 0xFFF, 0x30u);    // 0x10 + 0x20
}

}  // namespace
}  // namespace plx::mervik
