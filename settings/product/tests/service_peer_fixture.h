// A machine with the product's service in its settings role (tests/support/peers/product_service.h) to start
// as a plain process, as LocalSystem (the test's own account) or as the session user Bob, with the counters of
// the context handles it opened and closed and of the calls it holds. The service's settings module keeps its
// stores in INI files of the product's data folder (UseRegistry 0): a missing value reads with status 3, a
// product default with 3567.
//
// Threading: the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows.h"
#include "tests/support/hard_kill.h"
#include "settings/product_paths/product_paths.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/product_settings_seed.h"
#include "tests/support/ready_peer.h"
#include "tests/support/session_users.h"

namespace plx::testing {

class service_peer_test : public machine_test {
 protected:
  virtual double scale() const { return 1; }
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.time_scale = scale();
    add_session_user(p, "Bob", "S-1-5-21-3623811015-3361044348-30300820-1003", 1);
    return p;
  }

  void SetUp() override {
    machine_test::SetUp();
    install_peer(machine().host_c("Program Files/Test/product_service.exe"), "product_settings_service");
    ready_ = CreateEventW(nullptr, TRUE, FALSE, L"product_service_ready");
    opened_ = CreateSemaphoreW(nullptr, 0, 1000, L"product_service_opened");
    closed_ = CreateSemaphoreW(nullptr, 0, 1000, L"product_service_closed");
    held_ = CreateSemaphoreW(nullptr, 0, 1000, L"product_service_held");
    ASSERT_EQ(SeedUseRegistry(ProductRegistrySubkey(), use_registry_seed::dword_0), ERROR_SUCCESS);
  }

  void TearDown() override {
    for (HANDLE h : started_) {
      TerminateProcess(h, 0);
      WaitForSingleObject(h, INFINITE);
      CloseHandle(h);
    }
    for (HANDLE h : {ready_, opened_, closed_, held_}) CloseHandle(h);
    machine_test::TearDown();
  }

  // Starts the service with its switch (may be empty) and waits until it serves.
  HANDLE serve(const std::wstring& how = L"", bool as_bob = false) {
    HANDLE token = as_bob ? session_user_token(1) : nullptr;
    HANDLE service = start_ready_peer(
        L"\"C:\\Program Files\\Test\\product_service.exe\" serve product_service_ready " + how, ready_, token);
    if (token) CloseHandle(token);
    if (service) started_.push_back(service);
    return service;
  }

  // How many contexts the services opened (closed) since the last look.
  static int taken(HANDLE semaphore) {
    int n = 0;
    while (WaitForSingleObject(semaphore, 0) == WAIT_OBJECT_0) ++n;
    return n;
  }
  int opened() const { return taken(opened_); }
  int closed() const { return taken(closed_); }
  // Waits until a service started with "hold" holds a call; false when none did within a minute.
  bool call_held() const { return WaitForSingleObject(held_, 60000) == WAIT_OBJECT_0; }

 private:
  HANDLE ready_ = nullptr;
  HANDLE opened_ = nullptr;
  HANDLE closed_ = nullptr;
  HANDLE held_ = nullptr;
  std::vector<HANDLE> started_;
};

}  // namespace plx::testing
