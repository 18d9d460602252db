#include "framework/settings/src/property/stores/remote_access.h"

#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings::IsRemotePathAllowed;
using plx::settings::PropertyPath;
using plx::settings::RemoteAccess;

TEST(RemoteAccess, PlainLocationsOnlyNoIniRegistryReadOnly) {
  const struct {
    const wchar_t* path;
    bool read, write;
  } cases[] = {
      {L"pxcfg://settings/Common/LogMaxSize", true, true},
      {L"pxdef://servers/S/K", true, true},
      {L"mem://m/S/K", true, true},
      {L"registry://ControlSet/Services/Tolvar/Start", true, false},
      {L"registry://LocalMachine/Software/Tolvar/Test/R", true, false},
      {L"ini://C:\\Windows\\win.ini/S/K", false, false},
      {L"ini://plain/S/K", false, false},
      {L"pxcfg://..\\..\\x/S/K", false, false},
      {L"pxcfg://../x/S/K", false, false},
      {L"pxcfg://..x/S/K", false, false},
      {L"pxcfg://a\\b/S/K", false, false},
      {L"pxcfg://C:/S/K", false, false},
      {L"pxcfg://c:x/S/K", false, false},
      {L"pxcfg:///S/K", false, false},
      {L"registry://a:b/S/K", false, false},
      {L"nosuch://settings/S/K", false, false},
  };
  for (const auto& c : cases) {
    const PropertyPath path(c.path);
    EXPECT_EQ(IsRemotePathAllowed(path, RemoteAccess::Read), c.read) << path.Text();
    EXPECT_EQ(IsRemotePathAllowed(path, RemoteAccess::Write), c.write) << path.Text();
  }
}

}  // namespace
