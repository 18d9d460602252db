// The product sender against a scripted endpoint: one request in flight per product while a second waits its
// turn, events and driftons beside a request that has not returned, the parameter that keeps an unhandled
// request from raising, and a drifton's holders going out and coming back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/strings/conversions.h"
#include "platform/windows.h"
#include "routing/client/client.h"
#include "routing/cross_product/product_sender.h"
#include "routing/rpc/fake/fake_rpc_module.h"
#include "tasks/threading/durations.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::event_routing;
using plx::cross_product::detail::ProductSender;

std::string text_of(const const_data_ptr& data) {
  std::wstring buffer;
  const std::wstring* text = DataToWideString(data, buffer);
  return text ? plx::strings::ToUtf8(*text) : "-";
}

// Requests of "gated." paths wait until the test opens the gate; every request answers with its path when it
// carries "supress_not_processed_exception" and is not handled otherwise.
class GatedEndpoint final : public rpc::fake::FakeRpcEndpoint {
 public:
  GatedEndpoint() : gate_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), entered_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~GatedEndpoint() override {
    CloseHandle(gate_);
    CloseHandle(entered_);
  }

  bool SendRequest(const rpc::endpoint_descr&, std::uint32_t, const std::string& path, const rpc::const_data&,
                   rpc::mutable_data& output, rpc::mutable_data&, const routing_parameters& parameters) override {
    const int now = ++in_flight_;
    {
      const std::lock_guard<std::mutex> guard(lock_);
      most_in_flight_ = std::max(most_in_flight_, now);
      paths_.push_back(path);
    }
    if (path.rfind("gated.", 0) == 0) {
      SetEvent(entered_);
      WaitForSingleObject(gate_, INFINITE);
    }
    --in_flight_;
    if (!parameters.count("supress_not_processed_exception")) return false;
    output = MakeStringData(path);
    return true;
  }
  void SendDrifton(const rpc::endpoint_descr&, std::uint32_t, const std::string&, const rpc::const_data& input,
                   rpc::mutable_data& output, rpc::mutable_data& error, const routing_parameters&) override {
    output = MakeStringData(text_of(output) + "+" + text_of(input));
    error = MakeStringData("left by the handler");
  }

  void open() { SetEvent(gate_); }
  // Until a gated request has reached the endpoint.
  void await_entered() { WaitForSingleObject(entered_, INFINITE); }
  int most_in_flight() {
    const std::lock_guard<std::mutex> guard(lock_);
    return most_in_flight_;
  }
  std::vector<std::string> paths() {
    const std::lock_guard<std::mutex> guard(lock_);
    return paths_;
  }

 private:
  HANDLE gate_;
  HANDLE entered_;
  std::atomic<int> in_flight_{0};
  std::mutex lock_;
  int most_in_flight_ = 0;
  std::vector<std::string> paths_;
};

class Senders : public plx::testing::machine_test {
 protected:
  // Its events are the machine's: made once the machine is there.
  void SetUp() override {
    machine_test::SetUp();
    endpoint_ = std::make_shared<GatedEndpoint>();
  }
  std::shared_ptr<GatedEndpoint> endpoint_;
  rpc::endpoint_descr target_{L"b-public-endpoint", rpc::endpoint_kind_global, {}};
};

TEST_F(Senders, ASecondRequestWaitsForTheFirstWhileEventsAndDriftonsGoBesideIt) {
  ProductSender sender(L"b", endpoint_, target_, 0, plx::threading::timeout_from_seconds(10));
  std::vector<std::string> answers(2);
  std::thread first([&] {
    data_ptr output;
    data_ptr error;
    if (sender.SendRequest("gated.one", nullptr, output, error, {})) answers[0] = text_of(output);
  });
  endpoint_->await_entered();
  std::thread second([&] {
    data_ptr output;
    data_ptr error;
    if (sender.SendRequest("plain.two", nullptr, output, error, {})) answers[1] = text_of(output);
  });

  // While the first request hangs in its call: an event and a drifton still go out.
  sender.SendEvent("public.e", MakeStringData("beside"), {});
  data_ptr output = MakeStringData("out");
  data_ptr error;
  sender.SendDrifton("public.d", MakeStringData("in"), output, error, {});
  EXPECT_EQ(text_of(output), "out+in");
  EXPECT_EQ(text_of(error), "left by the handler");
  const auto events = endpoint_->broadcasts();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event_name, "public.e");
  EXPECT_EQ(events[0].receiver.name, L"b-public-endpoint");
  EXPECT_EQ(endpoint_->paths(), std::vector<std::string>{"gated.one"});  // the second waits its turn

  endpoint_->open();
  first.join();
  second.join();
  EXPECT_EQ(answers, (std::vector<std::string>{"gated.one", "plain.two"}));
  EXPECT_EQ(endpoint_->paths(), (std::vector<std::string>{"gated.one", "plain.two"}));
  EXPECT_EQ(endpoint_->most_in_flight(), 1);
}

TEST_F(Senders, ARequestTheProductDoesNotHandleLeavesTheCallersHoldersAlone) {
  // The sender's own parameter makes the endpoint answer; without it this endpoint would say "not handled".
  ProductSender sender(L"b", endpoint_, target_, 0, plx::threading::timeout_from_seconds(10));
  data_ptr output;
  data_ptr error;
  EXPECT_TRUE(sender.SendRequest("plain.x", nullptr, output, error, {}));
  EXPECT_EQ(text_of(output), "plain.x");

  // A product that answers false: the caller's holders stay as they were.
  class Unhandled final : public rpc::fake::FakeRpcEndpoint {};
  ProductSender refusing(L"c", std::make_shared<Unhandled>(), target_, 0, plx::threading::timeout_from_seconds(10));
  data_ptr kept = MakeStringData("kept");
  EXPECT_FALSE(refusing.SendRequest("plain.x", nullptr, kept, error, {}));
  EXPECT_EQ(text_of(kept), "kept");
}

}  // namespace
