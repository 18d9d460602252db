// Suite support: the mode this product publishes and reads back through the bus (the suite product on its
// own is controlled by itself; hostile suite-mode replies fall back to the defaults), the instance provider a
// product publishes unless controlled, and across processes the controlling product's instance fetched once
// and again only after its change event.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "platform/windows.h"
#include "remote/kyrn/instance/product_instance.h"
#include "remote/kyrn/instance/product_instance_data.h"
#include "remote/kyrn/json_text.h"
#include "remote/kyrn/registry/object_instances.h"
#include "remote/kyrn/suite/suite_support_impl.h"
#include "remote/kyrn/tests/fixtures/kyrn_fixture.h"
#include "remote/kyrn/tests/fixtures/product_instance_stub.h"
#include "remote/kyrn/tests/fixtures/peer_process.h"
#include "remote/kyrn/tests/peers/peer_transport.h"
#include "tests/support/machine_fixture.h"

namespace plx::kyrn {
namespace {

namespace rpc = event_routing::rpc;

Json::Value parse(const std::string& text) { return lumic::ParseJsonText(text); }

std::string compact(const Json::Value& value) {
  std::string text = lumic::ToJsonText(value, true);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

branding::ThisProductInfo identity_of(const std::wstring& id) {
  branding::ThisProductInfo info;
  info.product_id = id;
  info.brand = branding::ParseProductId(id).second;
  info.product = branding::ParseProductId(id).first;
  return info;
}

// This product's instance is `document`; null `document` answers no instance data.
class instance_double final : public testing::product_instance_stub {
 public:
  IObjectInstances* instances = nullptr;
  std::optional<Json::Value> document;
  std::shared_ptr<IProductInstanceDataInternal> GetThisProductInstanceData(bool, bool) override {
    if (!document) return nullptr;
    return std::make_shared<ProductInstanceDataImpl>(*instances, *document, ProductInstanceType::Application,
                                                     L"dorad-av");
  }
};

class SuiteSupport : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    settings.emplace();
  }
  void TearDown() override {
    instances.reset();
    settings.reset();
    machine_test::TearDown();
  }
  ISuiteSupport& make(const std::wstring& product_id) {
    instances.reset();
    identity = identity_of(product_id);
    ObjectInstancesConfig config{&settings->get()};
    config.identity = &identity;
    config.product_instance = &product_instance;
    instances.emplace(config);
    product_instance.instances = &*instances;
    return instances->GetSuiteSupport();
  }
  std::optional<testing::local_settings> settings;
  branding::ThisProductInfo identity;
  instance_double product_instance;
  std::optional<ObjectInstances> instances;
};

TEST_F(SuiteSupport, TheModeIsReadBackFromWhatThisProductPublishes) {
  struct row {
    const wchar_t* product;
    SuiteMode mode;
    branding::Product controlled_by;
    SuiteMode read_mode;
    branding::Product read_by;
  };
  const row rows[] = {
      // The suite product on its own takes its instance from itself.
      {L"dorad-suite", SuiteMode::Standalone, branding::Product::unknown, SuiteMode::Controlled,
       branding::Product::suite},
      {L"dorad-av", SuiteMode::Standalone, branding::Product::unknown, SuiteMode::Standalone,
       branding::Product::unknown},
      {L"dorad-av", SuiteMode::Controlled, branding::Product::suite, SuiteMode::Controlled, branding::Product::suite},
      {L"dorad-suite", SuiteMode::Controlling, branding::Product::unknown, SuiteMode::Controlling,
       branding::Product::unknown},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.mode));
    ISuiteSupport& suite = make(r.product);
    suite.InitSuiteMode(r.mode, r.controlled_by);
    EXPECT_EQ(suite.GetSuiteMode(), r.read_mode);
    EXPECT_EQ(suite.GetControlledBy(), r.read_by);
  }
}

