// The installed-products events module in the test process (a Dorad antivirus module, see dorad_av.json, that
// keeps its data in the installed-products registry): notifications put on the "rpc_adhoc" routing as the
// transport delivers them, with "synchronous" so that each is handled and republished when its broadcast
// returns; the filter, the receiver check, the record and path of what is republished, the subscriber helper
// and the hostile notifications that are dropped.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <stdexcept>

#include "base/log/tests/recording_logger.h"
#include "framework/serialization/json/json_values.h"
#include "framework/strings/conversions.h"
#include "routing/rpc/endpoint_descr.h"
#include "services/lumic/lumic_events.h"
#include "services/lumic/tests/lumic_test_support.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::lumic {
namespace {

namespace rpc = event_routing::rpc;
using testing::Parse;
using testing::Republished;

constexpr const char* k_primary = "lumic_test";

std::string Code(branding::Product product) { return strings::ToUtf8(branding::ProductToString(product)); }

bool LoggedAt(int level, const std::string& part) {
  for (const auto& call : log::testing::calls_snapshot()) {
    if (call.level == level && (call.text + call.exception).find(part) != std::string::npos) return true;
  }
  return false;
}

bool AnyFatal() {
  for (const auto& call : log::testing::calls_snapshot()) {
    if (call.level >= log::level::fatal) return true;
  }
  return false;
}

class LumicEventsBase : public testing::LumicMachine {
 protected:
  // The notification as the transport hands it over, handled before this returns.
  static void Notify(const Json::Value& data, event_routing::routing_parameters parameters) {
    parameters["synchronous"] = {0xFFFFFFFF, ""};
    event_routing::GetEventRoutingFor("rpc_adhoc")->Broadcast("lumic.global.notification",
                                                              testing::JsonHolder(data), parameters, nullptr);
  }
  static void Notify(const std::string& json) { Notify(Parse(json), {{"rpc_receiver_endpoint_name", {0, k_primary}}}); }
  static std::string Note(const std::string& product, const std::string& state, const std::string& operation) {
    return R"({"product_name": ")" + product + R"(", "state": ")" + state + R"(", "operation": ")" + operation +
           R"(", "id": "i"})";
  }
};

class LumicEvents : public LumicEventsBase {
 protected:
  void SetUp() override {
    LumicEventsBase::SetUp();
    StartTransport(L"lumic_test");
    recorder_ = std::make_unique<testing::RepublishedRecorder>();  // on the machine, not before it
  }
  void TearDown() override {
    recorder_.reset();
    LumicEventsBase::TearDown();
  }
  testing::RepublishedRecorder& recorder() { return *recorder_; }

 private:
  std::unique_ptr<testing::RepublishedRecorder> recorder_;
};

TEST_F(LumicEvents, NothingPassesAnEmptyFilterAndAnyBitsOpenEverythingOfThisBrand) {
  const std::shared_ptr<ILumicEventsModule> module = detail::AcquireLumicEventsModule();
  Notify(Note("dorad-vpn", "progress", "install"));
  Notify(Note("dorad-av", "finished", "update"));
  EXPECT_TRUE(recorder().Paths().empty());
  module->AddNotificationFilter(branding::Product::unknown, LumicState::None, LumicOperation::None);
  Notify(Note("dorad-vpn", "progress", "install"));
  Notify(Note("dorad-zzz", "odd", "other"));
  Notify(Note("xal-vpn", "progress", "install"));  // another brand
  const std::vector<Republished> seen = recorder().Take();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "plx.lumic." + Code(branding::Product::vpn) + ".progress.install.v1");
  EXPECT_EQ(seen[1].path, "plx.lumic.zzz.odd.other.v1");
  EXPECT_EQ(seen[1].record.product, branding::Product::unknown);
  EXPECT_EQ(seen[1].record.state, LumicState::None);
  EXPECT_EQ(seen[1].record.operation, LumicOperation::None);
}

TEST_F(LumicEvents, AProductAndStateSubscriptionOpensOnlyThatStateOfThatProduct) {
  const auto cookie = RegisterLumicEventHandler(branding::Product::vpn, LumicState::Progress, nullptr, [](const LumicData&) {});
  const std::string vpn = "dorad-" + Code(branding::Product::vpn);
  const struct {
    std::string product, state, operation;
    bool passes;
  } cases[] = {
      {vpn, "progress", "install", true},   {vpn, "progress", "somethingelse", true},
      {vpn, "finished", "install", false},  {vpn, "Progress", "install", false},
      {"dorad-av", "progress", "install", false}, {"xal-" + Code(branding::Product::vpn), "progress", "install", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product + " " + c.state + " " + c.operation);
    Notify(Note(c.product, c.state, c.operation));
    EXPECT_EQ(recorder().Paths().size(), c.passes ? 1u : 0u);
  }
}

