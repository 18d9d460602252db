// The event-routing adapter on this process's bus: binary and JSON requests with their error forms,
// driftons with errors gathered from several handlers, events on the default and a named routing,
// asynchronous requests (reply, error, none, time-out, cancellation, stopping the handler threads) and the
// impersonation of a sender's token.
#include "remote/kyrn/adapters/event_routing_impl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "platform/windows.h"
#include "platform/security/security.h"
#include "remote/kyrn/adapters/payloads.h"
#include "routing/client/client.h"
#include "tasks/cancel/cancellation.h"
#include "tasks/cancel/this_task.h"
#include "tasks/processor/tasks_module.h"
#include "tests/support/machine_fixture.h"

namespace plx::adapters {
namespace {

// A manual-reset event closed with the test.
struct signal {
  HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~signal() { CloseHandle(handle); }
  void set() const { SetEvent(handle); }
  bool wait() const { return WaitForSingleObject(handle, INFINITE) == WAIT_OBJECT_0; }
};

template <class F>
void expect_error(F&& operation, int code, const std::string& text) {
  try {
    operation();
    ADD_FAILURE() << "no error, expected " << text;
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(e.code(), code) << e.what();
    EXPECT_EQ(std::string(e.what()), text);
  }
}

Json::Value object(const char* name, const Json::Value& value) {
  Json::Value o(Json::objectValue);
  o[name] = value;
  return o;
}

// Real time: an asynchronous reply has its whole minute, however loaded the machine.
class EventRouting : public testing::machine_test {
 protected:
  EventRoutingImpl adapter;
};

// A minute of machine time passes in a moment.
class EventRoutingFast : public testing::scaled_machine_test {
 protected:
  EventRoutingImpl adapter;
};

TEST_F(EventRouting, BinaryRequestsAnswerTheHandlersBytesOrItsErrorBlock) {
  const Cookie echo = adapter.AddBinaryRequestHandler("kyrn.test.echo", [](const Bytes& in) { return in; });
  const Cookie failing = adapter.AddBinaryRequestHandler("kyrn.test.fail", [](const Bytes&) -> Bytes {
    throw plx::exceptions::error(5, "x");
  });
  Bytes error{1};
  EXPECT_EQ(adapter.SendBinRequest("kyrn.test.echo", {1, 2, 0, 3}, error), (Bytes{1, 2, 0, 3}));
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(adapter.SendBinRequest("kyrn.test.fail", {7}, error).empty());
  EXPECT_EQ(error, (Bytes{0x73, 0x45, 0x83, 0x09, 0x05, 0x00, 0x00, 0x00, 0x78}));
  expect_error([&] { adapter.SendBinRequest("kyrn.test.nobody", {}, error); }, static_cast<int>(0x80004005),
               "SendBinRequest to kyrn.test.nobody returned false.");
  // A request of another data type is not for a binary handler.
  event_routing::data_ptr out, err;
  EXPECT_THROW(event_routing::SendRequest("kyrn.test.echo", payloads::MakeJson(1), out, err, {}),
               event_routing::request_was_not_processed);
}

TEST_F(EventRouting, JsonRequestsReturnTheAnswerOrRaiseTheErrorObject) {
  const Cookie echo = adapter.AddJsonRequestHandler(
      "kyrn.test.echo", [](const Json::Value& in, const RoutingParameters&) { return object("got", in); });
  const Cookie failing = adapter.AddJsonRequestHandler(
      "kyrn.test.fail", [](const Json::Value&, const RoutingParameters&) -> Json::Value {
        throw plx::exceptions::error(1168, "not there");
      });
  const Cookie plain = adapter.AddJsonRequestHandler(
      "kyrn.test.plain", [](const Json::Value&, const RoutingParameters&) -> Json::Value {
        throw std::runtime_error("plain");
      });
  // An answering handler of another party that leaves an error object without a description.
  const Cookie raw = event_routing::RegisterRequestHandler(
      "kyrn.test.raw", [](const std::string&, const event_routing::const_data_ptr&, event_routing::data_ptr&,
                          event_routing::data_ptr& error, const RoutingParameters&) {
        error = payloads::MakeJson(object("code", 7));
        return true;
      });
  EXPECT_EQ(adapter.SendJsonRequest("kyrn.test.echo", "hi", {}), object("got", "hi"));
  expect_error([&] { adapter.SendJsonRequest("kyrn.test.fail", {}, {}); }, 1168, "not there");
  expect_error([&] { adapter.SendJsonRequest("kyrn.test.raw", {}, {}); }, 7, "ER failure description is missing");
  expect_error([&] { adapter.SendJsonRequest("kyrn.test.nobody", {}, {}); }, static_cast<int>(0x80004005),
               "SendJsonRequest to kyrn.test.nobody returned false.");
  try {
    adapter.SendJsonRequest("kyrn.test.plain", {}, {});
    ADD_FAILURE();
  } catch (const exceptions::EventRoutingError& e) {
    // The bus's exception form carries no code of its own.
    EXPECT_EQ(e.code(), static_cast<int>(0x80004005));
  }
}

TEST_F(EventRouting, DriftonErrorsOfSeveralHandlersAreGatheredInAnArray) {
  const Cookie first = adapter.AddJsonDriftonHandler(
      "kyrn.test.drifton", [](const Json::Value&, const RoutingParameters&) -> Json::Value {
        throw std::runtime_error("first");
      });
  const Cookie second = adapter.AddJsonDriftonHandler(
      "kyrn.test.drifton", [](const Json::Value&, const RoutingParameters&) -> Json::Value {
        throw tasklib::canceled_exception();
      });
  try {
    adapter.SendJsonDrifton("kyrn.test.drifton", 1, {});
    ADD_FAILURE();
  } catch (const plx::exceptions::error& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("Failed to send json drifton to kyrn.test.drifton received error: [", 0), 0u) << text;
    EXPECT_NE(text.find("first"), std::string::npos) << text;
    EXPECT_NE(text.find("canceled_exception"), std::string::npos) << text;
  }