TEST_F(SuiteSupport, HostileOrMissingSuiteModeRepliesGiveTheDefaults) {
  struct row {
    const char* reply;  // null: nobody answers
    SuiteMode mode;
    branding::Product controlled_by;
  };
  const row rows[] = {
      {nullptr, SuiteMode::Standalone, branding::Product::unknown},
      {R"({"mode": 1})", SuiteMode::Controlled, branding::Product::unknown},
      {R"({"mode": 2, "controlled_by": 19})", SuiteMode::Controlling, branding::Product::suite},
      {R"({"mode": "1", "controlled_by": "19"})", SuiteMode::Standalone, branding::Product::unknown},
      {R"({"mode": 7, "controlled_by": -1})", SuiteMode::Standalone, branding::Product::unknown},
      {R"({"mode": 1.5, "controlled_by": 4294967296})", SuiteMode::Standalone, branding::Product::unknown},
      {R"([1, 19])", SuiteMode::Standalone, branding::Product::unknown},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.reply ? r.reply : "none");
    ISuiteSupport& suite = make(L"dorad-av");
    adapters::Cookie provider;
    if (r.reply) {
      const Json::Value reply = parse(r.reply);
      provider = instances->GetEventRouting().AddJsonRequestHandler(
          "app.kyrn.suite_mode_provider",
          [reply](const Json::Value&, const adapters::RoutingParameters&) { return reply; });
    }
    EXPECT_EQ(suite.GetSuiteMode(), r.mode);
    EXPECT_EQ(suite.GetControlledBy(), r.controlled_by);
  }
}

TEST_F(SuiteSupport, OnlyAProductNotControlledPublishesItsInstance) {
  ISuiteSupport& standalone = make(L"dorad-av");
  product_instance.document = parse(R"({"pi_data": {"id": "A"}, "pi_version": "1.0"})");
  standalone.InitSuiteMode(SuiteMode::Standalone, branding::Product::unknown);
  adapters::IEventRouting& bus = instances->GetEventRouting();
  EXPECT_EQ(compact(bus.SendJsonRequest("public.kyrn.get_product_instance_0", Json::Value(), {})),
            R"({"pi_data":{"id":"A"},"pi_version":"1.0"})");
  product_instance.document.reset();
  testing::expect_error([&] { bus.SendJsonRequest("public.kyrn.get_product_instance_0", Json::Value(), {}); }, 13,
                        "Failed to type cast to PIDataInternal");

  ISuiteSupport& controlled = make(L"dorad-av");
  product_instance.document = parse(R"({"pi_data": {"id": "A"}})");
  controlled.InitSuiteMode(SuiteMode::Controlled, branding::Product::suite);
  EXPECT_ANY_THROW(
      instances->GetEventRouting().SendJsonRequest("public.kyrn.get_product_instance_0", Json::Value(), {}));
}

TEST_F(SuiteSupport, AProductNotControlledCannotAskForTheMainProductsInstance) {
  for (const SuiteMode mode : {SuiteMode::Standalone, SuiteMode::Controlling}) {
    ISuiteSupport& suite = make(L"dorad-av");
    suite.InitSuiteMode(mode, branding::Product::unknown);
    testing::expect_error([&] { suite.GetProductInstanceFromMainProduct(); }, 50,
                          "Getting branding data from main product for not controlled product");
  }
}