TEST_F(LumicEvents, TheRecordCarriesWhatTheStateAllowsAndStaysInThisProcess) {
  detail::AcquireLumicEventsModule()->AddNotificationFilter(branding::Product::unknown, LumicState::None,
                                                            LumicOperation::None);
  Notify(R"({"product_name": "dorad-av", "state": "finished", "operation": "repair", "id": "a", "sub_id": "b",
             "progress": {"overall_value": 5},
             "finished": {"result": 3, "restart_required": 2, "silent": true,
                          "changed_components": {"added": ["x", "y\u00e9"], "removed": ["z"]}}})");
  Notify(R"({"product_name": "dorad-av", "state": "progress", "operation": "update",
             "progress": {"overall_value": 5, "product_value": 6, "desc": "d"}, "finished": {"result": 1}})");
  Notify(R"({"product_name": "dorad-av", "state": "Progress", "operation": "update", "progress": {"desc": "d"}})");
  const std::vector<Republished> seen = recorder().Take();
  ASSERT_EQ(seen.size(), 3u);
  for (const Republished& r : seen) {
    EXPECT_TRUE(r.typed);
    EXPECT_EQ(r.target_session, -3);
    EXPECT_EQ(r.parameter_count, 1u);
  }
  LumicData finished;
  finished.product_id = L"dorad-av";
  finished.brand = branding::Brand::dorad;
  finished.product = branding::Product::av;
  finished.operation = LumicOperation::Repair;
  finished.state = LumicState::Finished;
  finished.id = "a";
  finished.sub_id = "b";
  finished.finished = LumicFinished{3, true, true, {{L"x", L"y\u00e9"}, {L"z"}}};
  EXPECT_EQ(seen[0].path, "plx.lumic.av.finished.repair.v1");
  EXPECT_EQ(seen[0].record, finished);
  ASSERT_TRUE(seen[1].record.progress.has_value());
  EXPECT_EQ(*seen[1].record.progress, (LumicProgress{5, 6, "d"}));
  EXPECT_FALSE(seen[1].record.finished.has_value());
  EXPECT_EQ(seen[2].path, "plx.lumic.av.Progress.update.v1");
  EXPECT_EQ(seen[2].record.state, LumicState::None);
  EXPECT_FALSE(seen[2].record.progress.has_value());
}

