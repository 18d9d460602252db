// The `machine reg` tool: reg.exe's add, query, delete and export against this test's machine.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"

namespace {

struct run_result {
  int code;
  std::string output;  // stdout and stderr
};

class registry_reg_command : public plx::testing::machine_test {
 protected:
  run_result reg(const std::string& args) {
    run_result r{-1, {}};
    r.code = plx::testing::run_machine_tool("reg " + args + " </dev/null", &r.output);
    return r;
  }
};

TEST_F(registry_reg_command, add_query_delete_round_trip) {
  const std::string ok = "The operation completed successfully.\n";
  EXPECT_EQ((run_result{0, ok}).output, reg("add 'HKLM\\SOFTWARE\\Dorad' /v Name /d 'hello world' /f").output);
  EXPECT_EQ(0, reg("add 'HKLM\\SOFTWARE\\Dorad' /v Count /t REG_DWORD /d 0x1f /f").code);
  EXPECT_EQ(0, reg("add 'HKLM\\SOFTWARE\\Dorad\\Sub' /v List /t REG_MULTI_SZ /d 'a,b' /s , /f").code);

  // The tool's writes are visible through the API.
  DWORD count = 0, size = sizeof(count);
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad", L"Count", RRF_RT_DWORD, nullptr,
                                        &count, &size));
  EXPECT_EQ(0x1Fu, count);
  wchar_t list[8];
  size = sizeof(list);
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Sub", L"List", RRF_RT_REG_MULTI_SZ,
                                        nullptr, list, &size));
  EXPECT_EQ(std::wstring(L"a\0b\0\0", 5), std::wstring(list, size / sizeof(wchar_t)));

  const run_result q = reg("query 'HKLM\\SOFTWARE\\Dorad'");
  EXPECT_EQ(0, q.code);
  EXPECT_EQ(
      "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Dorad\n"
      "    (Default)    REG_SZ    (value not set)\n"
      "    Name    REG_SZ    hello world\n"
      "    Count    REG_DWORD    0x1f\n"
      "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Dorad\\Sub\n\n",
      q.output);
  EXPECT_EQ("\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Dorad\\Sub\n    list    REG_MULTI_SZ    a\\0b\n\n",
            reg("query 'HKLM\\SOFTWARE\\Dorad\\Sub' /v list").output);

  const run_result missing = reg("query 'HKLM\\SOFTWARE\\Dorad' /v Nope");
  EXPECT_EQ(1, missing.code);
  EXPECT_EQ("ERROR: The system was unable to find the specified registry key or value.\n", missing.output);

  EXPECT_EQ(ok, reg("delete 'HKLM\\SOFTWARE\\Dorad' /v Name /f").output);
  EXPECT_EQ(ok, reg("delete 'HKLM\\SOFTWARE\\Dorad' /f").output);
  EXPECT_EQ(1, reg("query 'HKLM\\SOFTWARE\\Dorad'").code);
  EXPECT_EQ(1, reg("add 'HKXX\\Software' /f").code);
}

TEST_F(registry_reg_command, views_and_export_format) {
  EXPECT_EQ(0, reg("add 'HKLM\\SOFTWARE\\Dorad' /v Path /t REG_EXPAND_SZ /d %SystemRoot% /reg:32 /f").code);
  EXPECT_EQ(0, reg("add 'HKLM\\SOFTWARE\\Dorad' /ve /d 'say \"hi\"' /reg:32 /f").code);
  EXPECT_EQ(0, reg("add 'HKLM\\SOFTWARE\\Dorad' /v N /t REG_DWORD /d 10 /reg:32 /f").code);
  EXPECT_EQ(1, reg("query 'HKLM\\SOFTWARE\\Dorad' /reg:64").code);
  EXPECT_EQ(0, reg("query 'HKLM\\SOFTWARE\\WOW6432Node\\Dorad' /reg:64").code);

  ASSERT_EQ(0, reg("export 'HKLM\\SOFTWARE\\Dorad' 'C:\\dorad.reg' /reg:32 /y").code);
  std::ifstream f(machine().host_c("dorad.reg"), std::ios::binary);
  const std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GE(image.size(), 2u);
  EXPECT_EQ(0xFF, image[0]);
  EXPECT_EQ(0xFE, image[1]);
  EXPECT_EQ(
      L"\xFEFF"
      L"Windows Registry Editor Version 5.00\r\n\r\n"
      L"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Dorad]\r\n"
      // Lines stay within 80 columns, the continuation backslash included.
      L"\"Path\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,\\\r\n"
      L"  00,25,00,00,00\r\n"
      L"@=\"say \\\"hi\\\"\"\r\n"
      L"\"N\"=dword:0000000a\r\n\r\n",
      plx::platform::from_utf16le(image));
}

}  // namespace

