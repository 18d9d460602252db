// The readers behind detection's guesses, over the texts and documents an installation can hold.
#include "engine/process/detection/detection_guesses.h"

#include <gtest/gtest.h>

#include <string>

#include "base/files/directories/directories.h"
#include "engine/process/detection/detection_steps.h"
#include "packages/tests/test_files.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

TEST(DetectionGuesses, VersionTextWithSetupBuild) {
  const struct {
    const wchar_t* text;
    std::uint32_t build;
    std::uint32_t expected;
  } cases[] = {
      {L"25.3", 300, 0x1903012C},           // 25, 3 and 300 in one code
      {L"25.3.1", 0x12345, 0x19032345},     // only the low 16 bits of the build
      {L"10.0", 2214, 0x0A0008A6},
      {L"25", 300, 0},                      // one number
      {L"", 300, 0},
      {L"x.3", 300, 0},
      {L"25.3", kUnknownSetupBuild, 0},     // build unknown
      {L"0.0", 0, 0},                       // would be the unknown code 0
      {L"255.255", 0xFFFF, 0},              // would be the unknown code 0xFFFFFFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::wcslen(c.text)));
    EXPECT_EQ(VersionFromText(c.text, c.build), c.expected);
  }
}

TEST(DetectionGuesses, DefinitionsLatestAsHexadecimal) {
  const struct {
    const wchar_t* text;
    std::uint32_t expected;
  } cases[] = {
      {L"1a2b3c", 0x1A2B3C}, {L"  0x1A2B", 0x1A2B}, {L"+10", 0x10},      {L"12zz", 0x12},
      {L"", 0},              {L"zz", 0},            {L"-1", 0},          {L"0", 0},
      {L"ffffffff", 0},      {L"100000001", 0},     {L"0xfffffffe", 0xFFFFFFFE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::wcslen(c.text)));
    EXPECT_EQ(VersionFromDefinitions(c.text), c.expected);
  }
}

TEST(DetectionGuesses, PartFileNames) {
  const struct {
    const wchar_t* part;
    const wchar_t* name;
    std::uint32_t expected;
  } cases[] = {
      {L"program", L"part-program-19030000.vpx", 0x19030000},
      {L"program", L"part-program-ff.vpx", 0xFF},
      {L"program", L"part-program-x.vpx", 0},
      {L"program", L"part-setup-19030000.vpx", 0},
      {L"program", L"part-program-00000000.vpx", 0},
      {L"program", L"part-program-ffffffff.vpx", 0},
      {L"vps", L"part-vps-0000abcd.vpx", 0xABCD},
      {L"a%d", L"part-a%d-10.vpx", 0x10},  // a part name is taken literally
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::wcslen(c.name)));
    EXPECT_EQ(VersionFromPartFile(c.part, c.name), c.expected);
  }
}

std::uint32_t FromXml(const std::string& text) {
  return VersionFromProductInfo(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(DetectionGuesses, ProductInfoDocuments) {
  EXPECT_EQ(FromXml("<product-info><version>25.3.300.9</version></product-info>"), 0x1903012Cu);
  EXPECT_EQ(FromXml("<?xml version='1.0'?><product-info><name>x</name><version>7.1</version></product-info>"),
            0x07010000u);
  EXPECT_EQ(FromXml("<product-info><version>0.0.0</version></product-info>"), 0u);
  EXPECT_EQ(FromXml("<product-info><version>255.255.65535</version></product-info>"), 0u);
  EXPECT_EQ(FromXml("<product-info><version>25.3"), 0u);  // does not parse
  EXPECT_EQ(FromXml("<other><version>25.3</version></other>"), 0u);
  EXPECT_EQ(FromXml(""), 0u);
  // Another encoding, found by the byte-order mark.
  const std::u16string utf16 = u"\xFEFF<product-info><version>2.4.6</version></product-info>";
  EXPECT_EQ(VersionFromProductInfo(std::span(reinterpret_cast<const std::uint8_t*>(utf16.data()), utf16.size() * 2)),
            0x02040006u);
}

class EditionGuess : public plx::testing::machine_test {};

TEST_F(EditionGuess, ByBrandAndTheServiceProgramsOfTheProgramFolder) {
  const struct {
    branding::Brand brand;
    std::vector<const wchar_t*> files;
    std::int32_t expected;
  } cases[] = {
      {branding::Brand::xal, {L"QfwServ.exe"}, 16},
      {branding::Brand::xal, {L"kccavsvc.exe"}, 15},
      {branding::Brand::dorad, {L"kccavsvc.exe", L"QfwServ.exe"}, 14},
      {branding::Brand::dorad, {L"QfwServ.exe"}, 12},
      {branding::Brand::dorad, {}, 1},
      {branding::Brand::tolvar, {L"QfwServ.exe"}, 12},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i);
    const std::wstring folder = L"C:\\P" + std::to_wstring(i++);
    ASSERT_TRUE(files::create_directories(folder));
    for (const wchar_t* name : c.files) test::WriteFileBytes(folder + L"\\" + name, {'M', 'Z'});
    EXPECT_EQ(GuessEdition(c.brand, folder), c.expected);
  }
}

}  // namespace
}  // namespace plx::mervik
