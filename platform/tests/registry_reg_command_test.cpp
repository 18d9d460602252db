// The `machine reg` tool: reg.exe's add, query, delete and export against this test's machine.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/errors.h"
#include "platform/registry.h"
#include "platform/wide.h"
#include "tests/support/machine_fixture.h"

namespace {

// Runs the reg tool as a command and compares its exit code and exact text, then looks behind the
// text through RegGetValueW and the bytes of an exported file. reg() carries each command and
// returns a run_result. Within a test the steps build on the keys and values that earlier steps
// wrote, so their order matters.
struct run_result {
  int code;
  std::string output;  // stdout and stderr
};

class registry_reg_command : public plx::testing::machine_test {
 protected:
  run_result reg(const std::string& args) {
    run_result r{-1, {}};
    // The arguments become part of a shell command line, which is why paths with backslashes are
    // passed in single quotes. Input comes from /dev/null, so a prompt would meet end of file
    // instead of waiting.
    r.code = plx::testing::run_machine_tool("reg " + args + " </dev/null", &r.output);
    return r;
  }
};

TEST_F(registry_reg_command, add_query_delete_round_trip) {
  const std::string ok = "The operation completed successfully.\n";
  EXPECT_EQ((run_result{0, ok}).output, reg("add 'HKLM\\SOFTWARE\\Dorad' /v Name /d 'hello world' /f").output);
  EXPECT_EQ(0, reg("add 'HKLM\\SOFTWARE\\Dorad' /v Count /t REG_DWORD /d 0x1f /f").code);
  // The /s option makes the comma the separator, so 'a,b' is stored as the two strings a and b.
  EXPECT_EQ(0, reg("add 'HKLM\\SOFTWARE\\Dorad\\Sub' /v List /t REG_MULTI_SZ /d 'a,b' /s , /f").code);

  // The tool's writes are visible through the API.
  DWORD count = 0, size = sizeof(count);
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad", L"Count", RRF_RT_DWORD, nullptr,
                                        &count, &size));
  EXPECT_EQ(0x1Fu, count);
  wchar_t list[8];
  // RegGetValueW overwrote size with the length of the DWORD, so it must be set to the new
  // buffer's capacity again, in bytes.
  size = sizeof(list);
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Sub", L"List", RRF_RT_REG_MULTI_SZ,
                                        nullptr, list, &size));
  // The characters a, NUL, b, NUL, NUL make 5: two terminated strings and the list's closing NUL.
  // Without the explicit 5 the expected string would end at the first NUL.
  EXPECT_EQ(std::wstring(L"a\0b\0\0", 5), std::wstring(list, size / sizeof(wchar_t)));

  const run_result q = reg("query 'HKLM\\SOFTWARE\\Dorad'");
  EXPECT_EQ(0, q.code);
  // Values appear in the order they were added, Name before Count, after a default line that is
  // printed even when no default is set. The subkey is listed by path only, without its values.
  EXPECT_EQ(
      "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Dorad\n"
      "    (Default)    REG_SZ    (value not set)\n"
      "    Name    REG_SZ    hello world\n"
      "    Count    REG_DWORD    0x1f\n"
      "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Dorad\\Sub\n\n",
      q.output);
  // The value was stored as List and is asked for as list: the lookup ignores case and the output
  // shows the spelling of the request. Between the strings the tool prints a backslash and a zero
  // as two visible characters.
  EXPECT_EQ("\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Dorad\\Sub\n    list    REG_MULTI_SZ    a\\0b\n\n",
            reg("query 'HKLM\\SOFTWARE\\Dorad\\Sub' /v list").output);

  const run_result missing = reg("query 'HKLM\\SOFTWARE\\Dorad' /v Nope");
  EXPECT_EQ(1, missing.code);
  EXPECT_EQ("ERROR: The system was unable to find the specified registry key or value.\n", missing.output);

  EXPECT_EQ(ok, reg("delete 'HKLM\\SOFTWARE\\Dorad' /v Name /f").output);
  // Without /v the key itself goes, although Sub still exists below it.
  EXPECT_EQ(ok, reg("delete 'HKLM\\SOFTWARE\\Dorad' /f").output);
  EXPECT_EQ(1, reg("query 'HKLM\\SOFTWARE\\Dorad'").code);
  EXPECT_EQ(1, reg("add 'HKXX\\Software' /f").code);
}

TEST_F(registry_reg_command, views_and_export_format) {
  EXPECT_EQ(0, reg("add 'HKLM\\SOFTWARE\\Dorad' /v Path /t REG_EXPAND_SZ /d %SystemRoot% /reg:32 /f").code);
  EXPECT_EQ(0, reg("add 'HKLM\\SOFTWARE\\Dorad' /ve /d 'say \"hi\"' /reg:32 /f").code);
  EXPECT_EQ(0, reg("add 'HKLM\\SOFTWARE\\Dorad' /v N /t REG_DWORD /d 10 /reg:32 /f").code);
  // The key was written in the 32-bit view, so the same path finds nothing in the 64-bit view;
  // there it sits under WOW6432Node.
  EXPECT_EQ(1, reg("query 'HKLM\\SOFTWARE\\Dorad' /reg:64").code);
  EXPECT_EQ(0, reg("query 'HKLM\\SOFTWARE\\WOW6432Node\\Dorad' /reg:64").code);

  ASSERT_EQ(0, reg("export 'HKLM\\SOFTWARE\\Dorad' 'C:\\dorad.reg' /reg:32 /y").code);
  std::ifstream f(machine().host_c("dorad.reg"), std::ios::binary);
  const std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GE(image.size(), 2u);
  EXPECT_EQ(0xFF, image[0]);
  EXPECT_EQ(0xFE, image[1]);
  // %SystemRoot% and its NUL are 13 UTF-16 units, so 26 bytes: 21 on the first line and 5 on the
  // next, splitting a character. The 14-character prefix, 21 bytes of 3 characters each and the
  // backslash make 78 columns; a 22nd byte would make 81.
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