TEST_F(registry_reg_command, numbers_that_do_not_fit_the_type_are_refused_not_stored_wrapped) {
  const std::string invalid = "ERROR: Invalid syntax.\nType \"REG ADD /?\" for usage.\n";
  struct number_case {
    const char* type;
    const char* data;
  };
  const number_case refused[] = {
      {"REG_QWORD", "99999999999999999999999"}, {"REG_QWORD", "0x1FFFFFFFFFFFFFFFF"}, {"REG_DWORD", "-1"},
      {"REG_DWORD", "+5"},  {"REG_DWORD", "4294967296"}, {"REG_DWORD", " 7"}, {"REG_QWORD", "-1"},
      {"REG_DWORD", "0x"},
  };
  for (const number_case& c : refused) {
    SCOPED_TRACE(std::string(c.type) + " " + c.data);
    const run_result r =
        reg(std::string("add 'HKLM\\SOFTWARE\\Dorad' /v N /t ") + c.type + " /d '" + c.data + "' /f");
    EXPECT_EQ(1, r.code);
    EXPECT_EQ(invalid, r.output);
  }
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad", 0, KEY_READ, &key));
  EXPECT_EQ(0, reg("add 'HKLM\\SOFTWARE\\Dorad' /v N /t REG_QWORD /d 18446744073709551615 /f").code);
  EXPECT_EQ(0, reg("add 'HKLM\\SOFTWARE\\Dorad' /v D /t REG_DWORD /d 0xFFFFFFFF /f").code);
  EXPECT_EQ("\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Dorad\n    N    REG_QWORD    0xffffffffffffffff\n\n",
            reg("query 'HKLM\\SOFTWARE\\Dorad' /v N").output);
}

TEST_F(registry_reg_command, query_f_searches_key_names_value_names_and_data) {
  ASSERT_EQ(0, reg("add 'HKLM\\SOFTWARE\\Dorad' /v Greeting /d 'hello world' /f").code);
  ASSERT_EQ(0, reg("add 'HKLM\\SOFTWARE\\Dorad' /v Other /d 'bye' /f").code);
  ASSERT_EQ(0, reg("add 'HKLM\\SOFTWARE\\Dorad\\Hello' /v Inner /d 'HELLO again' /f").code);
  ASSERT_EQ(0, reg("add 'HKLM\\SOFTWARE\\Dorad\\Plain' /v X /t REG_DWORD /d 255 /f").code);

  // Everywhere, case ignored, one level.
  EXPECT_EQ(
      "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Dorad\n"
      "    Greeting    REG_SZ    hello world\n"
      "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Dorad\\Hello\n"
      "\nEnd of search: 2 match(es) found.\n",
      reg("query 'HKLM\\SOFTWARE\\Dorad' /f hello").output);
  // Down the tree.
  EXPECT_EQ(
      "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Dorad\n"
      "    Greeting    REG_SZ    hello world\n"
      "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Dorad\\Hello\n"
      "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Dorad\\Hello\n"
      "    Inner    REG_SZ    HELLO again\n"
      "\nEnd of search: 3 match(es) found.\n",
      reg("query 'HKLM\\SOFTWARE\\Dorad' /f hello /s").output);
  struct search_case {
    const char* options;
    int matches;
  };
  const search_case cases[] = {
      {"/f hello /s /k", 1},        // key names only
      {"/f hello /s /d", 2},        // data only
      {"/f greet /s /v", 1},        // value names only
      {"/f hello /s /c", 1},        // case kept: only the lower-case data
      {"/f 'hello world' /s /e", 1}, {"/f hell /s /e", 0},  // the whole text
      {"/f 'h?llo*' /s /d /e", 2},  // wildcards
      {"/f 0xff /s /d", 1},         // numbers as reg query shows them
      {"/f nothing /s", 0},
  };
  for (const search_case& c : cases) {
    SCOPED_TRACE(c.options);
    const run_result r = reg(std::string("query 'HKLM\\SOFTWARE\\Dorad' ") + c.options);
    EXPECT_EQ(0, r.code);
    const std::string end = "End of search: " + std::to_string(c.matches) + " match(es) found.\n";
    EXPECT_EQ(end, r.output.substr(r.output.size() >= end.size() ? r.output.size() - end.size() : 0));
  }
  EXPECT_EQ(1, reg("query 'HKLM\\SOFTWARE\\Dorad' /k").code);  // search options need /f
  EXPECT_EQ(1, reg("query 'HKLM\\SOFTWARE\\Dorad' /f").code);  // /f needs its data
}
