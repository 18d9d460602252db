// Platform codes, their names, and the platform of executable files read from their headers.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "base/environment/platform_kind.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "tests/support/machine_fixture.h"

namespace plx::environment {
namespace {

TEST(PlatformCodes, ConvertArchitecturesMachinesAndNames) {
  struct row {
    std::uint16_t architecture, machine;
    platform_kind value;
    const char* name;
  } rows[] = {
      {0, 0x014C, x86, "x86"}, {9, 0x8664, x64, "x64"}, {6, 0x0200, ia64, "ia64"},
      {5, 0x01C4, arm, "arm"}, {12, 0xAA64, arm64, "arm64"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(platform_from_processor_architecture(r.architecture), r.value) << r.name;
    EXPECT_EQ(platform_from_image_machine(r.machine), r.value) << r.name;
    EXPECT_EQ(platform_to_string(r.value), r.name);
  }
}

template <class F>
exceptions::error error_of(F&& call) {
  try {
    call();
  } catch (const exceptions::error& e) {
    return e;
  }
  ADD_FAILURE() << "no error thrown";
  return exceptions::error(0, "none");
}

TEST(PlatformCodes, UnknownCodesAreRefusedWithTheirNumber) {
  auto e = error_of([] { platform_from_processor_architecture(7); });
  EXPECT_EQ(e.code(), static_cast<int>(ERROR_UNSUPPORTED_TYPE));
  EXPECT_STREQ(e.what(), "Unable to convert processor architecture (7) to platform enumeration!");
  e = error_of([] { platform_from_image_machine(0x1234); });
  EXPECT_EQ(e.code(), static_cast<int>(ERROR_UNSUPPORTED_TYPE));
  EXPECT_STREQ(e.what(), "Unable to convert image machine (4660) to platform enumeration!");
  e = error_of([] { platform_to_string(static_cast<platform_kind>(9)); });
  EXPECT_EQ(e.code(), -1);
  EXPECT_STREQ(e.what(), "Unable to translate platform name (9)!");
}

// A PE image's headers: DOS header with e_lfanew, then "PE\0\0" and the file header.
std::vector<unsigned char> pe_image(std::uint16_t machine, std::uint32_t nt_offset = 0x80) {
  std::vector<unsigned char> b(nt_offset + 4 + 20 + 16, 0);
  b[0] = 'M';
  b[1] = 'Z';
  for (int i = 0; i < 4; ++i) b[60 + i] = static_cast<unsigned char>(nt_offset >> (8 * i));
  b[nt_offset] = 'P';
  b[nt_offset + 1] = 'E';
  b[nt_offset + 4] = static_cast<unsigned char>(machine);
  b[nt_offset + 5] = static_cast<unsigned char>(machine >> 8);
  return b;
}

class FilePlatform : public testing::machine_test {
 protected:
  std::wstring write(const std::string& name, const std::vector<unsigned char>& bytes) {
    std::ofstream(machine().host_c("Windows/Temp/" + name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return L"C:\\Windows\\Temp\\" + std::wstring(name.begin(), name.end());
  }
};

TEST_F(FilePlatform, ReadsTheMachineOfTheFileHeader) {
  EXPECT_EQ(get_file_platform(write("a.exe", pe_image(0xAA64))), arm64);
  EXPECT_EQ(get_file_platform(write("b.dll", pe_image(0x014C, 0xF8))), x86);
  EXPECT_EQ(get_file_platform(write("c.sys", pe_image(0x8664))), x64);
}

TEST_F(FilePlatform, FilesThatAreNoImageFailWithBadExeFormat) {
  auto no_mz = pe_image(0x8664);
  no_mz[0] = 'X';
  auto no_pe = pe_image(0x8664);
  no_pe[0x81] = 'X';
  auto short_header = pe_image(0x8664);
  short_header.resize(0x80 + 4 + 10);
  struct row {
    const char* name;
    std::vector<unsigned char> bytes;
    const char* text;
  } rows[] = {
      {"forty.bin", std::vector<unsigned char>(40, 'M'), "Unable to read DOS header of file"},
      {"nomz.exe", no_mz, "Unable to read DOS header of file"},
      {"nope.exe", no_pe, "Unable to read NT signature of file"},
      {"short.exe", short_header, "Unable to read NT file header of file"},
  };
  for (const row& r : rows) {
    const std::wstring path = write(r.name, r.bytes);
    const auto e = error_of([&] { get_file_platform(path); });
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_BAD_EXE_FORMAT)) << r.name;
    EXPECT_NE(std::string(e.what()).find(r.text), std::string::npos) << e.what();
  }
}

TEST_F(FilePlatform, AMissingFileFailsWithTheOpenError) {
  const auto e = error_of([] { get_file_platform(L"C:\\Windows\\Temp\\missing.exe"); });
  EXPECT_EQ(e.code(), static_cast<int>(ERROR_FILE_NOT_FOUND));
  EXPECT_STREQ(e.what(), "Unable to open file 'C:\\Windows\\Temp\\missing.exe'!");
}

TEST_F(FilePlatform, AnUnknownMachineIsRefused) {
  const auto e = error_of([&] { get_file_platform(write("odd.exe", pe_image(0x0166))); });
  EXPECT_EQ(e.code(), static_cast<int>(ERROR_UNSUPPORTED_TYPE));
}

}  // namespace
}  // namespace plx::environment
