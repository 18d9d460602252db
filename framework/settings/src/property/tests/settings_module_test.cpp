#include "framework/settings/src/property/settings_module.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/settings/src/property/bus/event_payloads.h"
#include "routing/client/client.h"
#include "framework/settings/src/property/tests/module_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings::Client;
using plx::settings::DoradIntegration;
using plx::settings::Local;
using plx::settings::PropertyPath;
using plx::settings::Server;
using plx::settings::testing::change_counter;
using plx::settings::testing::module_test;
using plx::settings::testing::write_file;

const PropertyPath k_log_max_size(L"pxcfg://settings/Common/LogMaxSize");
// Broadcasts that return only once every handler they started has ended.
const plx::event_routing::routing_parameters k_wait = {{"synchronous", {0xFFFFFFFF, ""}}};

template <class Tuple>
std::shared_ptr<plx::serialization::IDataHolder> payload(Tuple value) {
  plx::settings::EnsureEventPayloadRegistered<Tuple>();
  std::shared_ptr<plx::serialization::IDataHolder> holder;
  Tuple* filled = plx::settings::MakeEventPayload<Tuple>(holder);
  if (!filled) throw std::runtime_error("no holder of the event payload");
  *filled = std::move(value);
  return holder;
}

void announce(const std::string& event, const std::vector<std::wstring>& paths) {
  plx::event_routing::Broadcast(event, payload(plx::settings::AnnounceTuple{paths}), k_wait);
}

class SettingsModule : public module_test {};

// The framework default, then what another writer put into settings.ini, then the default again once the key
// is gone: the module follows the file through its watcher and keeps its cache current.
TEST_F(SettingsModule, LogMaxSizeFollowsTheSettingsFileOfAnotherWriter) {
  auto& settings = make();
  change_counter changes;
  const auto connection = settings.RegisterPropertyChanged(k_log_max_size, [&](const std::wstring&) { changes.hit(); });
  std::int32_t size = 0;
  EXPECT_EQ(settings.GetPropertyOrDefaultInt32(k_log_max_size, &size), 0);
  EXPECT_EQ(size, 4096);
  ASSERT_TRUE(settings.Dispatcher().Cache());
  EXPECT_EQ(settings.Dispatcher().Cache()->Size(), 1u);

  // The watcher may report the rewritten file while it is still empty: each further change is read until
  // the value shows (a change that never comes hangs the test, which ctest's timeout ends).
  const auto wait_for_value = [&](std::int32_t expected) {
    for (int seen = changes.count() + 1; settings.GetPropertyOrDefaultInt32(k_log_max_size, 0) != expected; ++seen) {
      changes.wait_for(seen);
    }
  };
  write_file(L"C:\\Data\\settings.ini", "[Common]\r\nLogMaxSize=512\r\n");
  wait_for_value(512);
  EXPECT_GE(changes.count(), 1);

  write_file(L"C:\\Data\\settings.ini", "[Common]\r\nOther=1\r\n");
  wait_for_value(4096);
  EXPECT_GE(changes.count(), 2);
}

TEST_F(SettingsModule, WritesReachTheStoreAndTheCache) {
  auto& settings = make();
  const PropertyPath path(L"pxcfg://settings/Common/Answer");
  EXPECT_EQ(settings.GetPropertyOrDefaultInt32(path, 7), 7);  // nothing anywhere: cached as missing
  EXPECT_EQ(settings.SetPropertyInt32(path, 42), 0);
  EXPECT_EQ(settings.GetPropertyOrDefaultInt32(path, 7), 42);
  EXPECT_EQ(settings.GetPropertyOrDefaultString(path, L""), L"42");
  EXPECT_EQ(settings.DeleteProperty(path), 0);
  EXPECT_EQ(settings.GetPropertyOrDefaultInt32(path, 7), 7);
  // The obsolete alias of the same store sees the same value.
  EXPECT_EQ(settings.SetPropertyInt32(path, 5), 0);
  EXPECT_EQ(settings.GetPropertyOrDefaultInt32(L"zirazozu://rider5/Common/Answer", 0), 5);
}