TEST_F(SuiteSupport, AControllingProductAnnouncesItsChangedInstance) {
  ISuiteSupport& suite = make(L"dorad-suite");
  suite.InitSuiteMode(SuiteMode::Controlling, branding::Product::unknown);
  std::promise<std::string> changed;
  std::promise<void> provider_event;
  bool provider_event_seen = false;
  adapters::IEventRouting& bus = instances->GetEventRouting();
  const adapters::Cookie on_changed = bus.AddJsonEventHandler(
      "public.kyrn.product_instance_changed",
      [&](const Json::Value& data, const adapters::RoutingParameters&) { changed.set_value(compact(data)); });
  // The provider's own announcement at creation may still be on its way: the change is the one to wait for.
  const adapters::Cookie on_provider = bus.AddJsonEventHandler(
      "public.kyrn.get_product_instance_19_evt", [&](const Json::Value&, const adapters::RoutingParameters&) {
        if (!provider_event_seen) provider_event.set_value();
        provider_event_seen = true;
      });
  suite.NotifyProductInstanceChanged(parse(R"({"pi_data": {"id": "B"}})"));
  std::future<std::string> text = changed.get_future();
  ASSERT_EQ(text.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(text.get(), R"({"data":{"pi_data":{"id":"B"}},"product":19})");
  EXPECT_EQ(provider_event.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

// The suite product in another process, as the test's controlling product; its "served" lines are counted.
class kyrn_peer {
 public:
  kyrn_peer(const plx::testing::temp_machine& machine, const std::wstring& arguments)
      : process_(machine, "kyrn_peer", L"kyrn_peer kyrn_test " + arguments, nullptr,
                 [this](const testing::peer_process::Fields& fields) {
                   if (fields[0] == "served") {
                     ++served_;
                     return;
                   }
                   std::string line;
                   for (const std::string& field : fields) line += field + " ";
                   ADD_FAILURE() << "the peer said: " << line;
                 }) {}
  bool ready() const { return process_.ready(); }
  void send(const std::string& line) { process_.send(line); }
  std::vector<std::string> next(const std::string& word) { return process_.next(word); }
  // After a round trip, every request the peer served before it has been counted.
  int served() {
    send("mode");
    next("mode");
    return served_;
  }

 private:
  int served_ = 0;
  testing::peer_process process_;
};

class SuiteProcesses : public SuiteSupport {
 protected:
  void SetUp() override {
    SuiteSupport::SetUp();
    transport = kyrn::testing::start_peer_transport({L"kyrn_test", rpc::endpoint_kind_global, {}});
    transport->GetPrimaryEndpoint()->ResendRequestsTo("public.kyrn.*", {L"kyrn_peer", rpc::endpoint_kind_global, {}},
                                                      kyrn::testing::session_zero());
  }
  void TearDown() override {
    instances.reset();
    transport->Close(0);
    SuiteSupport::TearDown();
  }
  static void write(const wchar_t* path, const std::string& text) {
    files::set_file_content(path, text.data(), text.size(), CREATE_ALWAYS - 1);
  }
  std::shared_ptr<rpc::IModule> transport;
};

TEST_F(SuiteProcesses, TheSuiteProductStartedOnItsOwnReportsItselfAsController) {
  write(L"C:\\instance-a.json", R"({"pi_data": {"id": "A"}})");
  kyrn_peer peer(machine(), L"dorad-suite 0 6 C:\\instance-a.json");
  ASSERT_TRUE(peer.ready());
  peer.send("mode");
  EXPECT_EQ(peer.next("mode"), (std::vector<std::string>{"mode", "1", "19"}));
}

TEST_F(SuiteProcesses, AControlledProductAsksForTheControllingInstanceOnceAndAgainAfterItsChange) {
  write(L"C:\\instance-a.json", R"({"pi_data": {"id": "A"}, "pi_version": "1.0"})");
  write(L"C:\\instance-b.json", R"({"pi_data": {"id": "B"}, "pi_version": "2.0"})");
  kyrn_peer peer(machine(), L"dorad-suite 2 6 C:\\instance-a.json");
  ASSERT_TRUE(peer.ready());
  ISuiteSupport& suite = make(L"dorad-av");
  suite.InitSuiteMode(SuiteMode::Controlled, branding::Product::suite);
  std::promise<std::string> changed;
  const adapters::Cookie on_changed = instances->GetEventRouting().AddJsonEventHandler(
      "public.kyrn.product_instance_changed",
      [&](const Json::Value& data, const adapters::RoutingParameters&) { changed.set_value(compact(data)); });

  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(compact(suite.GetProductInstanceFromMainProduct()), R"({"pi_data":{"id":"A"},"pi_version":"1.0"})");
  }
  EXPECT_EQ(peer.served(), 1);

  peer.send("apply\tC:\\instance-b.json");
  EXPECT_EQ(peer.next("applied").size(), 1u);
  std::future<std::string> text = changed.get_future();
  ASSERT_EQ(text.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(text.get(), R"({"data":{"pi_data":{"id":"B"},"pi_version":"2.0"},"product":19})");
  // The change event of the provider comes on its own path; until it is handled the cached answer stands.
  std::string now;
  for (int i = 0; i < 6000; ++i) {
    now = compact(suite.GetProductInstanceFromMainProduct());
    if (now != R"({"pi_data":{"id":"A"},"pi_version":"1.0"})") break;
    Sleep(10);
  }
  EXPECT_EQ(now, R"({"pi_data":{"id":"B"},"pi_version":"2.0"})");
  EXPECT_EQ(peer.served(), 2);
}

}  // namespace
}  // namespace plx::kyrn
