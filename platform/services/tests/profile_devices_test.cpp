#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/services/devices/devices.h"
#include "platform/windows.h"
#include <json/json.h>

#include "tests/support/machine_fixture.h"

namespace {

// A device the profile scripts: met by every process of the machine, a test's own device before it.
class ProfileDevices : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.document["devices"]["plxSP"]["0xB2D600CC"] = "00000000";
    p.document["devices"]["plxSP"]["16"]["answer"] = "01";
    p.document["devices"]["plxSP"]["16"]["error"] = ERROR_ACCESS_DENIED;
    return p;
  }
  // The call's success, its error and the bytes it returned.
  static std::pair<DWORD, std::vector<BYTE>> Ask(const wchar_t* path, DWORD code) {
    const HANDLE device = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) return {GetLastError(), {}};
    std::vector<BYTE> out(8, 0xEE);
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(device, code, nullptr, 0, out.data(), 8, &returned, nullptr);
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    CloseHandle(device);
    out.resize(ok ? returned : 0);
    return {error, out};
  }
};

TEST_F(ProfileDevices, TheProfilesDeviceAnswersItsCodes) {
  EXPECT_EQ(Ask(L"\\\\.\\plxsp", 0xB2D600CC), (std::pair<DWORD, std::vector<BYTE>>{ERROR_SUCCESS, {0, 0, 0, 0}}));
  EXPECT_EQ(Ask(L"\\\\.\\plxSP", 16).first, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Ask(L"\\\\.\\plxSP", 17).first, static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  EXPECT_NE(Ask(L"\\\\.\\plxOther", 16).first, static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(ProfileDevices, ADeviceTheProcessRegistersComesFirst) {
  auto own = std::make_shared<plx::platform::scripted_device>();
  own->answer(0xB2D600CC, {1, 0, 0, 0});
  plx::platform::register_device(L"plxSP", own);
  EXPECT_EQ(Ask(L"\\\\.\\plxSP", 0xB2D600CC).second, (std::vector<BYTE>{1, 0, 0, 0}));
  plx::platform::unregister_device(L"plxSP");
  EXPECT_EQ(Ask(L"\\\\.\\plxSP", 0xB2D600CC).second, (std::vector<BYTE>{0, 0, 0, 0}));
}

TEST_F(ProfileDevices, EveryProcessesCallIsLogged) {
  plx::testing::install_peer(machine().host_c("Tools/device_peer.exe"), "device_peer");
  std::wstring line = L"\"C:\\Tools\\device_peer.exe\" \\\\.\\plxSP 0xB2D600CC 0a0bff";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  Ask(L"\\\\.\\plxSP", 16);

  std::ifstream log(machine().root() / "devices.log");
  std::vector<Json::Value> lines;
  for (std::string text; std::getline(log, text);) {
    Json::Value entry;
    std::istringstream in(text);
    in >> entry;
    lines.push_back(entry);
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["pid"].asUInt(), pi.dwProcessId);
  EXPECT_EQ(lines[0]["device"].asString(), "plxSP");
  EXPECT_EQ(lines[0]["code"].asUInt(), 0xB2D600CCu);
  EXPECT_EQ(lines[0]["input"].asString(), "0a0bff");
  EXPECT_EQ(lines[1]["pid"].asUInt(), GetCurrentProcessId());
  EXPECT_EQ(lines[1]["code"].asUInt(), 16u);
  EXPECT_EQ(lines[1]["input"].asString(), "");
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace
