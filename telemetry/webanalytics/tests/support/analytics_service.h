// The analytics host of a test, reached as "analytics.dorad.test" (the hosts file's 192.0.2.91), and the
// consumer's test translator, whose answers a test sets and whose calls it counts.
//
// Thread safety: set up on the test's main thread; the server serves from its own threads; the translator's
// counters are atomic and its answers are fixed before events are sent.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "framework/mi/implementations.h"
#include "telemetry/webanalytics/consumer/interfaces.h"
#include "telemetry/webanalytics/tests/support/test_host.h"

namespace plx::webanalytics::testing {

inline constexpr char kAnalyticsAddress[] = "192.0.2.91";

class AnalyticsService : public TestHost {
 public:
  AnalyticsService() : TestHost(kAnalyticsAddress, "analytics.dorad.test") {}

  static void Install(const std::filesystem::path& machine_root) {
    TestHost::Install(machine_root, {{kAnalyticsAddress, "analytics.dorad.test"}});
  }
  // `times` posts of "/collect", answered in turn.
  void Expect(std::vector<plx::testing::net::answer> answers, int times) {
    plx::testing::net::expectation e;
    e.method = "POST";
    e.path = "/collect";
    e.required = {{"Host", "analytics.dorad.test"}};
    e.times = times;
    server.expect_in_turn(e, std::move(answers));
  }
  std::vector<std::string> Bodies() const {
    std::vector<std::string> bodies;
    for (const auto& request : server.requests()) bodies.push_back(request.body);
    return bodies;
  }
};

// A translator of the test: answers what its fields say and counts the calls.
class TestTranslator : public mi::Exportable<event_manager::google_analytics::IEventTranslator> {
 public:
  using Text = std::function<std::string(const event_manager::IEvent&)>;

  explicit TestTranslator(Text text = {}, unsigned version = interface_version)
      : text_(std::move(text)), version_(version) {}

  unsigned InterfaceVersion() const override { return version_; }
  const char* ImplementationTypeName() const noexcept override { return "TestTranslator"; }

  bool GetSampling(const event_manager::IEvent&, std::int32_t& divisor, std::int32_t& bucket) override {
    ++sampling_calls;
    if (!answers_sampling) return false;
    divisor = this->divisor;
    bucket = this->bucket;
    return true;
  }
  bool GetTrackingId(const event_manager::IEvent&, std::string& id) override {
    ++tracking_calls;
    if (tracking_id.empty()) return false;
    id = tracking_id;
    return true;
  }
  void OnNewProductIdentity(const std::shared_ptr<const event_manager::IProductIdentity>&) override {
    ++product_identities;
  }
  void OnNewUserIdentity(std::int32_t, const std::shared_ptr<const event_manager::IUserIdentity>&) override {
    ++user_identities;
  }
  std::string Translate(const event_manager::IEvent& event, const std::string& tid) override {
    ++translate_calls;
    last_tracking_id = tid;
    return text_ ? text_(event) : std::string();
  }

  bool answers_sampling = false;
  std::int32_t divisor = 1;
  std::int32_t bucket = 0;
  std::string tracking_id;
  std::string last_tracking_id;
  std::atomic<int> sampling_calls{0}, tracking_calls{0}, translate_calls{0};
  std::atomic<int> product_identities{0}, user_identities{0};

 private:
  Text text_;
  unsigned version_;
};

}  // namespace plx::webanalytics::testing
