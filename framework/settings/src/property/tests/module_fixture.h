// A settings module of its own on a fresh machine for each test: data folder C:\Data (settings.ini, the
// Tolvar brand's name), definitions folder C:\Defs, and the recording log module.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "framework/settings/src/property/settings_module.h"
#include "platform/windows.h"
#include "routing/routing_parameters.h"
#include "tests/support/machine_fixture.h"
#include "tools/sign/file_signer.h"

namespace plx::settings::testing {

// Written as another program that respects the stores' locks would: the store reads under a shared lock of
// the whole file, through which no other handle may write, so the writer waits for its own exclusive lock
// before it replaces the content.
inline void write_file(const std::wstring& path, const std::string& text) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  OVERLAPPED whole{};
  ASSERT_TRUE(LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 0xFFFFFFFF, 0xFFFFFFFF, &whole));
  DWORD written = 0;
  const bool replaced = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                        written == text.size() && SetEndOfFile(file);
  UnlockFileEx(file, 0, 0xFFFFFFFF, 0xFFFFFFFF, &whole);
  CloseHandle(file);
  ASSERT_TRUE(replaced);
}

// The text signed in place with the test keys, as the server definitions are ("servers.def" is used only
// when its signature holds).
inline void write_signed_file(const std::wstring& path, const std::string& text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  plx::sign::sign_request request;
  request.kinds = {4};
  plx::sign::sign_bytes(bytes, request);
  write_file(path, std::string(bytes.begin(), bytes.end()));
}

// Counts the calls of a change handler, with the texts it was given, and lets a test wait for the n-th.
class change_counter {
 public:
  void hit(const std::wstring& text = {}) {
    {
      const std::lock_guard<std::mutex> guard(lock_);
      texts_.push_back(text);
    }
    changed_.notify_all();
  }
  // Waits (without a time limit: a missing change hangs the test, which ctest's timeout ends) for `n` calls;
  // the texts of all calls so far, sorted.
  std::vector<std::wstring> wait_for(std::size_t n) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] { return texts_.size() >= n; });
    std::vector<std::wstring> sorted = texts_;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }
  std::size_t count() {
    const std::lock_guard<std::mutex> guard(lock_);
    return texts_.size();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::wstring> texts_;
};

// Bus routing parameters of a broadcast that returns only once every handler it started has ended.
inline const event_routing::routing_parameters k_synchronous = {{"synchronous", {0xFFFFFFFF, ""}}};

class module_test : public plx::testing::machine_test {
 protected:
  virtual std::uint32_t mode() const { return Local | Server | DoradIntegration; }

  void SetUp() override {
    machine_test::SetUp();
    log::testing::calls().clear();
    log::testing::process_logger()->threshold = log::level::debug;
    CreateDirectoryW(L"C:\\Data", nullptr);
    CreateDirectoryW(L"C:\\Defs", nullptr);
    config.dataFolder = L"C:\\Data";
    config.definitionsFolder = L"C:\\Defs";
    config.mode = mode();
    config.rpcMarshalingIntoService = false;
  }
  void TearDown() override {
    module.reset();
    machine_test::TearDown();
  }
  SettingsModule& make() {
    module = std::make_unique<SettingsModule>(config);
    return *module;
  }
  std::size_t logged(const std::string& text) const {
    std::size_t n = 0;
    for (const auto& call : log::testing::calls_snapshot()) {
      if (call.text.find(text) != std::string::npos ||
          std::string(call.wide.begin(), call.wide.end()).find(text) != std::string::npos) {
        ++n;
      }
    }
    return n;
  }

  Config config;
  std::unique_ptr<SettingsModule> module;
};

}  // namespace plx::settings::testing
