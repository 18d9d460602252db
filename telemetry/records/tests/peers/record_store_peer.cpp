// The record sender in a process of its own, over a storage folder of the machine, for the tests that kill it
// and restart the machine. It reads config.def of C:\Defs as the sender tests' fixture does.
//   record_store_peer store <storage> <count> <first time>
//       enqueues <count> format-1 records of one event, the first at <first time>, each next a second later.
//   record_store_peer enqueue <storage> <count> <first time> <event name>
//       stores them, runs one pass, sets the named event and waits to be killed.
//   record_store_peer deliver <storage>
//       loads the stored records and runs one pass; ends with the number of records still queued.
// Exit codes: 100 bad command line, 101 the event could not be opened.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/settings/src/property/settings_module.h"
#include "platform/windows.h"
#include "telemetry/client/client_settings.h"
#include "telemetry/client/tests/support/local_settings.h"
#include "telemetry/client/tolbin_event.h"
#include "telemetry/records/formats/record_registry.h"
#include "telemetry/records/identity/identity_bundle.h"
#include "telemetry/records/sender/record_sender.h"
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

constexpr std::int64_t k_second = 10000000;  // in event time, 100 ns units

std::size_t Queued(RecordSender& sender) {
  std::size_t n = 0;
  for (const auto& [format, records] : sender.QueuedRecords()) n += records.size();
  return n;
}

void Store(RecordSender& sender, int count, std::int64_t first_time) {
  testing::test_identity identity;
  identity.hwid = L"HW-1";
  identity.guid = L"GUID-1";
  const IdentityBundle bundle = BuildIdentityBundle(identity);
  for (int i = 0; i < count; ++i) {
    auto event = std::make_shared<TolbinEvent>();
    event->SetType({1, 2});
    event->SetTime(first_time + i * k_second);
    event->SetRecordDataMask(-1);
    sender.Enqueue(RecordData_Impl::creator_map::instance().CreateFromEvents(1, {event}, bundle, 0));
  }
}

int Enqueue(RecordSender& sender, int count, std::int64_t first_time, const wchar_t* event_name) {
  HANDLE stored = OpenEventW(EVENT_MODIFY_STATE, FALSE, event_name);
  if (!stored) return 101;
  Store(sender, count, first_time);
  sender.TriggerSend();
  SetEvent(stored);
  Sleep(INFINITE);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 100;
  const std::wstring command = argv[1];
  const auto settings = StartSettings();
  RegisterRecordFormats();
  const auto sender = RecordSender::Create(argv[2]);
  int result = 100;
  if (command == L"store" && argc == 5) {
    Store(*sender, std::stoi(argv[3]), std::stoll(argv[4]));
    result = 0;
  } else if (command == L"enqueue" && argc == 6) {
    result = Enqueue(*sender, std::stoi(argv[3]), std::stoll(argv[4]), argv[5]);
  } else if (command == L"deliver" && argc == 3) {
    sender->LoadStoredItems();
    sender->TriggerSend();
    result = static_cast<int>(Queued(*sender));
  }
  SetClientSettingsForTesting(nullptr);
  return result;
}
