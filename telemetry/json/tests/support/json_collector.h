// The JSON telemetry collector of a test: a strict HTTPS server of the test authority that the machine reaches
// as "collector.dorad.test" and as "collector-stage.dorad.test" (the hosts file's 192.0.2.79, which the
// profile's address map sends to the server). It answers every POST below "/v4/receive/json/" with 200; any
// other request fails the test. The posts are decoded here from the bodies as they came.
//
// Thread safety: set up on the test's main thread; the server serves from its own threads, and the readers
// may be called while it does.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/machine/machine.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network/update_server.h"

namespace plx::tolbin::testing {

inline constexpr char kJsonCollectorAddress[] = "192.0.2.79";

// One post: the host it named, its path and the one envelope of its {"record": [envelope]}.
struct JsonPost {
  std::string host;
  std::string path;
  Json::Value envelope;
  // "type.subtype" of its event.
  std::string id() const {
    return std::to_string(envelope["event"]["type"].asInt()) + "." + std::to_string(envelope["event"]["subtype"].asInt());
  }
};

class JsonCollector {
 public:
  JsonCollector() : server(plx::testing::net::test_certificates().good) { server.collect("/v4/receive/json/"); }

  // The address map and the trusted root.
  void AddTo(platform::machine_profile& profile) const {
    profile.document["network"]["endpoints"][kJsonCollectorAddress] = "127.0.0.1:" + std::to_string(server.port());
    profile.document["network"]["trusted_roots"].append("roots/test-ca.pem");
  }
  // On the running machine: the test authority's root file and the two names added to the hosts file.
  static void Install(const plx::testing::temp_machine& machine) {
    plx::testing::net::install_test_authority(machine.root(), "roots/test-ca.pem");
    const std::filesystem::path hosts = machine.host_c("Windows/System32/drivers/etc/hosts");
    std::filesystem::create_directories(hosts.parent_path());
    std::ofstream(hosts, std::ios::binary | std::ios::app)
        << "\r\n" << kJsonCollectorAddress << " collector.dorad.test collector-stage.dorad.test\r\n";
  }

  // Waits until `count` posts came in all; false after the server's bound of real time.
  bool WaitFor(std::size_t count) const { return server.wait_for_requests(count); }

  // Every post so far, in arrival order; a body that is not one line of one record fails the test.
  std::vector<JsonPost> Posts() const {
    std::vector<JsonPost> posts;
    for (const auto& request : server.requests()) {
      EXPECT_EQ(request.method, "POST") << request.target;
      EXPECT_EQ(request.header("Content-Type"), "application/json") << request.target;
      EXPECT_EQ(request.body.find('\n'), std::string::npos) << request.body;
      Json::Value document;
      Json::CharReaderBuilder reader;
      std::string errors;
      std::istringstream in(request.body);
      EXPECT_TRUE(Json::parseFromStream(reader, in, &document, &errors)) << errors << request.body;
      EXPECT_EQ(document["record"].size(), 1u) << request.body;
      posts.push_back({request.header("Host"), request.target, document["record"][0]});
    }
    return posts;
  }
  // "type.subtype" of every post, in the order of the events' times (the subtype orders events of one
  // millisecond): the sends run on threads of their own, so their arrival order is not the operation's.
  std::vector<std::string> Events() const {
    std::vector<JsonPost> posts = Posts();
    const auto key = [](const JsonPost& p) {
      return std::make_tuple(p.envelope["event"]["time"].asInt64(), p.envelope["event"]["subtype"].asInt());
    };
    std::stable_sort(posts.begin(), posts.end(), [&](const JsonPost& a, const JsonPost& b) { return key(a) < key(b); });
    std::vector<std::string> ids;
    for (const JsonPost& post : posts) ids.push_back(post.id());
    return ids;
  }

  // Events() once `count` posts came in all; ExpectNoMore holds the largest count asked for.
  std::vector<std::string> EventsAfter(std::size_t count) {
    EXPECT_TRUE(WaitFor(count)) << "only " << server.requests().size() << " of " << count << " posts came";
    awaited_ = std::max(awaited_, count);
    return Events();
  }
  // Once every send has ended: no post came beyond the count EventsAfter waited for (nothing without a wait).
  void ExpectNoMore() const {
    if (awaited_ != 0) {
      EXPECT_EQ(server.requests().size(), awaited_) << "more events came than were awaited";
    }
  }

  plx::testing::net::update_server server;

 private:
  std::size_t awaited_ = 0;
};

}  // namespace plx::tolbin::testing
