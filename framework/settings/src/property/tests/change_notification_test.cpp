// Change notification inside one process: the lists of registered paths, the handlers' filters and the
// release of a connection, the client's handlers of the server's events and its announcements.
#include "framework/settings/src/property/notification/change_notification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/json/json_data.h"
#include "framework/settings/src/property/bus/event_payloads.h"
#include "framework/settings/src/property/tests/module_fixture.h"
#include "routing/client/client.h"
#include "tasks/processor/tasks_module.h"
#include "tasks/runnable/performance.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings::Client;
using plx::settings::DoradIntegration;
using plx::settings::Local;
using plx::settings::PropertyPath;
using plx::settings::Server;
using plx::settings::testing::change_counter;
using plx::settings::testing::k_synchronous;
using plx::settings::testing::module_test;
namespace routing = plx::event_routing;

// Keeps the order of the list, so comparisons with it also pin where an entry stands.
std::vector<std::wstring> texts(const std::vector<PropertyPath>& paths) {
  std::vector<std::wstring> out;
  for (const auto& path : paths) out.push_back(path.Text());
  return out;
}

class ChangeNotification : public module_test {};

// Both registrations get a handler, but only the section enters the list, since it already covers
// Common/A. Writing B then reaches the section's handler alone, and writing A reaches both.
TEST_F(ChangeNotification, ASectionCoversEveryKeyAndANarrowerPatternOnlyAddsAHandler) {
  auto& settings = make();
  change_counter all, only_a, probe;
  const auto whole = settings.RegisterPropertyChanged(PropertyPath(L"pxcfg://settings/Common"),
                                                      [&](const std::wstring& text) { all.hit(text); });
  const auto narrow = settings.RegisterPropertyChanged(PropertyPath(L"pxcfg://settings/Common/A"),
                                                       [&](const std::wstring& text) { only_a.hit(text); });
  // The signal's last handler: once it saw a change, the handlers before it have decided on that change.
  const auto last = settings.RegisterPropertyChanged(PropertyPath(L"pxcfg://settings/Common"),
                                                     [&](const std::wstring& text) { probe.hit(text); });
  EXPECT_EQ(texts(settings.Notification().TextPaths()), std::vector<std::wstring>{L"pxcfg://settings/Common"});

  ASSERT_EQ(settings.SetPropertyInt32(PropertyPath(L"pxcfg://settings/Common/B"), 1), 0);
  // Waiting for the probe after each write means the handlers registered before it have finished
  // with that change before the next one is made.
  probe.wait_for(1);
  ASSERT_EQ(settings.SetPropertyInt32(PropertyPath(L"pxcfg://settings/Common/A"), 2), 0);
  probe.wait_for(2);
  // The expected paths stand in alphabetical order, not in the order of the writes: B was written
  // first.
  EXPECT_EQ(all.wait_for(2),
            (std::vector<std::wstring>{L"pxcfg://settings/Common/A", L"pxcfg://settings/Common/B"}));
  EXPECT_EQ(only_a.wait_for(1), std::vector<std::wstring>{L"pxcfg://settings/Common/A"});
  // The probe has already seen both changes, so a wrong call for B would be counted by now.
  EXPECT_EQ(only_a.count(), 1u);
  // Without a transport the path-only event cannot go out; the failure is logged and the task goes on. The
  // handlers run before the broadcast, so the line may follow the probe's call: wait for it, bounded generously.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  // The deadline ends the wait if the line never comes, and the expectation after the loop then
  // reports it instead of the test hanging.
  while (logged("Could not broadcast string property change event for path") < 1 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(logged("Could not broadcast string property change event for path"), 1u);
}

// The list goes from A, B, Other/A to Other/A, Common: the section drops the two entries it covers
// and is appended at the end, while the entry of another section keeps its place.
TEST_F(ChangeNotification, ABroaderPatternReplacesTheNarrowerEntriesOfItsList) {
  auto& settings = make();
  const auto handler = [](const PropertyPath&, const plx::settings_lite::Value&) {};
  const auto a = settings.RegisterPropertyChanged2(PropertyPath(L"pxcfg://settings/Common/A"), handler);
  const auto b = settings.RegisterPropertyChanged2(PropertyPath(L"pxcfg://settings/Common/B"), handler);
  const auto other = settings.RegisterPropertyChanged2(PropertyPath(L"pxcfg://settings/Other/A"), handler);
  const auto common = settings.RegisterPropertyChanged2(PropertyPath(L"pxcfg://settings/Common"), handler);
  EXPECT_EQ(texts(settings.Notification().ValuePaths()),
            (std::vector<std::wstring>{L"pxcfg://settings/Other/A", L"pxcfg://settings/Common"}));
  // The two kinds of registration keep separate lists: RegisterPropertyChanged2 fills ValuePaths
  // and leaves TextPaths alone.
  EXPECT_TRUE(settings.Notification().TextPaths().empty());
}

// Runs four cases, two refused schemes with each of the two registration calls, and expects the
// same code and message from all of them.
TEST_F(ChangeNotification, OnlyPxcfgPxdefMemAndRescfgStoresCanBeWatched) {
  auto& settings = make();
  for (const wchar_t* text : {L"registry://LocalMachine/Software/Tolvar/Test/R", L"ini://C:\\Data\\x.ini/S/K"}) {
    for (const bool value : {false, true}) {
      SCOPED_TRACE(std::string(value ? "value " : "text ") + std::string(text, text + wcslen(text)));
      try {
        if (value) {
          settings.RegisterPropertyChanged2(PropertyPath(text), [](const PropertyPath&, const plx::settings_lite::Value&) {});
        } else {
          settings.RegisterPropertyChanged(PropertyPath(text), [](const std::wstring&) {});
        }
        // Reached only when the registration did not throw. The failure is not fatal, so the
        // remaining cases still run.
        ADD_FAILURE() << "registered";
      } catch (const plx::exceptions::property_error& error) {
        EXPECT_EQ(error.code(), 87);
        EXPECT_STREQ(error.what(), "Cannot watch changes in requested store");
      }
    }
  }
  // A refused registration must leave no entry behind, because a single entry is enough to make
  // later changes start notification tasks.
  EXPECT_FALSE(settings.Notification().HasRegistrations());
}

// The first path is obsolete by its scheme, the second by its location. Each is logged once under
// the name of the method that was called, and the lists hold the text exactly as given, not a
// modernised form.
TEST_F(ChangeNotification, AnObsoletePathIsReportedAndKeptAsItIs) {
  auto& settings = make();
  const auto text = settings.RegisterPropertyChanged(PropertyPath(L"zirazozu://settings/Common/A"),
                                                     [](const std::wstring&) {});
  const auto value = settings.RegisterPropertyChanged2(PropertyPath(L"pxcfg://rider5/Common/B"),
                                                       [](const PropertyPath&, const plx::settings_lite::Value&) {});
  EXPECT_EQ(logged("RegisterPropertyChanged invoked with obsolete path \"zirazozu://settings/Common/A\""), 1u);
  EXPECT_EQ(logged("RegisterPropertyChanged2 invoked with obsolete path \"pxcfg://rider5/Common/B\""), 1u);
  EXPECT_EQ(texts(settings.Notification().TextPaths()), std::vector<std::wstring>{L"zirazozu://settings/Common/A"});
  EXPECT_EQ(texts(settings.Notification().ValuePaths()), std::vector<std::wstring>{L"pxcfg://rider5/Common/B"});
}

// Counts the task library's runs of the module's notification task.
class notification_runs final : public plx::mi::Exportable<plx::tasklib::performance_logger_ifc> {
 public:
  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "notification_runs"; }
  void on_task_done(const std::string&) override {}
  void on_closing() override {}
  // Reports of other tasks are dropped by name, so a renamed notification task would leave the
  // count at 0 and block wait_for. The lock is needed because reports can come from task threads
  // while the test reads the count.
  void on_run_measured(std::int32_t, const std::string& name, const void*, const void*, double, double, double,
                       const std::optional<plx::perfstats::thread_times>&) override {
    if (name != "plx::settings::SettingsModule::OnPropertyChanged") return;
    {
      const std::lock_guard<std::mutex> guard(lock_);
      ++runs_;
    }
    ran_.notify_all();
  }
  // Has no time limit: if the expected run is never reported, the test hangs here rather than
  // fails.
  void wait_for(int n) {
    std::unique_lock<std::mutex> guard(lock_);
    ran_.wait(guard, [&] { return runs_ >= n; });
  }
  int runs() {
    const std::lock_guard<std::mutex> guard(lock_);
    return runs_;
  }

 private:
  std::mutex lock_;
  std::condition_variable ran_;
  int runs_ = 0;
};

