// The server system's check reads the command line of its own process: the Intro checks of a consumer
// edition on a Windows server block (severity 3) unless the process was started with "/ssch".
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/support/host_peer.h"
#include "tests/support/machine_fixture.h"

namespace plx::compat::testing {
namespace {

class ServerSkip : public plx::testing::machine_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.product_type = 3;
    return p;
  }
};

TEST_F(ServerSkip, OnlyTheSkipOptionLetsAConsumerEditionPass) {
  const struct {
    std::vector<std::string> arguments;
    int severity;
  } cases[] = {
      {{"1"}, 3},
      {{"1", "/ssch"}, 0},
      {{"1", "/other"}, 3},
      {{"14"}, 0},  // a business edition
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const int status = plx::testing::wait_host_peer(plx::testing::start_host_peer("intro_check_peer", c.arguments));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.severity);
  }
}

}  // namespace
}  // namespace plx::compat::testing
