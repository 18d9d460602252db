#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/services/devices.h"
#include "platform/windows.h"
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

}  // namespace