TEST_F(ChangeNotification, AChangeCreatesATaskOnlyOnceSomePathIsRegistered) {
  const auto runs = std::make_shared<notification_runs>();
  // Installed before the module is made, so that none of its notification runs can go uncounted.
  plx::tasklib::GetPerformanceLoggerStorage()->set_logger(runs);
  auto& settings = make();
  // A memory store reports its changes while it writes, so the first change has been dispatched (or not)
  // when its write returns, before the second is made.
  ASSERT_EQ(settings.SetPropertyInt32(PropertyPath(L"mem://m/S/A"), 1), 0);
  const auto unrelated = settings.RegisterPropertyChanged(PropertyPath(L"mem://m/Other"), [](const std::wstring&) {});
  ASSERT_EQ(settings.SetPropertyInt32(PropertyPath(L"mem://m/S/B"), 2), 0);
  // Lets the one expected run be reported before the module goes; the exact count is checked only
  // after that, when a surplus task would have shown up as well.
  runs->wait_for(1);
  module.reset();  // waits for every notification task the module started
  // The storage is shared by the whole process, so the logger is taken out again before other
  // tests run. The connection held in unrelated is released only at the end of the test, after its
  // module.
  plx::tasklib::GetPerformanceLoggerStorage()->set_logger(nullptr);
  EXPECT_EQ(runs->runs(), 1) << "only the change after the registration made a task";
}

