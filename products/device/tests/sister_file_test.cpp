// The security brand's own products write the endpoint id into its "LC.INI" too, keeping what else the file
// holds (the test program is a module of "tolvar-vpn").
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/ini/ini_file.h"
#include "products/device/device_identifier.h"
#include "tests/support/machine_fixture.h"

namespace plx {
namespace {

class SisterFile : public testing::machine_test {};

TEST_F(SisterFile, TheEndpointIdIsWrittenBesideTheFilesOtherContent) {
  const auto identity = device_identifier_factory().Create(nullptr);
  const std::wstring id = identity->GetEndpointId();
  ini::ini_file file;
  ASSERT_TRUE(file.load(device_identifier::sister_file_path()));
  EXPECT_EQ(file.find_section(L"MID").get_string(L"Value", L""), id);
  EXPECT_EQ(file.find_section(L"MID").get_string(L"XRef", L""), L"Adapters|MID");

  file.get_section(L"Other").set_string(L"Key", L"kept");
  ASSERT_TRUE(file.save(device_identifier::sister_file_path()));
  identity->RenewEndpointId();
  ini::ini_file renewed;
  ASSERT_TRUE(renewed.load(device_identifier::sister_file_path()));
  EXPECT_NE(renewed.find_section(L"MID").get_string(L"Value", L""), id);
  EXPECT_EQ(renewed.find_section(L"MID").get_string(L"Value", L""), identity->GetEndpointId());
  EXPECT_EQ(renewed.find_section(L"Other").get_string(L"Key", L""), L"kept");
}

}  // namespace
}  // namespace plx
