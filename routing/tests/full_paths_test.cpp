#include <gtest/gtest.h>

#include <string>

#include "base/log/tests/recording_logger.h"
#include "routing/client/client.h"
#include "routing/cross_product/full_paths.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::event_routing;
using plx::testing::machine_test;

TEST(FullPaths, ParsingSplitsAtTheFirstClosingBracket) {
  struct expectation {
    const char* full;
    const char* endpoint_part;
    const char* path;
  };
  const expectation cases[] = {
      {"a.b", "", "a.b"}, {"[]a.b", "", "a.b"}, {"[ep]", "ep", ""},
      {"[x]y]z", "x", "y]z"}, {"ep]a", "", "ep]a"}, {"", "", ""},
  };
  for (const expectation& c : cases) {
    std::string endpoint_part = "stale";
    std::string path;
    ParseFullPath(c.full, endpoint_part, path);
    EXPECT_EQ(endpoint_part, c.endpoint_part) << c.full;
    EXPECT_EQ(path, c.path) << c.full;
  }
  std::string endpoint_part;
  std::string path;
  try {
    ParseFullPath("[ep", endpoint_part, path);
    ADD_FAILURE() << "accepted";
  } catch (const plx::exceptions::error& e) {
    EXPECT_STREQ(e.what(), "plx::event_routing::ParseFullPath: Invalid full path. Missing ']' character.");
  }
  EXPECT_THROW(ParseTargetPath("[ep", endpoint_part, path), plx::exceptions::error);
  EXPECT_THROW(MakeTargetPath("X", "[ep"), plx::exceptions::error);
  EXPECT_EQ(MakeTargetPath("", "[ep"), "[ep");
}

TEST(FullPaths, TheFirstTargetParameterCounts) {
  struct expectation {
    const char* full;
    const char* target;
    const char* path;
  };
  const expectation cases[] = {
      {"[ep;;target=X;y]a.b", "X", "a.b"}, {"[target]a", "", "a"},       {"[Target=X]a", "", "a"},
      {"[target=X;target=Y]p", "X", "p"},  {"[target=a=b]p", "a=b", "p"}, {"p", "", "p"},
  };
  for (const expectation& c : cases) {
    std::string target = "stale";
    std::string path;
    ParseTargetPath(c.full, target, path);
    EXPECT_EQ(target, c.target) << c.full;
    EXPECT_EQ(path, c.path) << c.full;
  }
  std::string key;
  std::string value;
  SplitEndpointParameter("k", key, value);
  EXPECT_EQ(key, "k");
  EXPECT_EQ(value, "");
  EXPECT_EQ(SplitEndpointParameters(";a;;b=c;"), (std::vector<std::string>{"a", "b=c"}));
}

TEST(FullPaths, TargetsAreAppendedAsParameters) {
  EXPECT_EQ(MakeTargetPath("X", "a.b"), "[target=X]a.b");
  EXPECT_EQ(MakeTargetPath("X", "[ep]a.b"), "[ep;target=X]a.b");
  EXPECT_EQ(AddEndpointParameter("a", "flag", ""), "[flag]a");
  const std::string twice = MakeTargetPath("second", "[target=first]p");
  EXPECT_EQ(twice, "[target=first;target=second]p");
  std::string target;
  std::string path;
  ParseTargetPath(twice, target, path);
  EXPECT_EQ(target, "first");
}

class GenericRequests : public machine_test {
 protected:
  routing_parameters seen;
  cookie_ptr handler;

  void SetUp() override {
    machine_test::SetUp();
    handler = RegisterRequestHandler(
      "p", [this](const std::string&, const const_data_ptr&, data_ptr&, data_ptr&, const routing_parameters& parameters) {
        seen = parameters;
        return true;
      }, "p");
  }
};

TEST_F(GenericRequests, LocalTargetsRunOnTheLocalBus) {
  data_ptr output;
  data_ptr error;
  EXPECT_TRUE(plx::binding::send_generic_request("[target={LOCAL}]p", nullptr, output, error,
                                                 {{"target_session", {4, "x"}}, {"k", {1, ""}}}));
  EXPECT_EQ(seen, (routing_parameters{{"k", {1, ""}}, {"target_session", {-3, ""}}}));
  EXPECT_TRUE(plx::binding::send_generic_request("[ep]p", nullptr, output, error, {{"k", {2, ""}}}));
  EXPECT_EQ(seen, (routing_parameters{{"k", {2, ""}}}));
  EXPECT_THROW(plx::binding::send_generic_request("[target={local}]nobody", nullptr, output, error, {}),
               request_was_not_processed);
}

TEST_F(GenericRequests, ANamedTargetNeedsThePrimaryEndpoint) {
  data_ptr output;
  data_ptr error;
  EXPECT_THROW(plx::binding::send_generic_request("[target=svc]p", nullptr, output, error, {}),
               rpc::primary_endpoint_not_initialized);
  EXPECT_TRUE(seen.empty());
}

}  // namespace
