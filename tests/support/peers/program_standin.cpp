// The program stand-in (see tests/support/program_standin.h): records its command line and its token's
// elevation, then follows its plan.
#include <cwctype>
#include <fstream>
#include <string>
#include <vector>

#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/processes/threads/threads.h"
#include "platform/security/security.h"
#include "platform/machine/time/time.h"
#include "tests/support/program_standin_files.h"

namespace {

using plx::testing::standin_files::file;

[[noreturn]] void hang() {
  for (;;) Sleep(INFINITE);
}

std::wstring own_image() {
  wchar_t image[MAX_PATH];
  DWORD size = MAX_PATH;
  if (!QueryFullProcessImageNameW(GetCurrentProcess(), 0, image, &size)) ExitProcess(90);
  return std::wstring(image, size);
}

// "elevated" or "limited": what the run's token is ("unknown" when it cannot be read).
const char* token_kind() {
  HANDLE token = nullptr;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool read = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
                    GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size);
  if (token) CloseHandle(token);
  if (!read) return "unknown";
  return elevation.TokenIsElevated ? "elevated" : "limited";
}

std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 1 && std::wstring(argv[1]) == plx::testing::standin_files::k_child_argument) hang();
  const std::wstring image = own_image();
  const std::wstring name = image.substr(image.find_last_of(L'\\') + 1);
  std::string plan = "exit 0";
  {
    // One run at a time counts the records and adds its own.
    HANDLE lock = CreateMutexW(nullptr, FALSE, L"Global\\program_standin_records");
    if (!lock || WaitForSingleObject(lock, INFINITE) != WAIT_OBJECT_0) return 91;
    std::filesystem::create_directories(file(name, ".runs").parent_path());
    const std::size_t run = lines_of(file(name, ".runs")).size();
    const std::vector<std::string> plans = lines_of(file(name, ".plan"));
    if (!plans.empty()) plan = plans[std::min(run, plans.size() - 1)];
    std::ofstream(file(name, ".runs"), std::ios::app) << plx::platform::to_utf8(GetCommandLineW()) << '\n';
    std::ofstream(file(name, ".tokens"), std::ios::app) << token_kind() << '\n';
    ReleaseMutex(lock);
    CloseHandle(lock);
  }
  // A test that started the run without waiting for it learns of it through this event.
  if (HANDLE ran = OpenEventW(EVENT_MODIFY_STATE, FALSE, plx::testing::standin_files::ran_event(name).c_str())) {
    SetEvent(ran);
    CloseHandle(ran);
  }
  if (plan.rfind("exit ", 0) == 0) ExitProcess(static_cast<UINT>(std::stoul(plan.substr(5), nullptr, 0)));
  if (plan == "child") {
    std::wstring line = L"\"" + image + L"\" " + plx::testing::standin_files::k_child_argument;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 92;
    std::ofstream(file(name, ".child")) << pi.dwProcessId << '\n';
  }
  hang();
}
