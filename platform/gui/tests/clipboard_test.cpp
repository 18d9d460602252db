// The session's clipboard: what the opening thread may do and what the others are refused, the memory that a
// successful SetClipboardData takes over and a failed one leaves, and text outside the Basic Multilingual
// Plane copied by one process and read by another, in both directions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/wide.h"
#include "platform/processes/tests/process_test_support.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::testing::run_to_exit;

// The text as CF_UNICODETEXT: UTF-16LE units with the terminating zero unit, in a movable block.
HGLOBAL text_block(const std::wstring& text) {
  std::vector<std::uint8_t> units = plx::platform::to_utf16le(text);
  units.insert(units.end(), {0, 0});
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, units.size());
  if (!block) return nullptr;
  std::memcpy(GlobalLock(block), units.data(), units.size());
  GlobalUnlock(block);
  return block;
}

// The clipboard's text read in this process (the clipboard opened and closed around it); nullopt without one.
std::optional<std::wstring> read_text() {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::wstring> text;
  if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(block));
    const SIZE_T size = GlobalSize(block);
    EXPECT_GE(size, 2u);
    EXPECT_EQ(bytes[size - 2], 0);
    EXPECT_EQ(bytes[size - 1], 0);
    text = plx::platform::from_utf16le(bytes, size - 2);
    GlobalUnlock(block);
  }
  EXPECT_TRUE(CloseClipboard());
  return text;
}

// Writes the text as the clipboard holds it: opened, emptied, given, closed.
bool copy_text(const std::wstring& text) {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  HGLOBAL block = text_block(text);
  const bool given = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
  if (!given) GlobalFree(block);
  return CloseClipboard() && given;
}

// Non-ASCII, a character of the BMP beyond Latin and two outside it.
const std::wstring k_text = L"Grüße \u65E5\u672C \U0001F600 \U00010348 end";

class Clipboard : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Test/clipboard.exe"), "clipboard_peer");
  }
  std::string host_text(const char* relative) const {
    std::ifstream in(machine().host_c(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(Clipboard, OnlyTheOpeningThreadEmptiesWritesAndReadsIt) {
  HGLOBAL block = text_block(L"kept");
  struct refusal {
    const char* name;
    std::function<bool()> call;
  };
  const refusal unopened[] = {
      {"close", [] { return CloseClipboard() != FALSE; }},
      {"empty", [] { return EmptyClipboard() != FALSE; }},
      {"set", [&] { return SetClipboardData(CF_UNICODETEXT, block) != nullptr; }},
      {"get", [] { return GetClipboardData(CF_UNICODETEXT) != nullptr; }},
  };
  for (const refusal& r : unopened) {
    SCOPED_TRACE(r.name);
    SetLastError(0);
    EXPECT_FALSE(r.call());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
  }
  EXPECT_EQ(GlobalSize(block), 10u) << "a refused block stays the caller's";

  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(OpenClipboard(nullptr)) << "the opening thread may open it again";
  // Another thread of the process is refused while this one has it open.
  BOOL other_opened = TRUE;
  DWORD other_error = 0;
  std::thread([&] {
    other_opened = OpenClipboard(nullptr);
    other_error = GetLastError();
  }).join();
  EXPECT_FALSE(other_opened);
  EXPECT_EQ(other_error, static_cast<DWORD>(ERROR_ACCESS_DENIED));

  ASSERT_TRUE(EmptyClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 4);
  SetLastError(0);
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, fixed), nullptr) << "only movable memory is taken over";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  GlobalFree(fixed);
  SetLastError(0);
  EXPECT_EQ(SetClipboardData(1, block), nullptr) << "the machine keeps CF_UNICODETEXT only";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(GlobalSize(block), 0u) << "the clipboard took the block over and freed it with its close";
  EXPECT_EQ(read_text(), L"kept");

  // Emptied, it holds nothing, for this process and the next reader alike.
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
}

TEST_F(Clipboard, TextOutsideTheBmpTravelsBetweenProcessesUnchanged) {
  // Another process copies, this one reads.
  {
    std::ofstream out(machine().host_c("Test/in.txt"), std::ios::binary);
    out << plx::platform::to_utf8(k_text);
  }
  EXPECT_EQ(run_to_exit(L"\"C:\\Test\\clipboard.exe\" copy C:\\Test\\in.txt"), 0u);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(read_text(), k_text);

  // This one copies, another reads; the bytes on the clipboard are the UTF-16 units with surrogate pairs.
  const std::wstring mine = L"zurück \U0001F680 " + k_text;
  ASSERT_TRUE(copy_text(mine));
  EXPECT_EQ(run_to_exit(L"\"C:\\Test\\clipboard.exe\" read C:\\Test\\out.txt"), 0u);
  EXPECT_EQ(host_text("Test/out.txt"), plx::platform::to_utf8(mine));
}

TEST_F(Clipboard, AnotherProcessHoldingItOpenRefusesItUntilItClosesOrEnds) {
  const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"clip-ready");
  const HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, L"clip-stop");
  const auto start_holder = [&] {
    ResetEvent(ready);
    std::wstring line = L"\"C:\\Test\\clipboard.exe\" hold clip-ready clip-stop";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    const HANDLE either[] = {ready, pi.hProcess};
    EXPECT_EQ(WaitForMultipleObjects(2, either, FALSE, INFINITE), WAIT_OBJECT_0) << "the holder ended early";
    return pi;
  };

  PROCESS_INFORMATION holder = start_holder();
  SetLastError(0);
  EXPECT_FALSE(OpenClipboard(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SetEvent(stop);
  EXPECT_EQ(plx::testing::wait_exit_code(holder), 0u) << "the holder closed it";
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(CloseClipboard());

  // A holder that ends without closing it holds it no longer.
  ResetEvent(stop);
  holder = start_holder();
  EXPECT_FALSE(OpenClipboard(nullptr));
  ASSERT_TRUE(TerminateProcess(holder.hProcess, 9));
  plx::testing::wait_exit_code(holder);
  EXPECT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(CloseClipboard());
  CloseHandle(ready);
  CloseHandle(stop);
}

}  // namespace
