#include <gtest/gtest.h>

#include <array>
#include <barrier>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "routing/client/client.h"
#include "routing/module/routing_parameter_bytes.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::event_routing;
using plx::testing::machine_test;

class Paths : public machine_test {
 protected:
  // The paths a drifton handler registered on `registration` receives out of `sent`.
  std::vector<std::string> received(const std::string& registration, const std::vector<std::string>& sent) {
    std::vector<std::string> seen;
    const auto cookie = RegisterDriftonHandler(
        registration, [&](const std::string& path, const const_data_ptr&, data_ptr&, data_ptr&,
                          const routing_parameters&) { seen.push_back(path); });
    for (const std::string& path : sent) {
      data_ptr output;
      data_ptr error;
      GetDriftonRouting()->SendDrifton(path, nullptr, output, error, {});
    }
    return seen;
  }
};

TEST_F(Paths, RegistrationsMatchTheirPathsAndSubtrees) {
  const std::vector<std::string> sent = {"", "a", "a.b", "a.b.c", "a..b", "ab", "b.a", "a.*"};
  struct expectation {
    const char* registration;
    std::vector<std::string> received;
  };
  const expectation cases[] = {
      {"a.*", {"a.b", "a.b.c", "a..b", "a.*"}},
      {"*", sent},
      {"a..b", {"a..b"}},
      {"a.b", {"a.b"}},
      {"a.b.*", {"a.b.c"}},
      {"", {""}},
      {"a", {"a"}},
  };
  for (const expectation& c : cases) EXPECT_EQ(received(c.registration, sent), c.received) << c.registration;
}

TEST_F(Paths, MisplacedStarsAreRefusedAndRegisterNothing) {
  const auto kept = GetEventRouting()->RegisterEventHandler(nullptr, "x.y", nullptr, [](auto&&...) {}, "kept");
  const handler_list_t before = GetEventRouting()->GetHandlerList();
  for (const char* path : {"a.b*", "a.*.b", "*.*", "a.**", "a*", "**", "*a"}) {
    try {
      GetEventRouting()->RegisterEventHandler(nullptr, path, nullptr, [](auto&&...) {}, "refused");
      ADD_FAILURE() << path << " was accepted";
    } catch (const plx::exceptions::error& e) {
      EXPECT_STREQ(e.what(), "Wildcards are not supported except '*' as a last subnode.") << path;
    }
    EXPECT_THROW(GetRequestRouting()->RegisterRequestHandler(path, 0, [](auto&&...) { return true; }, "refused"),
                 plx::exceptions::error);
    EXPECT_THROW(GetDriftonRouting()->RegisterDriftonHandler(path, [](auto&&...) {}, "refused"), plx::exceptions::error);
  }
  EXPECT_EQ(GetEventRouting()->GetHandlerList(), before);
}

TEST_F(Paths, HandlerListsWalkTheTreeDepthFirst) {
  std::vector<cookie_ptr> cookies;
  for (const char* path : {"b", "a.*", "*", "a", "a.c", "a.b"}) {
    cookies.push_back(GetEventRouting()->RegisterEventHandler(nullptr, path, nullptr, [](auto&&...) {}, path));
  }
  const handler_list_t expected = {{"*", "*"}, {"a", "a"}, {"a.*", "a.*"}, {"a.b", "a.b"}, {"a.c", "a.c"}, {"b", "b"}};
  EXPECT_EQ(GetEventRouting()->GetHandlerList(), expected);
  cookies.erase(cookies.begin() + 1);  // the emptied node stays, without its entry
  EXPECT_EQ(GetEventRouting()->GetHandlerList().size(), 5u);
}

