// The measurement-protocol service of a test: a strict HTTPS server of the test authority that the machine
// reaches as "ga4.dorad.test" (the hosts file's 192.0.2.90, sent to the server by the address map), and the
// config.def text of the four test properties.
//
// Thread safety: set up on the test's main thread; the server itself serves from its own threads.
#pragma once

#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "telemetry/webanalytics/tests/support/test_host.h"

namespace plx::webanalytics::testing {

inline constexpr char kGa4Address[] = "192.0.2.90";

struct Property {
  const char* id;
  const char* secret;
};
inline constexpr Property kPrimary{"G-PRIMARY001", "primary_secret_aaaaaaa"};
inline constexpr Property kPrimaryDebug{"G-PRIMDEBUG2", "primary_debug_secret_b"};
inline constexpr Property kSecondary{"G-SECONDARY3", "secondary_secret_ccccc"};
inline constexpr Property kSecondaryDebug{"G-SECDEBUG04", "secondary_debug_secr_d"};

// config.def's [Analytics.Ga4] with the four properties, the primary secret replaced when given.
inline std::string Ga4Config(const std::string& primary_secret = kPrimary.secret) {
  std::string text = "[Analytics.Ga4]\r\n";
  const struct {
    const char* name;
    Property property;
  } pairs[] = {{"Primary", {kPrimary.id, primary_secret.c_str()}},
               {"PrimaryDebug", kPrimaryDebug},
               {"Secondary", kSecondary},
               {"SecondaryDebug", kSecondaryDebug}};
  for (const auto& pair : pairs) {
    text += std::string(pair.name) + "MeasurementId=" + pair.property.id + "\r\n";
    text += std::string(pair.name) + "ApiSecret=" + pair.property.secret + "\r\n";
  }
  return text;
}

// The request target of a property; "" as the secret gives the form the log shows.
inline std::string Ga4Target(const Property& property, const std::string& secret) {
  return "/mp/collect?api_secret=" + secret + "&measurement_id=" + property.id;
}
inline std::string Ga4Target(const Property& property) { return Ga4Target(property, property.secret); }

class Ga4Service : public TestHost {
 public:
  Ga4Service() : TestHost(kGa4Address, "ga4.dorad.test") {}

  static void Install(const std::filesystem::path& machine_root) {
    TestHost::Install(machine_root, {{kGa4Address, "ga4.dorad.test"}});
  }
  // The POST of `property`'s target, `times` times, answered in turn.
  void Expect(const Property& property, std::vector<plx::testing::net::answer> answers, int times = 1) {
    plx::testing::net::expectation e;
    e.method = "POST";
    e.path = Ga4Target(property);
    e.required = {{"Content-Type", "application/json"}, {"Host", "ga4.dorad.test"}};
    e.times = times;
    server.expect_in_turn(e, std::move(answers));
  }
};

}  // namespace plx::webanalytics::testing
