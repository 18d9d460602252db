// The analytics host of a test: a strict HTTPS server of the test authority that the machine reaches as
// "analytics.dorad.test" (the hosts file's 192.0.2.91, sent to the server by the address map), and the
// consumer's test translator, whose answers a test sets and whose calls it counts.
//
// Thread safety: set up on the test's main thread; the server serves from its own threads; the translator's
// counters are atomic and its answers are fixed before events are sent.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "framework/mi/implementations.h"
#include "platform/machine/machine.h"
#include "telemetry/webanalytics/consumer/interfaces.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network/update_server.h"

namespace plx::webanalytics::testing {

inline constexpr char kAnalyticsAddress[] = "192.0.2.91";

class AnalyticsService {
 public:
  AnalyticsService() : server(plx::testing::net::test_certificates().good) {}

  // The address map and the trusted root; `endpoint` empty: the server's own.
  void AddTo(platform::machine_profile& profile, const std::string& endpoint = {}) const {
    profile.document["network"]["endpoints"][kAnalyticsAddress] =
        endpoint.empty() ? "127.0.0.1:" + std::to_string(server.port()) : endpoint;
    profile.document["network"]["trusted_roots"].append("roots/test-ca.pem");
  }
  // On the running machine: the authority's root file and the hosts file.
  static void Install(const std::filesystem::path& machine_root) {
    plx::testing::net::install_test_authority(machine_root, "roots/test-ca.pem");
    const std::string hosts = std::string(kAnalyticsAddress) + " analytics.dorad.test\r\n";
    files::set_file_content(L"C:\\Windows\\System32\\drivers\\etc\\hosts", hosts.data(), hosts.size(),
                            files::content_create_always);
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

  plx::testing::net::update_server server;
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
