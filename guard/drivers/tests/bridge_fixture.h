// The fixture of the driver bridge's tests: a fresh machine whose simulated services start and stop at once,
// the bridge's factories registered, and a fresh driver selector in front of the framework's for each test
// (a selection stays recorded for the life of a selector).
//
// Thread safety: the test's thread.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "guard/drivers/selection/driver_selection.h"
#include "tasks/quorvix/ring.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/suite_drivers.h"

namespace plx::driver_bridge::testing {

class BridgeTest : public plx::testing::machine_test {
 protected:
  platform::machine_profile profile() const override { return plx::testing::suite_driver_profile(); }
  void SetUp() override {
    machine_test::SetUp();
    static const bool registered = [] {
      detail::RegisterDriverBridgeFactories();
      return true;
    }();
    (void)registered;
    selector_ = std::make_shared<detail::DriverSelector>();
    quorvix::SetMock<detail::IDriverSelector>(*quorvix::Ring::Instance().Core(), selector_);
  }
  void TearDown() override {
    quorvix::Ring::Instance().Core()->ClearMocks();
    selector_.reset();
    machine_test::TearDown();
  }
  std::shared_ptr<detail::DriverSelector> selector_;
};

}  // namespace plx::driver_bridge::testing