TEST_F(SettingsModule, AServerModeAnnouncesItselfOnceAndLocalModesDropTheServerSet) {
  std::atomic<int> ready{0};
  std::string ready_type;
  const auto listener = plx::event_routing::GetEventRouting()->RegisterEventHandler(
      nullptr, "app.settings.ServerReady",
      [&](const std::string&, const plx::event_routing::const_data_ptr& data, const plx::event_routing::routing_parameters&) {
        ready_type = data ? data->GetData().GetTypeName() : "";
        ++ready;
        return false;
      },
      nullptr, "test: server ready");
  auto& settings = make();
  EXPECT_EQ(ready.load(), 1);
  EXPECT_EQ(ready_type, "class std::tuple<>");
  announce("app.settings.AnnounceRegisteredNotifications2", {L"pxcfg://settings/Common"});
  EXPECT_EQ(settings.Notification().Wish(k_log_max_size), 2);

  settings.SetIntegrationMode(Local);
  EXPECT_EQ(ready.load(), 1);
  EXPECT_FALSE(settings.Dispatcher().Cache());  // Local alone keeps no cache
  announce("app.settings.AnnounceRegisteredNotifications", {L"pxdef://config/X"});
  EXPECT_EQ(settings.Notification().Wish(PropertyPath(L"pxdef://config/X/Y")), 0);
  std::int32_t size = 0;
  EXPECT_EQ(settings.GetPropertyOrDefaultInt32(k_log_max_size, &size), 0);  // reads without a cache
  EXPECT_EQ(size, 4096);

  settings.SetIntegrationMode(Local | Server);
  EXPECT_EQ(ready.load(), 2);
  plx::event_routing::Broadcast("event_routing.rpc.endpoint.initialized", nullptr, k_wait);
  EXPECT_EQ(ready.load(), 3);

  settings.SetIntegrationMode(Local | Server);  // again: its handlers replace the earlier ones
  const std::size_t paths = settings.Notification().TextPaths().size();
  announce("app.settings.AnnounceRegisteredNotifications", {L"pxdef://config/Z"});
  EXPECT_EQ(settings.Notification().TextPaths().size(), paths + 1) << "the announcement was handled once";
}

TEST_F(SettingsModule, AWatchedChangeIsBroadcastWithTheChangeValueTuple) {
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::uint8_t> bytes;
  std::string type;
  const auto listener = plx::event_routing::RegisterEventHandler(
      "app.settings.PropertyChangedValue",
      [&](const std::string&, const plx::event_routing::const_data_ptr& data, const plx::event_routing::routing_parameters&) {
        const std::uint8_t* form = nullptr;
        const std::size_t count = data->GetData().GetSerializedData(&form);
        const std::lock_guard<std::mutex> guard(lock);
        type = data->GetData().GetTypeName();
        bytes.assign(form, form + count);
        arrived.notify_all();
      },
      "test: value changes");
  auto& settings = make();
  announce("app.settings.AnnounceRegisteredNotifications2", {L"pxcfg://settings/Common"});
  const PropertyPath answer(L"pxcfg://settings/Common/A");
  ASSERT_EQ(settings.SetPropertyInt32(answer, 7), 0);
  std::unique_lock<std::mutex> guard(lock);
  arrived.wait(guard, [&] { return !bytes.empty(); });
  EXPECT_EQ(type, plx::settings::k_change_value_type);
  // The path text as a counted UTF-16 text, then the kind index and the value.
  std::vector<std::uint8_t> expected = {25, 0, 0, 0};
  for (const wchar_t c : std::wstring(L"pxcfg://settings/Common/A")) {
    expected.push_back(static_cast<std::uint8_t>(c));
    expected.push_back(0);
  }
  ASSERT_GE(bytes.size(), expected.size() + 4);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
  std::uint32_t kind = 0;
  std::memcpy(&kind, bytes.data() + expected.size(), 4);
  EXPECT_EQ(kind, plx::settings_lite::Int32Kind) << "the broadcast value is an int32 of kind " << kind;
}

TEST(SettingsEventPayloads, ChangeValueTuplesReadBackAndRefuseUnknownKinds) {
  const std::vector<plx::settings_lite::Value> values = {
      {}, true, std::int32_t{-2}, std::int64_t{3}, std::uint32_t{4}, std::uint64_t{5}, std::string("n"),
      std::wstring(L"w\U0001F600"), plx::settings_lite::WStringList{L"a", L""}, plx::settings_lite::Blob{1, 2}};
  for (const auto& value : values) {
    const auto holder = payload(plx::settings::ChangeValueTuple{L"p", value.value});
    const std::uint8_t* form = nullptr;
    const std::size_t count = holder->GetData().GetSerializedData(&form);
    const auto copy = plx::serialization::BinSerialization()->CreateData(plx::settings::k_change_value_type);
    copy->GetData().SetSerializedData(form, count);
    const auto tuple = plx::settings::ReadEventPayload<plx::settings::ChangeValueTuple>(copy);
    ASSERT_TRUE(tuple);
    EXPECT_EQ(std::get<0>(*tuple), L"p");
    EXPECT_EQ(std::get<1>(*tuple), value.value) << "kind " << value.Kind();
  }
  const std::uint8_t unknown_kind[] = {1, 0, 0, 0, 'p', 0, 10, 0, 0, 0};
  const auto copy = plx::serialization::BinSerialization()->CreateData(plx::settings::k_change_value_type);
  copy->GetData().SetSerializedData(unknown_kind, sizeof unknown_kind);
  try {
    plx::settings::ReadEventPayload<plx::settings::ChangeValueTuple>(copy);
    ADD_FAILURE() << "accepted";
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(e.code(), 13);
    EXPECT_STREQ(e.what(), "variant index out of range when deserializing");
  }
}

