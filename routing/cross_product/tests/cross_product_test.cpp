// The cross-product module between this process (product a) and product peers b and c in other processes:
// which products get senders, where events, requests and driftons go and what is not passed on again, the
// senders' life with the peers' processes, trust, and a stuck product whose hung call bounds every caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "platform/windows.h"
#include "routing/client/client.h"
#include "routing/cross_product/cross_product.h"
#include "routing/rpc/rpc_module.h"
#include "routing/rpc/tests/support/endpoint_peer.h"
#include "routing/rpc/tests/support/endpoints.h"
#include "system/registry/key.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::event_routing;
using namespace plx::event_routing::rpc::testing;
using plx::cross_product::CrossProductInterface;
using plx::cross_product::ICrossProduct;

constexpr const wchar_t* k_products_key = L"SOFTWARE\\Test\\Products";

plx::registry::key_vessel products_key(REGSAM view, const wchar_t* key = k_products_key) {
  plx::registry::key_path path(HKEY_LOCAL_MACHINE, key);
  path.flags = view;
  return plx::registry::key_vessel(path);
}

void write_product(const std::wstring& id, REGSAM view) { products_key(view).write_empty_string(id.c_str()); }

std::vector<std::wstring> value_names(REGSAM view, const wchar_t* key = k_products_key) {
  std::vector<std::wstring> names;
  for (const auto& entry : products_key(view, key).enum_value_names()) names.push_back(entry.name);
  return names;
}

std::string text_of(const data_ptr& data) {
  std::wstring buffer;
  const std::wstring* text = DataToWideString(data, buffer);
  return text ? plx::strings::ToUtf8(*text) : "-";
}

// Drives this process as product a: its transport with a primary endpoint and its cross-product module.
template <class Base>
class ProductsBase : public Base {
 protected:
  void TearDown() override {
    if (module_) module_->ClosePublicRpc();
    module_.reset();
    b_.reset();
    c_.reset();
    rpc::RpcModuleInterface().Acquire()->Close(0);
    Base::TearDown();
  }

  std::unique_ptr<endpoint_peer> start(const std::wstring& id, const std::wstring& options = {}) {
    auto peer = std::make_unique<endpoint_peer>(this->machine(), id, k_products_key, options, "product_peer");
    EXPECT_TRUE(peer->ready());
    return peer;
  }

  // b and c running, then a opened with b also in the 32-bit view, its own id and an empty name listed.
  void open_a(const std::wstring& b_options = L"answer:public.x", const std::wstring& c_options = L"answer:public.x") {
    b_ = start(L"b", b_options);
    c_ = start(L"c", c_options);
    write_product(L"b", KEY_WOW64_32KEY);
    write_product(L"", KEY_WOW64_64KEY);
    write_product(L"a", KEY_WOW64_64KEY);
    rpc::RpcModuleInterface().Acquire()->Initialize({L"a-primary", rpc::endpoint_kind_global, {}},
                                                    rpc::RpcEndpointFlags::none, 0, TrustAll(), nullptr);
    module_ = CrossProductInterface().Acquire();
    module_->SetProductsKey(k_products_key);
    module_->InitPublicRpc(L"a", TrustAll());
  }

  // Until a's senders are exactly `expected` (in list order); the list changes on the notification queue.
  std::vector<std::wstring> products_become(const std::vector<std::wstring>& expected) {
    for (;;) {
      const std::vector<std::wstring> now = module_->GetProducts();
      if (now == expected) return now;
      Sleep(10);
    }
  }

  std::shared_ptr<ICrossProduct> module_;
  std::unique_ptr<endpoint_peer> b_;
  std::unique_ptr<endpoint_peer> c_;
};

using Products = ProductsBase<plx::testing::machine_test>;

TEST_F(Products, OneSenderForEachOtherRunningProductAndTheRegistryValueOfTheOwnId) {
  open_a();
  EXPECT_EQ(module_->GetProducts(), (std::vector<std::wstring>{L"b", L"c"}));
  EXPECT_EQ(module_->GetPublicEndpointName(), L"a-public-endpoint");
  EXPECT_EQ(module_->GetPublicEndpointDescr().name, L"a-public-endpoint");
  // b, after a made itself known, sends to a and to c but never to itself.
  std::string listed;
  for (int i = 0; listed != "a,c" && listed != "c,a"; ++i) {
    ASSERT_LT(i, 100000);
    listed = b_->ask("products", "products");
    if (listed != "a,c" && listed != "c,a") Sleep(10);
  }
  const auto names = value_names(KEY_WOW64_64KEY);
  EXPECT_EQ(std::count(names.begin(), names.end(), L"b"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), L"c"), 1);
  const auto redirected = value_names(KEY_WOW64_32KEY);
  EXPECT_EQ(std::count(redirected.begin(), redirected.end(), L"a"), 0);
}