TEST_F(ChangeNotification, AHandlerReleasingItsOwnConnectionReturnsAtOnceAndIsNotCalledAgain) {
  auto& settings = make();
  change_counter own, probe;
  plx::settings::PropertyChangedConnection connection = settings.RegisterPropertyChanged(
      PropertyPath(L"mem://m/S"), [&](const std::wstring& text) {
        own.hit(text);
        connection.reset();  // the handler's own call is running: this must not wait for it
      });
  // Registered on the same path after the handler under test, so its call shows that the earlier
  // handler has already been dealt with for that change.
  const auto last = settings.RegisterPropertyChanged(PropertyPath(L"mem://m/S"),
                                                     [&](const std::wstring& text) { probe.hit(text); });
  ASSERT_EQ(settings.SetPropertyInt32(PropertyPath(L"mem://m/S/A"), 1), 0);
  probe.wait_for(1);
  // The connection is gone by now, so this write must reach the probe alone and leave the other
  // count at 1.
  ASSERT_EQ(settings.SetPropertyInt32(PropertyPath(L"mem://m/S/B"), 2), 0);
  probe.wait_for(2);
  EXPECT_EQ(own.wait_for(1), std::vector<std::wstring>{L"mem://m/S/A"});
  EXPECT_EQ(own.count(), 1u);
}

