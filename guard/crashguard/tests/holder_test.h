// The fixture of the crash guard's tests that go through this copy's holder (the exception handlers find the
// module there): on the machine of `Machine`, a dump folder C:\Dumps, a fresh holder whose module reads no
// settings, and at the end the module uninstalled and the process's filter taken away.
//
// Thread safety: the test's thread.
#pragma once

#include <optional>

#include "base/log/tests/recording_logger.h"
#include "guard/crashguard/global_module_holder.h"
#include "platform/windows.h"

namespace plx::crashguard {

template <class Machine>
class HolderTest : public Machine {
 protected:
  void SetUp() override {
    Machine::SetUp();
    log::testing::calls().clear();
    CreateDirectoryW(L"C:\\Dumps", nullptr);
    holder_.emplace();
    module().DisableSettings();
  }
  void TearDown() override {
    if (holder_->module()) module().Uninstall();
    holder_.reset();
    SetUnhandledExceptionFilter(nullptr);
    Machine::TearDown();
  }
  CrashGuardModule& module() { return *holder_->module(); }
  std::optional<GlobalModuleHolder> holder_;
};

}  // namespace plx::crashguard