TEST_F(Products, AProductWritesItsValueUnderItsCompanysKeyAndDeletesItWhenItEnds) {
  constexpr const wchar_t* k_company_key = L"SOFTWARE\\Dorad Software\\Products";
  auto d = start(L"d", L"default-key");
  EXPECT_EQ(value_names(KEY_WOW64_64KEY, k_company_key), std::vector<std::wstring>{L"d"});
  EXPECT_EQ(products_key(KEY_WOW64_64KEY, k_company_key).query_string(L"d"), L"");
  d->send("exit");
  ASSERT_EQ(WaitForSingleObject(d->process(), INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(value_names(KEY_WOW64_64KEY, k_company_key).empty());
}

TEST_F(Products, AnExtraProductOutsideTheKeyGetsASenderOnceAddedAndOnlyOnce) {
  open_a();
  auto x = std::make_unique<endpoint_peer>(machine(), L"x", L"SOFTWARE\\Elsewhere", L"answer:public.x",
                                           "product_peer");
  ASSERT_TRUE(x->ready());
  module_->AddExtraProduct(L"x");
  EXPECT_EQ(module_->GetProducts(), (std::vector<std::wstring>{L"b", L"c", L"x"}));
  module_->AddExtraProduct(L"x");
  EXPECT_EQ(module_->GetProducts(), (std::vector<std::wstring>{L"b", L"c", L"x"}));
  data_ptr output;
  data_ptr error;
  EXPECT_TRUE(module_->SendRequestTo(L"x", "public.x", nullptr, output, error, {}));
  EXPECT_EQ(text_of(output), "x");
  // An extra product that does not run gets no sender.
  module_->AddExtraProduct(L"absent");
  EXPECT_EQ(module_->GetProducts(), (std::vector<std::wstring>{L"b", L"c", L"x"}));
}

TEST_F(Products, ARequestToAllStopsAtTheFirstProductThatHandlesIt) {
  open_a(L"answer:public.x", L"answer:public.x answer:public.y");
  data_ptr output;
  data_ptr error;
  EXPECT_TRUE(module_->SendRequestToAll("public.x", MakeStringData("in"), output, error, {}));
  EXPECT_EQ(text_of(output), "b");
  EXPECT_EQ(b_->ask("handled", "handled"), "1");
  EXPECT_EQ(c_->ask("handled", "handled"), "0");
  // b does not handle public.y: the request goes on to c.
  EXPECT_TRUE(module_->SendRequestToAll("public.y", nullptr, output, error, {}));
  EXPECT_EQ(text_of(output), "c");

  // Nobody handles public.z: false, and one product's request raises unless suppressed.
  data_ptr untouched = MakeStringData("kept");
  EXPECT_FALSE(module_->SendRequestToAll("public.z", nullptr, untouched, error, {}));
  EXPECT_EQ(text_of(untouched), "kept");
  EXPECT_THROW(module_->SendRequestTo(L"b", "public.z", nullptr, output, error, {}), request_was_not_processed);
  EXPECT_FALSE(module_->SendRequestTo(L"b", "public.z", nullptr, output, error,
                                      {{"supress_not_processed_exception", {1, ""}}}));
  EXPECT_THROW(module_->SendRequestTo(L"nobody", "public.x", nullptr, output, error, {}), request_was_not_processed);
  EXPECT_TRUE(module_->SendRequestTo(L"c", "public.x", nullptr, output, error, {}));
  EXPECT_EQ(text_of(output), "c");

  // The local bus reaches the products too, through the module's handler.
  data_ptr routed;
  EXPECT_TRUE(SendRequest("public.x", nullptr, routed, error, {}));
  EXPECT_EQ(text_of(routed), "b");
}

TEST_F(Products, ADriftonComesBackWithWhatTheProductsHandlersLeftInItsHolders) {
  open_a();
  data_ptr output = MakeStringData("start");
  data_ptr error;
  module_->SendDriftonTo(L"b", "public.d", MakeStringData("in"), output, error, {});
  EXPECT_EQ(text_of(output), "start+b");
  module_->SendDriftonToAll("public.d", MakeStringData("in"), output, error, {});
  EXPECT_EQ(text_of(output), "start+b+b+c");
  data_ptr none;
  module_->SendDriftonTo(L"nobody", "public.d", MakeStringData("in"), none, error, {});
  EXPECT_EQ(none, nullptr);
}

TEST_F(Products, EventsGoWhereTheyAreSentAndWhatCameThroughAPublicEndpointIsNotPassedOn) {
  open_a();
  module_->SendEventTo(L"b", "public.one", MakeStringData("to-b"), {});
  b_->wait_for_event("main", "public.one", "to-b");
  EXPECT_TRUE(c_->sync().empty());

  // Raised here: each other product receives it once.
  Broadcast("public.here", MakeStringData("from-a"), {});
  b_->wait_for_event("main", "public.here", "from-a");
  c_->wait_for_event("main", "public.here", "from-a");

  // Raised in b: it reaches a and c from b; a, which got it on its public endpoint, does not send it to c again.
  EventRecorder at_a("public.*");
  std::vector<recorded_event> seen;
  b_->ask("raise public.there from-b", "raised");
  while (std::none_of(seen.begin(), seen.end(), [](const recorded_event& e) { return e.path == "public.there"; })) {
    for (auto& e : at_a.Take()) seen.push_back(std::move(e));
    Sleep(1);
  }
  const auto there = std::find_if(seen.begin(), seen.end(), [](const recorded_event& e) { return e.path == "public.there"; });
  EXPECT_EQ(GetRoutingParameter(there->parameters, "rpc_receiver_endpoint_name").second.textValue, "a-public-endpoint");
  GetEventRouting()->WaitForAsyncHandlers();  // a's forwarding handler has run
  c_->wait_for_event("main", "public.there", "from-b");
  c_->sync();
  EXPECT_EQ(c_->events_of("main", "public.there").size(), 1u);
  EXPECT_EQ(c_->events_of("main", "public.here").size(), 1u);
  EXPECT_EQ(b_->events_of("main", "public.here").size(), 1u);
}

TEST_F(Products, AKilledProductLosesItsSenderAndGetsItBackWhenItRunsAgain) {
  open_a();
  ASSERT_TRUE(b_->kill());
  products_become({L"c"});
  b_ = start(L"b", L"answer:public.x");
  products_become({L"c", L"b"});
  data_ptr output;
  data_ptr error;
  EXPECT_TRUE(module_->SendRequestTo(L"b", "public.x", nullptr, output, error, {}));
  EXPECT_EQ(text_of(output), "b");
}

TEST_F(Products, AProcessThePublicEndpointDoesNotTrustGetsNoContext) {
  open_a(L"answer:public.x trust:none", L"answer:public.x");
  data_ptr output;
  data_ptr error;
  // b refuses a's contexts: nothing of a's reaches b's handlers, and the request goes on to c.
  EXPECT_TRUE(module_->SendRequestToAll("public.x", nullptr, output, error, {}));
  EXPECT_EQ(text_of(output), "c");
  EXPECT_EQ(b_->ask("handled", "handled"), "0");
  EXPECT_EQ(c_->ask("handled", "handled"), "1");
}

// Ten seconds of machine time pass in one real second.
class StuckProducts : public ProductsBase<plx::testing::scaled_machine_test> {
 protected:
  double scale() const override { return 10; }
};

std::size_t timeout_warnings(const std::string& path) {
  const std::string text = "Sending " + path + " request to ncalrpc:[c-public-endpoint] timed out.";
  const auto calls = plx::log::testing::calls_snapshot();
  return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const auto& call) {
    return call.level == 5 && call.site.rfind("xproduct|8A24312C:", 0) == 0 && call.text == text;
  }));
}