// The handler is held inside its first call while a task releases the connection. The release may
// return only after the handler has, so the handler must still read released as false just before
// it ends.
TEST_F(ChangeNotification, ReleasingAConnectionFromAnotherThreadWaitsForTheRunningCall) {
  auto& settings = make();
  change_counter probe;
  std::promise<void> entered, release, releasing;
  std::atomic<bool> released{false}, released_during_call{false};
  std::atomic<int> handler_calls{0};
  plx::settings::PropertyChangedConnection connection = settings.RegisterPropertyChanged(
      PropertyPath(L"mem://m/S"), [&](const std::wstring&) {
        // A second call would set the promise again, which throws. Returning early keeps the count
        // as the only sign of an unwanted call.
        if (++handler_calls > 1) return;
        entered.set_value();
        release.get_future().wait();
        // Taken as the handler's last step: true here means that reset() returned while this call
        // was still running.
        released_during_call = released.load();
      });
  const auto last = settings.RegisterPropertyChanged(PropertyPath(L"mem://m/S"),
                                                     [&](const std::wstring& text) { probe.hit(text); });
  ASSERT_EQ(settings.SetPropertyInt32(PropertyPath(L"mem://m/S/A"), 1), 0);
  entered.get_future().wait();
  // The release runs on a task because it has to block until the handler returns, and this thread
  // is the one that lets the handler go on.
  auto releaser = plx::tasklib::submit(plx::tasklib::GetTaskProcessor(), "test: release the connection", [&] {
    releasing.set_value();
    connection.reset();
    released = true;
  });
  // Holds the handler until the task is about to call reset(), so that the release and the running
  // call overlap.
  releasing.get_future().wait();
  release.set_value();
  // The second write must come after the release is complete, otherwise the handler could rightly
  // be called again.
  releaser.wait_for(plx::threading::infinite);
  EXPECT_FALSE(released_during_call.load()) << "the release returned while the handler still ran";
  probe.wait_for(1);
  ASSERT_EQ(settings.SetPropertyInt32(PropertyPath(L"mem://m/S/B"), 2), 0);
  probe.wait_for(2);
  // The probe has seen the second change, so the count of 1 shows that the released handler was
  // left out of it.
  EXPECT_EQ(handler_calls.load(), 1);
}

// The client's side: announcements to the server and the server's change events.
class ClientNotification : public module_test {
 protected:
  // Without Local in the mode, the fixture's module is a pure client, which announces its
  // registered paths on the bus and hears of changes from the server's events.
  std::uint32_t mode() const override { return Client | DoradIntegration; }

  // Listens in the server's place to both announcement events, one for each kind of registration,
  // and turns every announcement into one line of text.
  void SetUp() override {
    module_test::SetUp();
    for (const char* event : {"app.settings.AnnounceRegisteredNotifications",
                              "app.settings.AnnounceRegisteredNotifications2"}) {
      const std::string name = event;
      listeners_.push_back(routing::RegisterEventHandler(
          event,
          [this, name](const std::string&, const routing::const_data_ptr& data, const routing::routing_parameters&) {
            const auto paths = plx::settings::ReadEventPayload<plx::settings::AnnounceTuple>(data);
            std::wstring line(name.begin(), name.end());
            for (const std::wstring& path : paths ? std::get<0>(*paths) : std::vector<std::wstring>{L"?"}) {
              line += L" " + path;
            }
            announced.hit(line);
          },
          "test: announcements"));
    }
  }
  // The module goes first, while the listeners can still take whatever it sends. The listeners
  // follow before the fixture does, because their handlers capture this and write to announced.
  void TearDown() override {
    module.reset();
    listeners_.clear();
    module_test::TearDown();
  }
  static void server_ready(const routing::const_data_ptr& data) {
    routing::Broadcast("app.settings.ServerReady", data, k_synchronous);
  }
  // The payload type is registered before a payload of it is made. The check is an EXPECT because
  // the ASSERT macros cannot be used in a function that returns a value.
  static routing::const_data_ptr empty_tuple() {
    std::shared_ptr<plx::serialization::IDataHolder> holder;
    plx::settings::EnsureEventPayloadRegistered<plx::settings::EmptyEventTuple>();
    EXPECT_NE(plx::settings::MakeEventPayload<plx::settings::EmptyEventTuple>(holder), nullptr);
    return holder;
  }

  // Declared before the listeners and so destroyed after them, as their handlers write to it.
  change_counter announced;

 private:
  std::vector<routing::cookie_ptr> listeners_;
};

