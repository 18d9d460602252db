// A run state over C:\P with its setup folder C:\P\setup, a setup data store, the fake sync module installed
// through the binding, and the folder's config.def, config.ini and servers.def written as a test asks.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_content.h"
#include "base/files/operations/file_operations.h"
#include "base/helpers/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "engine/operations/config/corvil_sync_binding.h"
#include "engine/operations/tests/fake_corvil_sync.h"
#include "engine/state/mervik_state.h"
#include "offers/local_storage.h"
#include "tests/support/machine_fixture.h"
#include "tools/repo/server_definitions.h"

namespace plx::mervik::testing {

inline constexpr wchar_t kSetup[] = L"C:\\P\\setup";

inline void Put(const std::wstring& path, const std::string& text) {
  files::set_file_content(path, text.data(), text.size(), files::content_create_always);
}

inline std::string Text(const std::wstring& path) {
  const auto bytes = files::get_file_content(path);
  return std::string(bytes.begin(), bytes.end());
}

// servers.def signed as the repository builder signs it, with `servers_lines` in its section "servers".
inline void PutServers(const std::wstring& folder, const std::string& servers_lines) {
  for (const auto& file : repo::build_server_definitions("[servers]\n" + servers_lines)) {
    if (file.name == L"servers.def") {
      files::set_file_content(folder + L"\\servers.def", file.bytes.data(), file.bytes.size(),
                              files::content_create_always);
    }
  }
}

template <class Base = plx::testing::machine_test>
class CorvilTest : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    log::testing::calls().clear();
    files::create_directories(kSetup);
    // Made on the test's machine: the run state reads the machine.
    state_ = std::make_unique<MervikState>();
    state_->InitPathSymbols(L"C:\\P", kSetup, L"");
    sync_ = std::make_shared<FakeCorvilSync>();
    SetCorvilSyncModuleForTests(sync_);
  }
  void TearDown() override {
    SetCorvilSyncModuleForTests(nullptr);
    state_.reset();
    Base::TearDown();
  }

  MervikState& state() { return *state_; }

  std::unique_ptr<MervikState> state_;
  LocalStorage store_;
  std::shared_ptr<FakeCorvilSync> sync_;
};

}  // namespace plx::mervik::testing
