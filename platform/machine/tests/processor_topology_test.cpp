/*
 * Checks the processor records and the native architecture number that the machine derives from
 * its profile. The fixtures override profile() to describe the machine under test; query() fetches
 * the raw record buffer, walk() cuts it into plain views, and the topology test compares those
 * with the masks of its case. A fixture with four processors covers short buffers and refused
 * arguments, and the last suite reads the architecture from the shared page.
 */
#include <gtest/gtest.h>

#include <bitset>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/machine/system_info/system_info.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::machine_profile;

// Holds one mask per core, with bit n standing for logical processor n. Processors fill cores in
// order and the last core takes what is left: 5 processors at 2 threads per core give 0x3 (0 and
// 1), 0xC (2 and 3) and 0x10 (4 alone).
struct topology_case {
  const char* label;
  DWORD processors;
  DWORD threads_per_core;
  std::vector<KAFFINITY> core_masks;
};

const topology_case k_topologies[] = {
    {"OneCore", 1, 1, {0x1}},
    {"FourCores", 4, 1, {0x1, 0x2, 0x4, 0x8}},
    {"EightThreadsSmt", 8, 2, {0x3, 0xC, 0x30, 0xC0}},
    {"UnevenSmt", 5, 2, {0x3, 0xC, 0x10}},
    {"SixtyFour", 64, 4, std::vector<KAFFINITY>(16)},  // masks checked by count only
};

class ProcessorTopology : public plx::testing::machine_test,
                          public ::testing::WithParamInterface<topology_case> {
 protected:
  machine_profile profile() const override {
    machine_profile p;
    p.processors = GetParam().processors;
    p.threads_per_core = GetParam().threads_per_core;
    return p;
  }
};

// Asks for the size first, which must fail and report the length, then fills a buffer of exactly
// that length, which must succeed and leave the length unchanged. The checks are EXPECT because
// ASSERT cannot be used in a function that returns a value.
std::vector<unsigned char> query(LOGICAL_PROCESSOR_RELATIONSHIP relationship) {
  DWORD length = 0;
  EXPECT_FALSE(GetLogicalProcessorInformationEx(relationship, nullptr, &length));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::vector<unsigned char> buffer(length);
  DWORD given = length;
  EXPECT_TRUE(GetLogicalProcessorInformationEx(
      relationship, reinterpret_cast<PSYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX>(buffer.data()), &given));
  EXPECT_EQ(given, length);
  return buffer;
}

// Copies of the compared fields, so that they outlive the buffer, which is a temporary in the
// calls below.
struct record_view {
  LOGICAL_PROCESSOR_RELATIONSHIP kind;
  BYTE flags;
  KAFFINITY mask;
};

// Steps by the Size each record states, so four core records of 48 bytes start at 0, 48, 96 and
// 144. The check after the loop catches stray bytes at the end and a last record that claims more
// than the buffer holds.
std::vector<record_view> walk(const std::vector<unsigned char>& buffer) {
  std::vector<record_view> out;
  std::size_t at = 0;
  while (at + 8 <= buffer.size()) {
    SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX r;
    std::memcpy(&r, buffer.data() + at, sizeof r);
    EXPECT_EQ(r.Size, 48u) << "x64 size of a one-group processor record";
    EXPECT_EQ(r.Processor.GroupCount, 1);
    EXPECT_EQ(r.Processor.GroupMask[0].Group, 0);
    out.push_back({r.Relationship, r.Processor.Flags, r.Processor.GroupMask[0].Mask});
    at += r.Size;
  }
  EXPECT_EQ(at, buffer.size());
  return out;
}

