#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/processes/debug_output.h"
#include "tests/support/machine_fixture.h"

namespace {

class DebugOutput : public plx::testing::machine_test {};

TEST_F(DebugOutput, CapturedAndLogged) {
  EXPECT_FALSE(IsDebuggerPresent());
  OutputDebugStringW(L"first line\n");
  OutputDebugStringA("zweite Zeile \xc3\xa4");
  OutputDebugStringW(nullptr);
  const auto lines = plx::platform::captured_debug_output();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], L"first line\n");
  EXPECT_EQ(lines[1], L"zweite Zeile \u00e4");
  std::ifstream log(machine().root() / "debug.log");
  std::string a, b, c;
  ASSERT_TRUE(std::getline(log, a));
  ASSERT_TRUE(std::getline(log, b));
  EXPECT_EQ(a, "first line");
  EXPECT_EQ(b, "zweite Zeile \xc3\xa4");
  EXPECT_FALSE(std::getline(log, c));
}

TEST_F(DebugOutput, ALogDeletedBetweenLinesIsMadeAgain) {
  const auto file = machine().root() / "debug.log";
  OutputDebugStringW(L"before");
  ASSERT_TRUE(std::filesystem::remove(file));
  OutputDebugStringW(L"after");
  std::ifstream log(file);
  std::string line, rest;
  ASSERT_TRUE(std::getline(log, line));
  EXPECT_EQ(line, "after");
  EXPECT_FALSE(std::getline(log, rest));
}

}  // namespace