// Counts up in steps: two empty lists for the first ready event, one announcement for each of the
// three registrations (5), then both whole lists for the last ready event (7).
TEST_F(ClientNotification, AClientAnnouncesEachNewPathAloneAndItsWholeListsToAServerThatIsReady) {
  auto& settings = make();
  server_ready(empty_tuple());
  EXPECT_EQ(announced.wait_for(2), (std::vector<std::wstring>{L"app.settings.AnnounceRegisteredNotifications",
                                                              L"app.settings.AnnounceRegisteredNotifications2"}))
      << "empty lists are announced too";

  const auto a = settings.RegisterPropertyChanged(PropertyPath(L"pxcfg://settings/Common"), [](const std::wstring&) {});
  const auto b = settings.RegisterPropertyChanged(PropertyPath(L"pxcfg://settings/Common/A"), [](const std::wstring&) {});
  const auto c = settings.RegisterPropertyChanged2(PropertyPath(L"pxdef://config/S/K"),
                                                   [](const PropertyPath&, const plx::settings_lite::Value&) {});
  // All single announcements must have arrived before the server is reported ready again, so that
  // the seven lines are complete and unmixed.
  announced.wait_for(5);
  server_ready(routing::MakeStringData("not the empty tuple"));  // ignored
  server_ready(empty_tuple());
  // The lines are in alphabetical order, not in order of arrival. Common appears twice, once alone
  // and once as the whole list; Common/A appears only alone, because the section already covers it
  // in the list.
  EXPECT_EQ(announced.wait_for(7),
            (std::vector<std::wstring>{
                L"app.settings.AnnounceRegisteredNotifications",
                L"app.settings.AnnounceRegisteredNotifications pxcfg://settings/Common",
                L"app.settings.AnnounceRegisteredNotifications pxcfg://settings/Common",
                L"app.settings.AnnounceRegisteredNotifications pxcfg://settings/Common/A",
                L"app.settings.AnnounceRegisteredNotifications2",
                L"app.settings.AnnounceRegisteredNotifications2 pxdef://config/S/K",
                L"app.settings.AnnounceRegisteredNotifications2 pxdef://config/S/K",
            }));
}

// Sends value changes in binary and JSON form, then path-only changes, and checks that handlers
// get only those their pattern covers.
TEST_F(ClientNotification, TheServersChangeEventsReachTheHandlersWhosePatternMatches) {
  auto& settings = make();
  change_counter values, paths;
  const auto value = settings.RegisterPropertyChanged2(
      PropertyPath(L"pxcfg://settings/Common"), [&](const PropertyPath& path, const plx::settings_lite::Value& v) {
        values.hit(path.Text() + L"=" + v.ToWString() + (v.isDefault ? L" default" : L"") +
                   L" type " + std::to_wstring(path.GetStoreType()));
      });
  const auto text = settings.RegisterPropertyChanged(PropertyPath(L"pxcfg://settings/Common/A"),
                                                     [&](const std::wstring& path) { paths.hit(path); });
  std::shared_ptr<plx::serialization::IDataHolder> holder;
  // Points into the payload that holder owns, so assigning through it changes what the next
  // broadcast of the holder carries. Reusing it is sound only because the earlier broadcast has
  // been handled by then.
  auto* change = plx::settings::MakeEventPayload<plx::settings::ChangeValueTuple>(holder);
  ASSERT_NE(change, nullptr);
  *change = {L"pxcfg://settings/Common/A", std::int32_t{7}};
  routing::Broadcast("app.settings.PropertyChangedValue", holder, k_synchronous);
  // The same change as a peer that speaks JSON sends it, and one of another section.
  std::shared_ptr<plx::serialization::IDataHolder> json;
  plx::serialization::EnsureJsonDataTypeRegistered();
  Json::Value* form = plx::serialization::CreateJsonData(json);
  ASSERT_NE(form, nullptr);
  form->append("pxcfg://settings/Common/B");
  // The complete form is [path, [7, "eight"]]: the value is itself a pair, with the number of its
  // kind before its content.
  Json::Value kind_and_value(Json::arrayValue);
  kind_and_value.append(7);
  kind_and_value.append("eight");
  form->append(kind_and_value);
  routing::Broadcast("app.settings.PropertyChangedValue", json, k_synchronous);
  *change = {L"pxcfg://settings/Other/A", std::int32_t{9}};
  routing::Broadcast("app.settings.PropertyChangedValue", holder, k_synchronous);
  // A payload of the wrong type must be dropped without reaching a handler or stopping the later
  // events.
  routing::Broadcast("app.settings.PropertyChangedValue", routing::MakeStringData("ignored"), k_synchronous);
  EXPECT_EQ(values.wait_for(2), (std::vector<std::wstring>{L"pxcfg://settings/Common/A=7 type 1",
                                                           L"pxcfg://settings/Common/B=eight type 1"}));
  // The change under Other and the plain string were sent before this check, so either would have
  // raised the count above 2.
  EXPECT_EQ(values.count(), 2u);

  // The path outside the pattern goes first, so once the call for A has arrived, a wrong call for
  // B would already be counted.
  for (const wchar_t* path : {L"pxcfg://settings/Common/B", L"pxcfg://settings/Common/A"}) {
    auto wide = plx::serialization::BinSerialization()->CreateData("wstring");
    plx::serialization::DataAs<plx::serialization::wstring_data_t>(*wide)->SetValue(path);
    routing::Broadcast("app.settings.PropertyChanged", wide, k_synchronous);
  }
  EXPECT_EQ(paths.wait_for(1), std::vector<std::wstring>{L"pxcfg://settings/Common/A"});
  EXPECT_EQ(paths.count(), 1u);
}

