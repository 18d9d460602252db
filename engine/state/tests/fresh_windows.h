// A machine test that reads the Windows of its own machine: the process keeps the Windows it read first, and
// the tests of one program may all run in one process, on machines of different Windows.
//
// Thread safety: as machine_test; no other thread may still read the Windows between tests.
#pragma once

#include "base/environment/os_version.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik::testing {

class fresh_windows_test : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    environment::detail::forget_version_record();
  }
  // Nor does it leave its Windows to the tests after it.
  void TearDown() override {
    environment::detail::forget_version_record();
    machine_test::TearDown();
  }
};

}  // namespace plx::mervik::testing