TEST_F(LumicEvents, OnlyWhatReachedThePrimaryEndpointIsUsed) {
  detail::AcquireLumicEventsModule()->AddNotificationFilter(branding::Product::unknown, LumicState::None,
                                                            LumicOperation::None);
  const rpc::full_endpoint_descr primary({L"lumic_test", rpc::endpoint_kind_global, {}}, 0);
  const std::string binding = strings::ToUtf8(primary.string_binding);
  const struct {
    const char* name;
    event_routing::routing_parameters parameters;
    bool accepted;
  } cases[] = {
      {"another endpoint's name", {{"rpc_receiver_endpoint_name", {0, "lumic_other"}}}, false},
      {"the binding form of the name", {{"rpc_receiver_endpoint_name", {0, "binding_str=" + binding}}}, true},
      {"the endpoint id", {{"rpc_receiver_endpoint_id", {0, binding}}}, true},
      {"an id of another endpoint first",
       {{"rpc_receiver_endpoint_id", {0, "ncalrpc:[lumic_other]"}}, {"rpc_receiver_endpoint_name", {0, k_primary}}},
       false},
      {"no receiver", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Notify(Parse(Note("dorad-av", "starting", "install")), c.parameters);
    EXPECT_EQ(recorder().Paths().size(), c.accepted ? 1u : 0u);
  }
}

TEST_F(LumicEvents, HostileNotificationsAreDroppedWithAnErrorAndNoCrashReport) {
  detail::AcquireLumicEventsModule()->AddNotificationFilter(branding::Product::unknown, LumicState::None,
                                                            LumicOperation::None);
  const char* notifications[] = {
      R"({"product_name": 5})", R"({"product_name": "dorad-av", "state": "progress", "progress": []})",
      R"({"product_name": "dorad-av", "state": "finished", "finished": {"silent": "yes"}})",
      R"({"product_name": "dorad"})", R"({"product_name": "dorad-"})", R"([1, 2])",
  };
  for (const char* text : notifications) {
    SCOPED_TRACE(text);
    {
      std::lock_guard guard(log::testing::calls_lock());
      log::testing::calls().clear();
    }
    Notify(text);
    EXPECT_TRUE(recorder().Paths().empty());
    bool error = false;
    for (const auto& call : log::testing::calls_snapshot()) error = error || call.level == log::level::error;
    EXPECT_TRUE(error);
    EXPECT_FALSE(AnyFatal());
  }
  EXPECT_TRUE(LoggedAt(log::level::error, "Dropping lumic global notification with the invalid product name ''"));
}

TEST_F(LumicEvents, FilterValuesBeyondTheirSetsFailAfterTheEarlierBitsAreSet) {
  const std::shared_ptr<ILumicEventsModule> module = detail::AcquireLumicEventsModule();
  const auto error_of = [&](branding::Product p, LumicState s, LumicOperation o) -> std::string {
    try {
      module->AddNotificationFilter(p, s, o);
    } catch (const std::out_of_range& e) {
      return e.what();
    }
    return "none";
  };
  EXPECT_EQ(error_of(static_cast<branding::Product>(24), LumicState::None, LumicOperation::None),
            "invalid bitset position");
  EXPECT_EQ(error_of(branding::Product::vpn, static_cast<LumicState>(4), LumicOperation::None),
            "invalid bitset position");
  EXPECT_EQ(error_of(branding::Product::av, LumicState::None, static_cast<LumicOperation>(9)), "invalid bitset position");
  Notify(Note("dorad-" + Code(branding::Product::vpn), "starting", "install"));
  EXPECT_TRUE(recorder().Paths().empty()) << "no operation bit was set";
  module->AddNotificationFilter(branding::Product::av, LumicState::None, LumicOperation::None);
  Notify(Note("dorad-" + Code(branding::Product::vpn), "starting", "install"));
  EXPECT_EQ(recorder().Paths().size(), 1u) << "the product bit of the failed call stayed";
}

TEST_F(LumicEvents, SubscriptionsRegisterTheirMasks) {
  const auto any = RegisterLumicEventHandler(branding::Product::unknown, LumicState::Finished, nullptr, {});
  const auto product = RegisterLumicEventHandler(branding::Product::vpn, LumicState::None, nullptr, {});
  const auto state = RegisterLumicEventHandler(branding::Product::av, LumicState::Progress, nullptr, {});
  std::vector<std::string> masks;
  for (const auto& [path, description] : event_routing::GetEventRouting()->GetHandlerList()) {
    if (description.find("RegisterLumicEventHandler") != std::string::npos) masks.push_back(path);
  }
  std::sort(masks.begin(), masks.end());
  EXPECT_EQ(masks, (std::vector<std::string>{"plx.lumic.*", "plx.lumic.av.progress.*",
                                             "plx.lumic." + Code(branding::Product::vpn) + ".*"}));
}

// Events put on the local bus: a subscriber's handler runs on its queue, in order; a JSON envelope of the
// record's type is read, one of another type is not.
TEST_F(LumicEvents, ASubscriberReadsTheTypedHolderAndTheRecordsJsonEnvelope) {
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::string> ids;
  const auto queue = event_routing::GetEventRouting()->CreateSerialTaskQueue();
  const auto cookie = RegisterLumicEventHandler(branding::Product::av, LumicState::None, queue, [&](const LumicData& d) {
    const std::lock_guard guard(lock);
    ids.push_back(d.id);
    arrived.notify_all();
  });
  Json::Value record;
  LumicData data;
  data.id = "json";
  serialization::ToJson(record, LumicDataTuple{data});
  Json::Value other(Json::objectValue);
  other["type"] = "json";
  other["data"] = record;
  Json::Value envelope = other;
  envelope["type"] = k_lumic_data_type_name;
  event_routing::Broadcast("plx.lumic.av.x", testing::JsonHolder(other), {});
  event_routing::Broadcast("plx.lumic.av.x", testing::JsonHolder(envelope), {});
  Notify(Note("dorad-av", "starting", "install"));
  std::unique_lock guard(lock);
  ASSERT_TRUE(arrived.wait_for(guard, std::chrono::seconds(120), [&] { return ids.size() >= 2; }));
  EXPECT_EQ(ids, (std::vector<std::string>{"json", "i"}));
}

class LumicEventsWithoutTransport : public LumicEventsBase {};

TEST_F(LumicEventsWithoutTransport, ANotificationBeforeThePrimaryEndpointIsDroppedWithAWarning) {
  testing::RepublishedRecorder recorder;
  detail::AcquireLumicEventsModule()->AddNotificationFilter(branding::Product::unknown, LumicState::None,
                                                            LumicOperation::None);
  Notify(Note("dorad-av", "starting", "install"));
  EXPECT_TRUE(recorder.Paths().empty());
  EXPECT_TRUE(LoggedAt(log::level::warning,
                       "Dropping lumic global notification because the primary RPC endpoint is not initialized"));
}

// Without "LumicEnabled" an antivirus module's events module exists but receives nothing.
class LumicEventsDisabled : public plx::testing::machine_test {};

TEST_F(LumicEventsDisabled, TheModuleRegistersNoHandler) {
  const std::shared_ptr<ILumicEventsModule> module = detail::AcquireLumicEventsModule();
  module->AddNotificationFilter(branding::Product::unknown, LumicState::None, LumicOperation::None);
  for (const auto& [path, description] : event_routing::GetEventRoutingFor("rpc_adhoc")->GetHandlerList()) {
    EXPECT_NE(path, "lumic.global.notification");
  }
  EXPECT_FALSE(LoggedAt(log::level::info, "Registering handler for lumic global notification"));
}

}  // namespace
}  // namespace plx::lumic
