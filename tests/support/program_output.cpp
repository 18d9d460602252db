#include "tests/support/program_output.h"

#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"

#include <gtest/gtest.h>

#include <sstream>

namespace plx::testing {

program_output run_program(std::wstring command) {
  program_output out;
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &sa, 0)) return out;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = write_end;
  PROCESS_INFORMATION pi{};
  out.started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi) != FALSE;
  CloseHandle(write_end);  // the child's copy is the only writer left: the reads end when it does
  if (out.started) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof(buffer), &got, nullptr) && got) out.text.append(buffer, got);
    WaitForSingleObject(pi.hProcess, INFINITE);
    GetExitCodeProcess(pi.hProcess, &out.exit_code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(read_end);
  return out;
}

piped_program start_piped_program(std::wstring command, HANDLE token) {
  piped_program started;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in_read = nullptr;
  HANDLE out_write = nullptr;
  EXPECT_TRUE(CreatePipe(&in_read, &started.input, &inherit, 0));
  EXPECT_TRUE(CreatePipe(&started.output, &out_write, &inherit, 0));
  SetHandleInformation(started.input, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(started.output, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = out_write;
  const BOOL ok = token ? CreateProcessAsUserW(token, nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                               nullptr, &startup, &started.process)
                        : CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                         &started.process);
  EXPECT_TRUE(ok) << GetLastError();
  // The child's copies are the only ones left: reads end when it does.
  CloseHandle(in_read);
  CloseHandle(out_write);
  if (started.process.hThread) CloseHandle(started.process.hThread);
  started.process.hThread = nullptr;
  return started;
}

PROCESS_INFORMATION start_program(std::wstring command) {
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      << GetLastError();
  return pi;
}

DWORD finish_program(const PROCESS_INFORMATION& process) {
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0);
  DWORD code = 259;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

std::vector<std::string> read_tab_fields(HANDLE output) {
  std::string line;
  char c = 0;
  DWORD n = 0;
  bool any = false;
  while (ReadFile(output, &c, 1, &n, nullptr) && n == 1) {
    any = true;
    if (c == '\n') break;
    line += c;
  }
  if (!any) return {};
  std::vector<std::string> fields;
  std::istringstream split(line);
  for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
  if (fields.empty()) fields.emplace_back();
  return fields;
}

}  // namespace plx::testing
