// The fixture of the client tests: a machine whose seconds pass a thousand times faster, with the scripted
// Kernvit and Vtu services served by a peer running as LocalSystem, and a recorder of what handlers receive.
//
// Thread safety: handlers record from the subscription workers; the test thread waits and reads.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/lifetime/exit_actions.h"
#include "platform/windows.h"
#include "services/platform_clients/tests/platform_service_machine.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/sync_objects.h"

namespace pxp::testing {

// What handlers received, in order; `wait_for(n)` returns once n entries are there.
class received {
 public:
  void add(std::string entry) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      entries_.push_back(std::move(entry));
    }
    arrived_.set();
  }
  std::vector<std::string> wait_for(std::size_t count) {
    for (;;) {
      {
        std::lock_guard<std::mutex> guard(lock_);
        if (entries_.size() >= count) return entries_;
      }
      arrived_.wait();
      ResetEvent(arrived_.get());
    }
  }
  std::vector<std::string> entries() {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_;
  }

 private:
  plx::testing::event arrived_;
  std::mutex lock_;
  std::vector<std::string> entries_;
};

class service_test : public plx::testing::scaled_machine_test {
 protected:
  void SetUp() override {
    scaled_machine_test::SetUp();
    // The exit actions of the workers' threads run after the last test, when no machine is left to make
    // their event in: it is made while one is attached.
    plx::lifetime::impl::get_exit_event();
    service_ = std::make_unique<platform_service>();
  }
  void TearDown() override {
    service_.reset();
    scaled_machine_test::TearDown();
  }
  // Serves the services with these script entries, as LocalSystem.
  void Serve(const std::vector<std::string>& script) { service_->start(script); }
  platform_service& Service() { return *service_; }
  std::vector<std::string> Calls() const { return service_->calls(); }
  // The calls of one procedure.
  std::vector<std::string> Calls(const std::string& procedure) const {
    std::vector<std::string> out;
    for (const std::string& call : Calls()) {
      if (call.compare(0, procedure.size(), procedure) == 0) out.push_back(call);
    }
    return out;
  }

 private:
  std::unique_ptr<platform_service> service_;
};

}  // namespace pxp::testing
