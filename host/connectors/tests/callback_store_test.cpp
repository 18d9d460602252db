// The exit-callback store: order of the run, unregistration, cookie holders and the process-wide instance.
#include "host/connectors/callback_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/diagnostics/tests/report_recorder.h"
#include "host/connectors/on_exit_callback_store.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::storage::callback_cookie_holder_ifc;
using plx::storage::callback_store;
using plx::storage::detail::on_exit_callback_store;

struct trace {
  std::vector<std::string> ran;
};

struct traced_call {
  trace* log;
  std::string tag;
};

void record(void* data) {
  auto* call = static_cast<traced_call*>(data);
  call->log->ran.push_back(call->tag);
}

class callback_store_test : public plx::testing::machine_test {
 public:
  // Keeps the calls alive for the store, which holds raw pointers to them.
  unsigned add(callback_store& store, const std::string& tag, unsigned priority,
               HMODULE module = GetModuleHandleW(nullptr)) {
    calls_.push_back(std::make_unique<traced_call>(traced_call{&trace_, tag}));
    return store.register_callback(&record, calls_.back().get(), module, priority);
  }

  trace trace_;
  std::vector<std::unique_ptr<traced_call>> calls_;
};

TEST_F(callback_store_test, RunsFromTheHighestPriorityAndLatestFirstAmongEquals) {
  struct order_case {
    std::vector<std::pair<std::string, unsigned>> registrations;
    std::vector<std::string> expected;
  };
  const order_case cases[] = {
      {{{"seven", 7}, {"three", 3}}, {"seven", "three"}},
      {{{"three", 3}, {"seven", 7}}, {"seven", "three"}},
      {{{"first", 5}, {"second", 5}, {"third", 5}}, {"third", "second", "first"}},
      {{{"a", 1}, {"b", 0xFFFFFFFFu}, {"c", 100}, {"d", 100}, {"e", 0}, {"f", 0x80000000u}},
       {"b", "f", "d", "c", "a", "e"}},
  };
  for (const auto& c : cases) {
    trace_.ran.clear();
    auto store = on_exit_callback_store::create();
    for (const auto& [tag, priority] : c.registrations) add(*store, tag, priority);
    store->run_all();
    EXPECT_EQ(trace_.ran, c.expected);
    store->run_all();  // nothing runs twice
    EXPECT_EQ(trace_.ran, c.expected);
  }
}

TEST_F(callback_store_test, CookiesCountFromOneAndUnregisterOnlyTheirEntry) {
  auto store = on_exit_callback_store::create();
  const unsigned first = add(*store, "first", 2);
  const unsigned second = add(*store, "second", 1);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  store->unregister_callback(first);
  store->unregister_callback(0);
  store->run_all();
  EXPECT_EQ(trace_.ran, std::vector<std::string>{"second"});

  // After its run, a cookie only removes its executed entry: new entries are untouched.
  store->unregister_callback(second);
  add(*store, "later", 1);
  store->unregister_callback(second);
  store->run_all();
  EXPECT_EQ(trace_.ran, (std::vector<std::string>{"second", "later"}));
}

TEST_F(callback_store_test, CallbacksMayRegisterAndUnregisterDuringTheRun) {
  auto store = on_exit_callback_store::create();
  struct context {
    callback_store_test* test;
    on_exit_callback_store* store;
    unsigned victim = 0;
  } ctx{this, store.get()};
  add(*store, "low", 1);
  ctx.victim = add(*store, "removed", 5);
  store->register_callback(
      [](void* data) {
        auto* c = static_cast<context*>(data);
        c->test->trace_.ran.push_back("top");
        c->store->unregister_callback(c->victim);
        c->test->add(*c->store, "added below top", 9);
        c->test->add(*c->store, "added at the end", 0);
      },
      &ctx, GetModuleHandleW(nullptr), 10);
  store->run_all();
  EXPECT_EQ(trace_.ran, (std::vector<std::string>{"top", "added below top", "low", "added at the end"}));
}

TEST_F(callback_store_test, AnEntryWhoseModuleIsGoneIsSkippedAndTheRunGoesOn) {
  namespace fs = std::filesystem;
  const fs::path target = machine().host_c("Test/Plain.dll");
  fs::create_directories(target.parent_path());
  fs::copy_file(PLX_TEST_PLAIN_MODULE, target, fs::copy_options::overwrite_existing);
  HMODULE module = LoadLibraryW(L"C:\\Test\\Plain.dll");
  ASSERT_NE(module, nullptr) << GetLastError();

  auto store = on_exit_callback_store::create();
  add(*store, "loaded", 5, module);
  store->run_all();
  EXPECT_EQ(trace_.ran, std::vector<std::string>{"loaded"});
  // The pin is released after the call: one FreeLibrary still unloads the module.
  ASSERT_TRUE(FreeLibrary(module));
  ASSERT_EQ(GetModuleHandleW(L"Plain.dll"), nullptr);

  trace_.ran.clear();
  add(*store, "before", 9);
  add(*store, "of the unloaded module", 5, module);
  add(*store, "after", 1);
  plx::testing::report_recorder recorder;
  store->run_all();
  EXPECT_EQ(trace_.ran, (std::vector<std::string>{"before", "after"}));
  // Reported with the module handle as the report's number (five parameters, no exception object).
  const auto reports = recorder.reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "Provided module is invalid or already unloaded");
  ASSERT_EQ(reports[0].parameters.size(), 5u);
  EXPECT_EQ(reports[0].parameters[3], 0u);
  EXPECT_EQ(reports[0].parameters[4], reinterpret_cast<ULONG_PTR>(module));
}

TEST_F(callback_store_test, HolderUnregistersWhileTheStoreLivesAndDoesNothingAfter) {
  auto store = on_exit_callback_store::create();
  callback_cookie_holder_ifc* kept = store->make_holder(add(*store, "kept", 2));
  callback_cookie_holder_ifc* released = store->make_holder(add(*store, "released", 1));
  EXPECT_EQ(kept->cookie(), 1u);
  released->release();
  store->run_all();
  EXPECT_EQ(trace_.ran, std::vector<std::string>{"kept"});

  callback_cookie_holder_ifc* orphan = store->make_holder(add(*store, "orphan", 1));
  store.reset();
  // The store is gone: the holders unregister nothing and touch no freed memory (the sanitizer's check).
  orphan->release();
  kept->release();
}

TEST_F(callback_store_test, RacingThreadsPublishOneStoreAndOneExitRun) {
  std::atomic<std::shared_ptr<callback_store>> slot;
  std::atomic<int> published{0};
  constexpr int threads = 8;
  std::vector<std::shared_ptr<callback_store>> seen(threads);
  std::atomic<bool> go{false};
  std::vector<std::thread> racers;
  for (int i = 0; i < threads; ++i) {
    racers.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      seen[i] = plx::storage::detail::acquire_store(slot, [&](std::weak_ptr<callback_store>) { ++published; });
    });
  }
  go = true;
  for (auto& racer : racers) racer.join();
  EXPECT_EQ(published, 1);
  for (const auto& store : seen) EXPECT_EQ(store, slot.load());
  EXPECT_NE(slot.load(), nullptr);
}

TEST_F(callback_store_test, TheProcessStoreExistsOnceTheHostHasStarted) {
  EXPECT_NE(plx::storage::detail::process_start_tick(), 0u);
  const auto store = callback_store::instance();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(callback_store::instance(), store);
}

}  // namespace
