// Runs a chain of installer stubs (peers/online_peer.cpp): "C:\plan.txt" gets one command line per
// process, the first is started here and each stub starts the next; the exit code of the first is the
// answer of the last.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packages/tests/test_files.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

namespace plx::mervik::test {

inline DWORD RunStubChain(const std::vector<std::wstring>& plan) {
  std::string text;
  for (const std::wstring& line : plan) text += platform::to_utf8(line) + "\n";
  WriteFileBytes(L"C:\\plan.txt", std::vector<std::uint8_t>(text.begin(), text.end()));
  std::wstring first = plan.front();
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  EXPECT_TRUE(CreateProcessW(nullptr, first.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

}  // namespace plx::mervik::test
