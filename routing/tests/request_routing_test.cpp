#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "framework/strings/conversions.h"
#include "routing/client/client.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::event_routing;
using plx::testing::machine_test;

enum class kind { request, fallback, redirection };

struct registration {
  kind where;
  const char* path;
  std::int32_t priority;
  const char* name;
  bool answers;
};

// Every behaviour holds whether the sender keeps its parameters or gives them up (the parameter).
class Requests : public machine_test, public ::testing::WithParamInterface<bool> {
 protected:
  std::shared_ptr<IRequestRouting> routing;

  void SetUp() override {
    machine_test::SetUp();
    routing = GetRequestRouting();
  }
  std::vector<std::string> called;
  std::vector<routing_parameters> parameters_seen;
  std::vector<cookie_ptr> cookies;

  void add(const registration& r) {
    request_handler handler = [this, r](const std::string&, const const_data_ptr&, data_ptr&, data_ptr&,
                                        const routing_parameters& parameters) {
      called.push_back(r.name);
      parameters_seen.push_back(parameters);
      return r.answers;
    };
    switch (r.where) {
      case kind::request: cookies.push_back(routing->RegisterRequestHandler(r.path, r.priority, handler, r.name)); break;
      case kind::fallback: cookies.push_back(routing->RegisterFallbackHandler(r.path, handler, r.name)); break;
      case kind::redirection: cookies.push_back(routing->RegisterRedirectionHandler(r.path, handler, r.name)); break;
    }
  }

  bool send(const std::string& path, const routing_parameters& parameters = {}) {
    data_ptr output;
    data_ptr error;
    if (GetParam()) return routing->SendRequest(path, nullptr, output, error, routing_parameters(parameters));
    return routing->SendRequest(path, nullptr, output, error, parameters);
  }
};

INSTANTIATE_TEST_SUITE_P(KeptOrGivenUp, Requests, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "GivenUp" : "Kept"; });

TEST_P(Requests, HandlersAreTriedInRedirectionPriorityLevelAndFallbackOrder) {
  struct scenario {
    const char* title;
    std::vector<registration> registrations;
    std::vector<std::string> called;
  };
  const scenario cases[] = {
      {"a redirection that answers hides every other handler",
       {{kind::redirection, "a.*", 0, "redirect", true}, {kind::request, "a.b.c", 0, "exact", true},
        {kind::fallback, "*", 0, "fallback", true}},
       {"redirect"}},
      {"redirections that decline lead to the request handlers",
       {{kind::redirection, "a.b.c", 0, "r1", false}, {kind::redirection, "*", 0, "r2", false},
        {kind::request, "a.b.c", 0, "exact", true}},
       {"r1", "r2", "exact"}},
      {"only the most specific answering level is called",
       {{kind::request, "*", 0, "star", true}, {kind::request, "a.*", 0, "subtree", true},
        {kind::request, "a.b.c", 0, "exact", true}},
       {"exact"}},
      {"a declining exact handler leads to the subtree",
       {{kind::request, "*", 0, "star", true}, {kind::request, "a.*", 0, "subtree", true},
        {kind::request, "a.b.c", 0, "exact", false}},
       {"exact", "subtree"}},
      {"a higher priority wins over a more specific path",
       {{kind::request, "a.b.c", 0, "exact", true}, {kind::request, "*", 5, "priority", true}},
       {"priority"}},
      {"priorities first (highest first), then levels, each group in registration order",
       {{kind::request, "a.b.c", 0, "exact0", false}, {kind::request, "a.b.c", 5, "exact5", false},
        {kind::request, "*", 5, "star5", false}, {kind::request, "a.*", 0, "subtree0", false},
        {kind::request, "a.b.c", 5, "exact5 again", false}, {kind::request, "a.*", 0, "subtree0 again", true}},
       {"exact5", "exact5 again", "star5", "exact0", "subtree0", "subtree0 again"}},
      {"fallbacks run when nobody answers",
       {{kind::request, "a.b.c", 0, "exact", false}, {kind::fallback, "a.b.*", 0, "f1", false},
        {kind::fallback, "*", 0, "f2", true}},
       {"exact", "f1", "f2"}},
  };
  for (const scenario& c : cases) {
    cookies.clear();
    called.clear();
    for (const registration& r : c.registrations) add(r);
    EXPECT_TRUE(send("a.b.c")) << c.title;
    EXPECT_EQ(called, c.called) << c.title;
  }
}

TEST_P(Requests, TwoAnswersAtOneLevelAreRefusedNamingBoth) {
  add({kind::request, "a.b.c", 0, "first", true});
  add({kind::request, "a.b.c", 0, "second", true});
  try {
    send("a.b.c");
    ADD_FAILURE() << "no error";
  } catch (const multiple_request_handlers& e) {
    EXPECT_STREQ(e.what(), "Multiple handler registered for processing of a.b.c request. Handlers:\n  3-first\n  3-second.");
    EXPECT_EQ(e.code(), -1);
  }
  EXPECT_EQ(called, (std::vector<std::string>{"first", "second"}));
}

TEST_P(Requests, ErrorDataMakesAnAnswerCountAsFailedUnlessSuppressed) {
  cookies.push_back(routing->RegisterRequestHandler(
      "p", 0,
      [&](const std::string&, const const_data_ptr&, data_ptr&, data_ptr& error, const routing_parameters& parameters) {
        parameters_seen.push_back(parameters);
        error = MakeStringData("failed");
        return true;
      },
      "p"));
  EXPECT_FALSE(send("p"));
  EXPECT_TRUE(send("p", {{"supress_not_processed_exception", {}}}));
  ASSERT_EQ(parameters_seen.size(), 2u);
  EXPECT_TRUE(parameters_seen[1].empty());  // the flag is not shown to handlers
}