// Same overlap as in the test of a released connection, but here the whole module is destroyed
// while one of its bus handlers is held inside a subscriber's call.
TEST_F(ClientNotification, TheModuleGoesOnlyOnceItsRunningBusHandlersHaveReturned) {
  auto& settings = make();
  std::promise<void> entered, release, destroying;
  std::atomic<bool> destroyed{false}, destroyed_during_call{false};
  const auto subscription = settings.RegisterPropertyChanged(
      PropertyPath(L"pxcfg://settings/Common"), [&](const std::wstring&) {
        entered.set_value();
        release.get_future().wait();
        destroyed_during_call = destroyed.load();
      });
  auto wide = plx::serialization::BinSerialization()->CreateData("wstring");
  plx::serialization::DataAs<plx::serialization::wstring_data_t>(*wide)->SetValue(L"pxcfg://settings/Common/A");
  // Must not be synchronous: the handler waits for release, which this thread sets further down,
  // so a broadcast that waited for its handlers would never return.
  routing::Broadcast("app.settings.PropertyChanged", wide, {});  // handled on a task of the bus
  entered.get_future().wait();
  // Destroying the module blocks until the handler returns, so it is done on a task while this
  // thread stays free to let the handler go.
  auto destroyer = plx::tasklib::submit(plx::tasklib::GetTaskProcessor(), "test: destroy the module", [&] {
    destroying.set_value();
    module.reset();
    destroyed = true;
  });
  destroying.get_future().wait();
  release.set_value();
  // Ends only when the module is gone, so the flag is read after both the handler's call and the
  // destruction are over.
  destroyer.wait_for(plx::threading::infinite);
  EXPECT_FALSE(destroyed_during_call.load()) << "the module went while its handler of the server's event ran";
}

// The flag starts true for a pure client, turns false once the mode has both Local and Client, and
// stays false when Client is replaced by Server.
TEST_F(ClientNotification, AClientWithLocalStoresLeavesChangesToTheServersEvents) {
  auto& settings = make();
  EXPECT_TRUE(settings.NotificationFlag());
  settings.SetIntegrationMode(Local | Client | DoradIntegration);
  EXPECT_FALSE(settings.NotificationFlag());
  settings.SetIntegrationMode(Local | Server | DoradIntegration);
  EXPECT_FALSE(settings.NotificationFlag()) << "a later mode does not switch them on again";
}

}  // namespace