  const Cookie answer = adapter.AddJsonDriftonHandler(
      "kyrn.test.answer", [](const Json::Value& in, const RoutingParameters&) { return object("in", in); });
  EXPECT_EQ(adapter.SendJsonDrifton("kyrn.test.answer", 2, {}), object("in", 2));
  EXPECT_TRUE(adapter.SendJsonDrifton("kyrn.test.nobody", 2, {}).isNull());
  const Cookie coded = adapter.AddJsonDriftonHandler(
      "kyrn.test.coded", [](const Json::Value&, const RoutingParameters&) -> Json::Value {
        throw plx::exceptions::error(50, "no");
      });
  expect_error([&] { adapter.SendJsonDrifton("kyrn.test.coded", 2, {}); }, 50, "no");
}

TEST_F(EventRouting, EventsReachTheirHandlersWithTheirParameters) {
  signal json_seen, binary_seen, named_seen;
  Json::Value json_got;
  Bytes binary_got;
  RoutingParameters parameters_got;
  const Cookie json = adapter.AddJsonEventHandler("kyrn.test.event", [&](const Json::Value& v,
                                                                          const RoutingParameters& p) {
    json_got = v;
    parameters_got = p;
    json_seen.set();
  });
  const Cookie binary = adapter.AddBinaryEventHandler("kyrn.test.bin", [&](const Bytes& b, const RoutingParameters&) {
    binary_got = b;
    binary_seen.set();
  });
  const Cookie named = adapter.AddJsonEventHandler("kyrn_test_routing", "kyrn.test.named",
                                                   [&](const Json::Value&, const RoutingParameters&) {
                                                     named_seen.set();
                                                   });
  RoutingParameters parameters;
  event_routing::SetRoutingParameterNumber(parameters, "target_session", -3);
  adapter.SendJsonEvent("kyrn.test.event", object("a", 1), parameters);
  adapter.SendBinEvent("kyrn.test.bin", {9, 8}, {});
  event_routing::GetEventRoutingFor("kyrn_test_routing")
      ->Broadcast("kyrn.test.named", payloads::MakeJson(1), {}, nullptr);
  ASSERT_TRUE(json_seen.wait());
  ASSERT_TRUE(binary_seen.wait());
  ASSERT_TRUE(named_seen.wait());
  EXPECT_EQ(json_got, object("a", 1));
  EXPECT_EQ(parameters_got.at("target_session").numValue, -3);
  EXPECT_EQ(binary_got, (Bytes{9, 8}));
}

TEST_F(EventRouting, AsynchronousRequestsGiveTheHandlersResultOrItsError) {
  const Cookie twice = adapter.AddAsyncJsonRequestHandler(
      "kyrn.test.async", [](const Json::Value& in, const RoutingParameters&) { return in.asInt() * 2; });
  const Cookie failing = adapter.AddAsyncJsonRequestHandler(
      "kyrn.test.async_fail", [](const Json::Value&, const RoutingParameters&) -> Json::Value {
        throw plx::exceptions::error(1168, "gone");
      });
  const Cookie zero = adapter.AddAsyncJsonRequestHandler(
      "kyrn.test.async_zero", [](const Json::Value&, const RoutingParameters&) -> Json::Value {
        throw plx::exceptions::error(0, "zero");
      });
  // An answering party that replies with an empty object.
  const Cookie empty = adapter.AddJsonRequestHandler(
      "kyrn.test.async_empty", [this](const Json::Value& envelope, const RoutingParameters&) {
        adapter.SendJsonEvent("kyrn.test.async_empty" + envelope["guid"].asString(), Json::Value(Json::objectValue),
                              {});
        return Json::Value();
      });
  EXPECT_EQ(adapter.SendAsyncJsonRequest("kyrn.test.async", 21, {}), Json::Value(42));
  expect_error([&] { adapter.SendAsyncJsonRequest("kyrn.test.async_fail", 1, {}); }, 1168, "gone");
  EXPECT_TRUE(adapter.SendAsyncJsonRequest("kyrn.test.async_zero", 1, {}).isNull());
  EXPECT_TRUE(adapter.SendAsyncJsonRequest("kyrn.test.async_empty", 1, {}).isNull());
  expect_error([&] { adapter.SendAsyncJsonRequest("kyrn.test.nobody", 1, {}); }, static_cast<int>(0x80004005),
               "SendJsonRequest to kyrn.test.nobody returned false.");
}

TEST_F(EventRoutingFast, AnUnansweredAsynchronousRequestFailsAfterAMinute) {
  const Cookie silent = adapter.AddJsonRequestHandler(
      "kyrn.test.silent", [](const Json::Value&, const RoutingParameters&) { return Json::Value(); });
  // Sixty machine seconds: a moment at this machine's pace.
  expect_error([&] { adapter.SendAsyncJsonRequest("kyrn.test.silent", 1, {}); }, 258, "Wait failed -1");
}

TEST_F(EventRouting, CancellingTheCallingTaskEndsTheWaitForTheReplyAtOnce) {
  signal called;
  const Cookie silent = adapter.AddJsonRequestHandler("kyrn.test.silent",
                                                      [&](const Json::Value&, const RoutingParameters&) {
                                                        called.set();
                                                        return Json::Value();
                                                      });
  auto task = tasklib::submit(tasklib::GetTaskProcessor(), "kyrn async caller", [this] {
    try {
      adapter.SendAsyncJsonRequest("kyrn.test.silent", 1, {});
    } catch (const tasklib::canceled_exception&) {
      return 1;
    } catch (...) {
      return 2;
    }
    return 0;
  });
  ASSERT_TRUE(called.wait());
  task.cancel();
  EXPECT_EQ(task.get(), 1);  // long before the minute of real time the reply may take
}

TEST_F(EventRouting, StoppingTheHandlersCancelsAndJoinsTheirThreads) {
  signal started;
  std::atomic<bool> cancelled{false};
  const Cookie waiting = adapter.AddAsyncJsonRequestHandler(
      "kyrn.test.waiting", [&](const Json::Value&, const RoutingParameters&) -> Json::Value {
        started.set();
        try {
          tasklib::this_task::sleep_for(threading::infinite);
        } catch (const tasklib::canceled_exception&) {
          cancelled = true;
          throw;
        }
        return {};
      });
  std::atomic<int> caller_code{0};
  auto caller = tasklib::submit(tasklib::GetTaskProcessor(), "kyrn async caller", [&] {
    try {
      adapter.SendAsyncJsonRequest("kyrn.test.waiting", 1, {});
    } catch (const plx::exceptions::error& e) {
      caller_code = e.code();
    }
    return 0;
  });
  ASSERT_TRUE(started.wait());
  adapter.StopAsyncRequestHandlers();
  EXPECT_TRUE(cancelled.load());  // the handler's thread ran its end before Stop returned
  caller.get();
  EXPECT_EQ(caller_code.load(), 1223);  // the reply of a cancelled handler
}

TEST_F(EventRouting, ImpersonationPutsTheSendersTokenOnTheThreadWhileTheCookieLives) {
  const auto thread_has_token = [] {
    HANDLE token = nullptr;
    const bool has = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) != FALSE;
    if (token) CloseHandle(token);
    return has;
  };
  EXPECT_FALSE(thread_has_token());
  {
    const Cookie local = adapter.ImpersonateSender({});
    EXPECT_FALSE(thread_has_token());  // a local message changes nothing
  }
  HANDLE process = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process));
  HANDLE sender = nullptr;
  ASSERT_TRUE(DuplicateTokenEx(process, TOKEN_IMPERSONATE | TOKEN_QUERY, nullptr, SecurityImpersonation,
                               TokenImpersonation, &sender));
  CloseHandle(process);
  RoutingParameters parameters;
  event_routing::SetRoutingParameterNumber(parameters, "rpc_impersonation_token",
                                           static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(sender)));
  {
    const Cookie as_sender = adapter.ImpersonateSender(parameters);
    EXPECT_TRUE(thread_has_token());
  }
  EXPECT_FALSE(thread_has_token());
  CloseHandle(sender);
  // A token that cannot be set stops the handling (no handler runs with this process's rights).
  event_routing::SetRoutingParameterNumber(parameters, "rpc_impersonation_token", 0x7771);
  expect_error([&] { adapter.ImpersonateSender(parameters); }, 5, "SetThreadToken failed with error 6");
  EXPECT_FALSE(thread_has_token());
}

}  // namespace
}  // namespace plx::adapters