// c's handler of public.h hangs until the test sets its event (a process stopped by a signal could hold the
// machine's own locks; a hung handler holds nothing).
TEST_F(StuckProducts, AHungProductCostsEachCallerAtMostTheTimeoutAndThenNothingUntilItAnswers) {
  const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, L"xp-hold-c");
  ASSERT_NE(release, nullptr);
  open_a(L"answer:public.x", L"answer:public.x hold:public.h");
  std::atomic<int> handled{0};
  const auto send = [&](const char* path) {
    data_ptr output;
    data_ptr error;
    if (module_->SendRequestTo(L"c", path, nullptr, output, error, {{"supress_not_processed_exception", {1, ""}}})) {
      ++handled;
    }
  };
  const ULONGLONG before = GetTickCount64();
  std::thread first(send, "public.h");
  std::thread second(send, "public.h");
  std::thread third(send, "public.h");
  first.join();
  second.join();
  third.join();
  EXPECT_GE(GetTickCount64() - before, 10000u);
  EXPECT_EQ(handled.load(), 0);
  EXPECT_EQ(timeout_warnings("public.h"), 3u);

  // Stuck: refused at once, with its own warning, while the call hangs; an event is not held up by it.
  const ULONGLONG refused_at = GetTickCount64();
  send("public.x");
  EXPECT_LT(GetTickCount64() - refused_at, 5000u);
  EXPECT_EQ(timeout_warnings("public.x"), 1u);
  module_->SendEventTo(L"c", "public.e", MakeStringData("while-hung"), {});
  c_->wait_for_event("main", "public.e", "while-hung");

  ASSERT_TRUE(SetEvent(release));
  // Once the hung call has come back, requests go out again.
  for (int i = 0; handled.load() == 0; ++i) {
    ASSERT_LT(i, 10000);
    send("public.x");
    if (!handled.load()) Sleep(100);
  }
  EXPECT_EQ(c_->ask("handled", "handled"), "2");  // the hung one and the one sent normally
  CloseHandle(release);
}

}  // namespace