TEST_P(Requests, NobodyAnsweringRaisesWithTheCallersParametersUnlessSuppressed) {
  try {
    send("nobody", {{"b", {5, "x"}}, {"a", {-1, ""}}});
    ADD_FAILURE() << "no error";
  } catch (const request_was_not_processed& e) {
    EXPECT_STREQ(e.what(), "Request 'nobody' was not processed. Routing parameters: a= text: '', number: -1; b= text: 'x', number: 5");
    EXPECT_EQ(e.path(), "nobody");
  }
  EXPECT_FALSE(send("nobody", {{"supress_not_processed_exception", {}}}));
  // The names are those sent, also those that the dispatch takes out for its handlers.
  try {
    send("nobody", {{"prefer_local_request_handlers", {}}});
    ADD_FAILURE() << "no error";
  } catch (const request_was_not_processed& e) {
    EXPECT_STREQ(e.what(), "Request 'nobody' was not processed. Routing parameters: prefer_local_request_handlers= text: '', number: 0");
  }
}

TEST_P(Requests, PreferLocalRunsALocalPassFirstUnlessTheSessionIsLocalAlready) {
  // Answers only outside the local pass, so the local pass finds nobody and the normal pass follows.
  cookies.push_back(routing->RegisterRequestHandler(
      "p", 0,
      [&](const std::string&, const const_data_ptr&, data_ptr&, data_ptr&, const routing_parameters& parameters) {
        parameters_seen.push_back(parameters);
        const auto session = parameters.find("target_session");
        return session == parameters.end() || session->second.numValue != -3;
      },
      "p"));
  EXPECT_TRUE(send("p", {{"prefer_local_request_handlers", {}}, {"target_session", {2, ""}}}));
  ASSERT_EQ(parameters_seen.size(), 2u);
  EXPECT_EQ(parameters_seen[0].at("target_session").numValue, -3);
  EXPECT_EQ(parameters_seen[1].at("target_session").numValue, 2);
  EXPECT_FALSE(parameters_seen[1].contains("prefer_local_request_handlers"));

  parameters_seen.clear();
  EXPECT_FALSE(send("p", {{"prefer_local_request_handlers", {}},
                          {"target_session", {-3, ""}},
                          {"supress_not_processed_exception", {}}}));
  EXPECT_EQ(parameters_seen.size(), 1u);  // one pass only
}

TEST_P(Requests, SkippingFallbacksLeavesThemOut) {
  add({kind::fallback, "*", 0, "fallback", true});
  EXPECT_FALSE(send("p", {{"skip_request_fallbacsk", {}}, {"supress_not_processed_exception", {}}}));
  EXPECT_TRUE(called.empty());
  EXPECT_TRUE(send("p"));
}

TEST_P(Requests, MonitorsSeeWhoDeclinedAndWhoAnswered) {
  monitor::request_handling_info_3 last;
  const auto watching = routing->RegisterMonitorHandler(
      [&](const std::string&, const const_data_ptr&, const const_data_ptr&, const const_data_ptr&,
          const routing_parameters&, const monitor::request_handling_info_3& info, std::exception_ptr) { last = info; });
  add({kind::request, "a.b", 0, "declines", false});
  add({kind::request, "a.*", 0, "answers", true});
  EXPECT_TRUE(send("a.b"));
  ASSERT_EQ(last.notHandledBy.size(), 1u);
  EXPECT_EQ(last.notHandledBy[0].description, "declines");
  EXPECT_EQ(last.notHandledBy[0].pathLevel, 2);
  ASSERT_TRUE(last.handledBy);
  EXPECT_EQ(last.handledBy->description, "answers");
  EXPECT_EQ(last.handledBy->pathLevel, 1);
  EXPECT_FALSE(last.activeHandler);
  EXPECT_EQ(last.phase, monitor::request_handling_phase::finished);
}

TEST_P(Requests, RegisteringAnnouncesThePathInAStringHolder) {
  std::vector<std::string> announced;
  const auto listener = GetEventRouting()->RegisterEventHandler(
      nullptr, "event_routing.request_handler.registered",
      [&](const std::string&, const const_data_ptr& data, const routing_parameters&) {
        std::wstring buffer;
        const std::wstring* text = DataToString(data, buffer);
        announced.push_back(text ? plx::strings::ToUtf8(*text) : "<no string>");
        EXPECT_EQ(data->GetData().GetTypeName(), "string");
        return false;
      },
      nullptr, "listener");
  add({kind::request, "new.path", 0, "new", true});
  add({kind::fallback, "fallback.path", 0, "fallback", true});
  EXPECT_EQ(announced, (std::vector<std::string>{"new.path"}));
}

TEST_P(Requests, AHandlerUnregisteringItselfReturnsAtOnce) {
  cookie_ptr self;
  int calls = 0;
  self = routing->RegisterRequestHandler(
      "once", 0,
      [&](auto&&...) {
        ++calls;
        self.reset();
        return true;
      },
      "once");
  EXPECT_TRUE(send("once"));
  EXPECT_FALSE(send("once", {{"supress_not_processed_exception", {}}}));
  EXPECT_EQ(calls, 1);
}

}  // namespace