TEST_F(Paths, NamedEndpointRoutingsAreOnePerNameAcrossThreads) {
  constexpr int threads = 8;
  std::array<std::shared_ptr<IEventRouting>, threads> got;
  std::barrier start(threads);
  std::vector<std::jthread> workers;
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([&, i] {
      start.arrive_and_wait();
      got[i] = GetEventRoutingFor("endpoint");
    });
  }
  workers.clear();
  for (const auto& routing : got) EXPECT_EQ(routing, got[0]);
  EXPECT_NE(GetEventRoutingFor("Endpoint"), got[0]);
  EXPECT_NE(GetEventRoutingFor("other"), got[0]);
  EXPECT_EQ(GetEventRoutingFor(""), GetEventRouting());
  EXPECT_NE(got[0], GetEventRouting());
}

TEST_F(Paths, AdHocNamesCountAcrossAllNames) {
  const auto module = GetModule();
  EXPECT_EQ(module->MakeAdHocEndpointName("abc"), "abcADD3D808-347A-4DF5-B2E8-C234DA07DCEC-1");
  EXPECT_EQ(module->MakeAdHocEndpointName("abc"), "abcADD3D808-347A-4DF5-B2E8-C234DA07DCEC-2");
  EXPECT_EQ(module->MakeAdHocEndpointName("x"), "xADD3D808-347A-4DF5-B2E8-C234DA07DCEC-3");
}

TEST_F(Paths, ModuleCountersStartAtOneEach) {
  const auto module = GetModule();
  EXPECT_EQ(module->NextRequestMessageId(), 1u);
  EXPECT_EQ(module->NextRequestMessageId(), 2u);
  EXPECT_EQ(module->NextDriftonMessageId(), 1u);
  EXPECT_EQ(module->NextEventMessageId(), 1u);
}

using bytes = std::vector<std::uint8_t>;

TEST(RoutingParameterBytes, RecordsGoInNameOrderAndReadBack) {
  const routing_parameters parameters = {{"b", {7, ""}}, {"a", {-1, "x"}}};
  const bytes written = plx::event_routing::impl::SerializeRoutingParameters(parameters);
  const bytes expected = {1, 0, 0, 0, 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 'x',
                          1, 0, 0, 0, 'b', 7,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0};
  EXPECT_EQ(written, expected);
  EXPECT_EQ(plx::event_routing::impl::DeserializeRoutingParameters(written.data(), written.size()), parameters);
  EXPECT_TRUE(plx::event_routing::impl::DeserializeRoutingParameters(nullptr, 0).empty());
  EXPECT_TRUE(plx::event_routing::impl::SerializeRoutingParameters({}).empty());
}

TEST(RoutingParameterBytes, CutAndOverlongRecordsAreRefused) {
  const bytes whole = plx::event_routing::impl::SerializeRoutingParameters({{"b", {7, ""}}, {"a", {-1, "x"}}});
  bytes claims_too_much = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const bytes cases[] = {
      bytes(whole.begin(), whole.end() - 1),
      claims_too_much,
      bytes{1, 0, 0},                                // a cut name length
      bytes{1, 0, 0, 0, 'a', 1, 2, 3, 4, 5, 6, 7},  // number and text length cut
      bytes{1, 0, 0, 0, 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'y'},
  };
  for (const bytes& input : cases) {
    try {
      plx::event_routing::impl::DeserializeRoutingParameters(input.data(), input.size());
      ADD_FAILURE() << "accepted " << input.size() << " bytes";
    } catch (const plx::exceptions::error& e) {
      EXPECT_STREQ(e.what(), "Invalid binary event routing data");
    }
  }
}

TEST(RoutingParameterBytes, ALaterRecordOfTheSameNameWins) {
  bytes twice = plx::event_routing::impl::SerializeRoutingParameters({{"k", {1, "first"}}});
  const bytes second = plx::event_routing::impl::SerializeRoutingParameters({{"k", {2, "second"}}});
  twice.insert(twice.end(), second.begin(), second.end());
  const routing_parameters read = plx::event_routing::impl::DeserializeRoutingParameters(twice.data(), twice.size());
  EXPECT_EQ(read, (routing_parameters{{"k", {2, "second"}}}));
}

}  // namespace