TEST_F(SettingsModule, StoppingTheCacheKeepsReadsWorking) {
  auto& settings = make();
  settings.StopPropertyCache();
  EXPECT_FALSE(settings.Dispatcher().Cache());
  EXPECT_FALSE(settings.NotificationFlag());
  EXPECT_EQ(logged("Property cache stopped"), 1u);
  EXPECT_EQ(settings.SetPropertyString(PropertyPath(L"pxcfg://settings/S/K"), L"v"), 0);
  EXPECT_EQ(settings.GetPropertyOrDefaultString(PropertyPath(L"pxcfg://settings/S/K"), L""), L"v");
}

TEST_F(SettingsModule, MarshalingIntoTheServiceNeedsDoradClientIntegration) {
  auto& settings = make();
  try {
    settings.SetRpcMarshalingIntoService(true);
    FAIL() << "no error";
  } catch (const plx::exceptions::fatal& error) {
    EXPECT_EQ(error.code(), 50);
    EXPECT_STREQ(error.what(), "Cannot enable RPC marshaling into service when Dorad client integration is not set");
  }
  EXPECT_FALSE(settings.IsRpcMarshalingIntoService());
  settings.SetIntegrationMode(Local | Client | DoradIntegration);
  settings.SetRpcMarshalingIntoService(true);
  EXPECT_TRUE(settings.IsRpcMarshalingIntoService());
  settings.SetRpcMarshalingIntoService(false);
}

// The properties of one section are listed from whichever store holds it.
TEST_F(SettingsModule, EnumerationListsTheKeysOfASectionInEachStore) {
  auto& settings = make();
  write_file(L"C:\\Data\\settings.ini", "[Common]\r\nA=1\r\nB=2\r\n[Other]\r\nC=3\r\n");
  plx::settings::testing::write_signed_file(L"C:\\Defs\\servers.def", "[Servers]\r\nMain=x\r\n");
  ASSERT_EQ(settings.SetPropertyInt32(PropertyPath(L"mem://scratch/Common/M"), 1), 0);
  ASSERT_EQ(settings.SetPropertyInt32(PropertyPath(L"registry://CurrentUser/Software/Tolvar/Test/R"), 1), 0);
  const auto texts = [&](const PropertyPath& section) {
    std::vector<PropertyPath> paths{PropertyPath(L"pxcfg://stale/S/K")};
    EXPECT_EQ(settings.EnumerateProperties(section, &paths), 0);
    std::vector<std::wstring> out;
    for (const auto& p : paths) out.push_back(p.Text());
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(texts(PropertyPath(L"pxcfg://settings/Common")),
            (std::vector<std::wstring>{L"pxcfg://settings/Common/A", L"pxcfg://settings/Common/B"}));
  EXPECT_EQ(texts(PropertyPath(L"zirazozu://rider5/Other")), (std::vector<std::wstring>{L"zirazozu://rider5/Other/C"}));
  EXPECT_EQ(texts(PropertyPath(L"pxdef://servers/Servers")), (std::vector<std::wstring>{L"pxdef://servers/Servers/Main"}));
  EXPECT_EQ(texts(PropertyPath(L"mem://scratch/Common")), (std::vector<std::wstring>{L"mem://scratch/Common/M"}));
  EXPECT_EQ(texts(plx::settings::MakePropertyPath(3, L"CurrentUser", L"Software/Tolvar/Test", L"")),
            (std::vector<std::wstring>{L"registry://CurrentUser/Software/Tolvar/Test/R"}));
  EXPECT_EQ(texts(PropertyPath(L"pxcfg://settings/Empty")), std::vector<std::wstring>{});
  std::vector<PropertyPath> paths;
  EXPECT_EQ(settings.EnumerateProperties(PropertyPath(L"pxcfg://settings/***TaskGUID***"), &paths), 87);
  EXPECT_EQ(logged("Error enumerating properties"), 1u);
}

}  // namespace
