// The telemetry client in a process of its own, for the tests that kill it and restart the machine. It reads
// config.def of C:\Defs as the client tests' fixture does, and makes the process-wide standalone client over
// a storage folder.
//   telemetry_peer enqueue <storage> <records> <event name>
//       registers product 1, sets two events a record, sends 2 * <records> + 1 events of type 3.<n> (the
//       last stays in its queue), sets the named event and waits to be killed.
//   telemetry_peer deliver <storage> <event name>
//       starts the client (its stored records are loaded and sent by themselves), waits for the named
//       event, then closes the client and waits for its tasks.
// Exit codes: 0 done, 100 bad command line, 101 the event could not be opened, 102 an error was raised.
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "framework/settings/src/property/settings_module.h"
#include "platform/windows.h"
#include "telemetry/client/client_settings.h"
#include "telemetry/client/module/tolbin_client_module.h"
#include "telemetry/client/tests/support/local_settings.h"
#include "telemetry/records/tests/support/test_identity.h"

namespace {

using namespace plx::tolbin_client;

std::unique_ptr<plx::settings::SettingsModule> StartSettings() {
  testing::StoreLocalSettingsConfig();
  plx::settings::Config config;
  config.dataFolder = L"C:\\Data";
  config.definitionsFolder = L"C:\\Defs";
  config.mode = plx::settings::Local | plx::settings::Server | plx::settings::DoradIntegration;
  config.rpcMarshalingIntoService = false;
  auto module = std::make_unique<plx::settings::SettingsModule>(config);
  SetClientSettingsForTesting(module.get());
  return module;
}

int Enqueue(const std::wstring& storage, int records, const wchar_t* event_name) {
  HANDLE stored = OpenEventW(EVENT_MODIFY_STATE, FALSE, event_name);
  if (!stored) return 101;
  const auto module = ModuleInterface().Acquire();
  const auto client = module->InitializeGlobalStandAlone(storage);
  auto options = client->GetOptions();
  options->SetMaxEventsPerRecord(2);
  client->SetOptions(options);
  auto identity = std::make_shared<testing::test_identity>();
  identity->code = 1;
  identity->hwid = L"HW-1";
  identity->guid = L"GUID-1";
  const auto product = client->GetProductClient(1);
  product->SetIdentity(identity);
  for (int i = 0; i < 2 * records + 1; ++i) {
    auto event = module->CreateEvent();
    event->SetType({3, static_cast<std::uint32_t>(i)});
    // A full queue hands its record to the record sender, which stores it, before SendEvent returns.
    product->SendEvent(0, event);
  }
  SetEvent(stored);
  Sleep(INFINITE);
  return 0;
}

int Deliver(const std::wstring& storage, const wchar_t* event_name) {
  HANDLE done = OpenEventW(SYNCHRONIZE, FALSE, event_name);
  if (!done) return 101;
  const auto module = ModuleInterface().Acquire();
  module->InitializeGlobalStandAlone(storage);
  WaitForSingleObject(done, INFINITE);
  module->Destroy(plx::threading::infinite);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 100;
  const std::wstring command = argv[1];
  const auto settings = StartSettings();
  int result = 100;
  try {
    if (command == L"enqueue" && argc == 5) {
      result = Enqueue(argv[2], std::stoi(argv[3]), argv[4]);
    } else if (command == L"deliver" && argc == 4) {
      result = Deliver(argv[2], argv[3]);
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    result = 102;
  }
  SetClientSettingsForTesting(nullptr);
  return result;
}