TEST_P(ProcessorTopology, CoreAndPackageRecords) {
  const topology_case& c = GetParam();
  const auto cores = walk(query(RelationProcessorCore));
  // Stops the test on a mismatch, since the loop indexes core_masks by core number.
  ASSERT_EQ(cores.size(), c.core_masks.size());
  KAFFINITY all = 0;
  std::size_t logical = 0;
  for (std::size_t i = 0; i < cores.size(); ++i) {
    EXPECT_EQ(cores[i].kind, RelationProcessorCore);
    const std::size_t bits = std::bitset<64>(cores[i].mask).count();
    // A zero mask means no exact expectation; such a core is still tested through its flag, its
    // overlap with the others and the bit total.
    if (c.core_masks[i]) {
      EXPECT_EQ(cores[i].mask, c.core_masks[i]) << i;
    }
    // The flag follows the threads a core really has, not the profile's setting: in UnevenSmt the
    // last core, 0x10, has one bit and so no SMT flag although threads_per_core is 2.
    EXPECT_EQ(cores[i].flags, bits > 1 ? LTP_PC_SMT : 0) << i;
    EXPECT_EQ(all & cores[i].mask, 0u) << "cores share no processor";
    all |= cores[i].mask;
    logical += bits;
  }
  // Together with the overlap check this shows that no processor is counted twice or left out.
  EXPECT_EQ(logical, c.processors);

  // RelationAll lists the core records first and ends with the one package record, whose mask is
  // the union of the core masks.
  const auto everything = walk(query(RelationAll));
  ASSERT_EQ(everything.size(), cores.size() + 1);
  EXPECT_EQ(everything.back().kind, RelationProcessorPackage);
  EXPECT_EQ(everything.back().mask, all);
  const auto package = walk(query(RelationProcessorPackage));
  ASSERT_EQ(package.size(), 1u);
  EXPECT_EQ(package[0].mask, all);
}

INSTANTIATE_TEST_SUITE_P(Profiles, ProcessorTopology, ::testing::ValuesIn(k_topologies),
                         [](const auto& info) { return std::string(info.param.label); });

// The byte counts below rely on one thread per core, which this profile leaves at its default:
// four cores make four records.
class ProcessorTopologyCalls : public plx::testing::machine_test {
 protected:
  machine_profile profile() const override {
    machine_profile p;
    p.processors = 4;
    return p;
  }
};

TEST_F(ProcessorTopologyCalls, BufferAndRelationshipChecks) {
  // One byte too small: 191 bytes where the four records need 192.
  std::vector<unsigned char> buffer(4 * 48 - 1);
  auto* info = reinterpret_cast<PSYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX>(buffer.data());
  DWORD length = static_cast<DWORD>(buffer.size());
  EXPECT_FALSE(GetLogicalProcessorInformationEx(RelationProcessorCore, info, &length));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(length, 4u * 48);
  EXPECT_FALSE(GetLogicalProcessorInformationEx(RelationProcessorCore, info, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The first failed call replaced length with 192, which is more than the buffer holds, so the
  // true size is put back.
  length = static_cast<DWORD>(buffer.size());
  EXPECT_FALSE(GetLogicalProcessorInformationEx(static_cast<LOGICAL_PROCESSOR_RELATIONSHIP>(9), info, &length));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A relationship that Windows defines but the machine does not answer gets ERROR_NOT_SUPPORTED,
  // while the undefined number 9 above counts as a bad parameter.
  EXPECT_FALSE(GetLogicalProcessorInformationEx(RelationCache, info, &length));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

// The shared page's native architecture follows the machine, whatever the process's view.
struct shared_case {
  const char* label;
  const wchar_t* architecture;
  const wchar_t* process_architecture;
  USHORT native;
};

// The numbers are the PROCESSOR_ARCHITECTURE values of Windows, such as 9 for x64 and 12 for
// arm64. In X86OnX64 and X64OnArm64 the process view differs from the machine, which shows which
// of the two the page follows.
const shared_case k_shared[] = {
    {"X86", L"x86", L"x86", 0},
    {"X64", L"x64", L"x64", 9},
    {"X86OnX64", L"x64", L"x86", 9},
    {"Arm64", L"arm64", L"arm64", 12},
    {"X64OnArm64", L"arm64", L"x64", 12},
};

class SharedUserData : public plx::testing::machine_test, public ::testing::WithParamInterface<shared_case> {
 protected:
  machine_profile profile() const override {
    machine_profile p;
    p.architecture = GetParam().architecture;
    p.process_architecture = GetParam().process_architecture;
    return p;
  }
};

TEST_P(SharedUserData, NativeProcessorArchitecture) {
  const auto* page = static_cast<const unsigned char*>(plx::platform::shared_user_data());
  ASSERT_NE(page, nullptr);
  USHORT native = 0xFFFF;
  // Copies the two bytes out of the raw page at the fixed offset where Windows keeps this field.
  std::memcpy(&native, page + 0x26A, sizeof native);
  EXPECT_EQ(native, GetParam().native);
}

INSTANTIATE_TEST_SUITE_P(Profiles, SharedUserData, ::testing::ValuesIn(k_shared),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
