// The single-value INI write and the XML reader: retries, their logs and their failures.
#include "products/lumic/file_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/files/operations/file_content.h"
#include "base/ini/ini_values.h"
#include "base/log/tests/recording_logger.h"
#include "platform/base/errors.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::lumic;

std::size_t logged_with(const std::string& text) {
  const auto calls = plx::log::testing::calls_snapshot();
  return std::size_t(std::count_if(calls.begin(), calls.end(), [&](const auto& c) {
    return c.text.find(text) != std::string::npos ||
           std::string(c.wide.begin(), c.wide.end()).find(text) != std::string::npos;
  }));
}

class FileAccess : public plx::testing::scaled_machine_test {
 protected:
  static void write(const std::wstring& path, const std::string& text) {
    plx::files::set_file_content(path, text.data(), text.size(), plx::files::content_create_always);
  }
};

TEST_F(FileAccess, OneValueIsSetAndAFailingWriteGivesUpAfterThreeAttempts) {
  write(L"C:\\Data\\lumic.ini", "[dorad-av]\ninstalled=1\n");
  ASSERT_TRUE(ini_SetString(L"C:\\Data\\lumic.ini", L"package.av", L"pid", L"P-9"));
  EXPECT_EQ(plx::ini::read_string(L"C:\\Data\\lumic.ini", L"package.av", L"pid", L""), L"P-9");
  EXPECT_EQ(plx::ini::read_int(L"C:\\Data\\lumic.ini", L"dorad-av", L"installed", 0), 1);

  EXPECT_FALSE(ini_SetString(L"C:\\Missing\\Folder\\lumic.ini", L"s", L"k", L"v"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(logged_with("ini_SetString 'C:\\Missing\\Folder\\lumic.ini', 's', 'k', 'v', returned '0-3'"), 3u);
  EXPECT_EQ(logged_with("ini_SetString FAILED!"), 1u);
}

TEST_F(FileAccess, XmlIsReadWithItsBytesAndAMalformedFileIsTriedThreeTimes) {
  const std::string xml = "<product-info><version>1.2.3.4</version></product-info>";
  write(L"C:\\Info\\product-info.xml", xml);
  std::vector<std::uint8_t> bytes;
  pugi::xml_parse_result parsed;
  const auto document = xml_load(L"C:\\Info\\product-info.xml", false, L"version", &bytes, &parsed);
  ASSERT_TRUE(document);
  EXPECT_STREQ(document->child("product-info").child("version").text().get(), "1.2.3.4");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), xml);
  EXPECT_TRUE(parsed);

  write(L"C:\\Info\\broken.xml", "<product-info><version>1.2</product-info>");
  std::vector<std::uint8_t> untouched = {7};
  EXPECT_FALSE(xml_load(L"C:\\Info\\broken.xml", false, L"version", &untouched, &parsed));
  EXPECT_FALSE(parsed);
  EXPECT_EQ(untouched, std::vector<std::uint8_t>{7});
  EXPECT_EQ(logged_with("content:'<product-info><versi', (version)"), 3u);

  EXPECT_FALSE(xml_load(L"C:\\Info\\missing.xml", true, L"quiet", nullptr, nullptr));
}

}  // namespace
