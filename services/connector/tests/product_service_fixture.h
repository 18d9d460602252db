// A machine with the product's service stand-in (tests/support/peers/product_service_machine.h) installed
// as a service running as LocalSystem.
// Threading: the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/peers/product_service_machine.h"

namespace plx::services::connector::testing {

class product_service_test : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    service_.emplace();
  }

  void TearDown() override {
    service_.reset();
    for (HANDLE h : started_) {
      TerminateProcess(h, 0);
      WaitForSingleObject(h, INFINITE);
      CloseHandle(h);
    }
    machine_test::TearDown();
  }

  void install_service(const std::wstring& name) { service_->install(name); }
  void uninstall_service() { service_->uninstall(); }
  std::filesystem::path folder() const { return service_->folder(); }
  void script(const std::string& text) const { service_->script(text); }
  void start() { service_->start(); }
  void stop() { service_->stop(); }
  // The record's lines of one kind ("open", "close", "status", "library"), without the kind.
  std::vector<std::string> lines(const std::string& kind, const std::filesystem::path& file = {}) const {
    return service_->lines(kind, file);
  }

  std::optional<plx::testing::product_service> service_;
  std::vector<HANDLE> started_;
};

}  // namespace plx::services::connector::testing
