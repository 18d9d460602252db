// The debug dumps of a manager, written through the module's log file on the machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/settings/src/property/settings.h"
#include "telemetry/events/manager/debug_dumps.h"
#include "telemetry/events/tests/event_doubles.h"
#include "telemetry/events/tests/module_fixture.h"

namespace plx::event_manager {
namespace {

std::string ReadWholeFile(const wchar_t* path) {
  const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read != 0) text.append(buffer, read);
  CloseHandle(file);
  return text;
}

// The entries with the log file's continuation indentation removed and every line break as "\n".
std::string Unindented(const std::string& log) {
  std::string out;
  bool line_start = false;
  for (const char c : log) {
    if (c == '\r') continue;
    if (line_start && c == ' ') continue;
    line_start = c == '\n';
    out.push_back(c);
  }
  return out;
}

class EventManagerDumps : public testing::ModuleTest {};

TEST_F(EventManagerDumps, AreWrittenAtDebugLevelToTheModulesFile) {
  ASSERT_EQ(settings::AcquireSettingsModule()->SetPropertyInt32(
                settings::PropertyPath(L"pxcfg://settings/Common/DebugLogging"), 1),
            0);
  const auto module = Module();
  module->SetLogFile(L"C:\\Logs\\event_manager.log");
  const auto manager = module->CreateEventManager();

  auto identity = std::make_shared<testing::FakeProductIdentity>();
  identity->code = 1;
  identity->hw_id = L"HW";
  identity->tenant = L"T";
  identity->custom["id"] = std::vector<std::uint8_t>(12, 7);
  identity->custom["none"] = std::nullopt;
  manager->SetProductIdentity(identity);
  manager->SetUserIdentity(1, module->CreateUserIdentity(L"u1"));
  auto event = module->CreateEvent();
  event->SetType({0x40000001, 13, 2});
  event->GetCustomParams()[L"text"] = {CustomParamType::String, L"v\u00E9", 0, {}};
  event->GetCustomParams()[L"number"] = {CustomParamType::Integer, {}, -3, {}};
  event->GetCustomParams()[L"nothing"] = {};
  event->SetData(21, 1, std::vector<std::uint8_t>(5, 1));
  manager->SendEvent(event);

  const std::string log = Unindented(ReadWholeFile(L"C:\\Logs\\event_manager.log"));
  for (const char* expected :
       {"] Identity:\nProductCode=1\nHwId=HW\nTenantId=T\nCustomDataIds:\n\tid: 12 bytes\n\tnone: no data\n",
        "] User identity for session:1\nUuid=u1\n",
        "] Event: 1.13.2\nnothing=\nnumber=-3\ntext=v\xC3\xA9\nBlob: schema=21, version=1, size=5\n",
        "[debug  ] [evnt_mgr   ]"}) {
    EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
  }

  // The entries' own line breaks are CR LF.
  EXPECT_EQ(detail::DumpUserIdentity(1, *module->CreateUserIdentity(L"u1")), L"User identity for session:1\r\nUuid=u1");

  // An empty name detaches the file: later dumps go elsewhere.
  module->SetLogFile(L"");
  manager->SetUserIdentity(7, module->CreateUserIdentity(L"later"));
  EXPECT_EQ(ReadWholeFile(L"C:\\Logs\\event_manager.log").find("session:7"), std::string::npos);
}

}  // namespace
}  // namespace plx::event_manager
