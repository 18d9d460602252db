// The survey receiver's declaration and its bodies.
#include "tests/support/network/survey_receiver.h"

namespace plx::testing::net {

void expect_survey_posts(update_server& server, int times, int status, const std::string& path) {
  expectation e;
  e.method = "POST";
  e.path = path;
  // The value is compared whole, so "application/json; charset=utf-8" is reported as a failure.
  e.required = {{"Content-Type", "application/json"}};
  e.times = times;
  answer a;
  a.status = status;
  server.expect(e, a);
}

std::vector<std::string> survey_bodies(const update_server& server, const std::string& path) {
  std::vector<std::string> bodies;
  // The full target is compared, so a POST with a query string is left out unless `path` carries
  // the same one.
  for (const http_request& request : server.requests())
    if (request.method == "POST" && request.target == path) bodies.push_back(request.body);
  return bodies;
}

}  // namespace plx::testing::net
