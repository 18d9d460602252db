// The Kernvit and Vtu services of the tests on the current machine: the scripted service's peer program
// (peers/platform_service_peer.cpp) installed as a service running as LocalSystem, as the suite's services
// run, or started as a plain process of the test's own account; the calls it recorded, in order.
//
// Threading: the test's thread, on the machine attached when it was made; destroy it before that machine.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/wide.h"
#include "platform/machine/machine.h"
#include "platform/services/service_manager/services.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/peers/product_service_machine.h"

namespace pxp::testing {

class platform_service {
 public:
  // The peer program at C:\Program Files\Test\platform_service_peer.exe; nothing runs yet.
  platform_service() : drive_c_(plx::platform::current_machine().root() / "drive_c") {
    plx::testing::install_peer(drive_c_ / "Program Files/Test/platform_service_peer.exe", "platform_service_peer");
    std::filesystem::create_directories(drive_c_ / "ProgramData/PlxPlatformService");
    manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    EXPECT_NE(manager_, nullptr) << GetLastError();
  }
  ~platform_service() {
    stop();
    if (manager_) CloseServiceHandle(manager_);
  }
  platform_service(const platform_service&) = delete;
  platform_service& operator=(const platform_service&) = delete;

  // Installs the services as a service of LocalSystem answering from `script` ("Procedure=answers" entries)
  // and starts it; returns once both interfaces are published. The record starts empty.
  void start(const std::vector<std::string>& script) {
    stop();
    std::filesystem::remove(record());
    const std::wstring name = L"PlxPlatformServices" + std::to_wstring(++started_);
    const std::wstring binary = L"\"C:\\Program Files\\Test\\platform_service_peer.exe\" --service " + k_endpoint +
                                L" \"" + record_argument() + L"\"" + arguments(script);
    // No account named: the service runs as LocalSystem.
    service_ = CreateServiceW(manager_, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                              SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, binary.c_str(), nullptr, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(service_, nullptr) << GetLastError();
    plx::testing::start_service(service_);
  }

  // The same services as a plain process of the test's account; returns once they are published.
  void start_as_caller(const std::vector<std::string>& script) {
    stop();
    std::filesystem::remove(record());
    std::wstring line = L"\"C:\\Program Files\\Test\\platform_service_peer.exe\" " + k_endpoint +
                        L" platform_service_ready \"" + record_argument() + L"\"" + arguments(script);
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"platform_service_ready");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process))
        << GetLastError();
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    const HANDLE both[2] = {ready, process_};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0) << "the services ended early";
    CloseHandle(ready);
  }

  // Ends what runs: the service is stopped (its held calls answered) and deleted, the process terminated.
  void stop() {
    if (service_) {
      plx::testing::stop_service(service_);
      DeleteService(service_);
      CloseServiceHandle(service_);
      service_ = nullptr;
    }
    if (process_) {
      TerminateProcess(process_, 0);
      WaitForSingleObject(process_, INFINITE);
      CloseHandle(process_);
      process_ = nullptr;
    }
  }

  // The calls recorded since the last start, e.g. `Kernvit_Upload(7)`.
  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::ifstream in(record());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  static inline const std::wstring k_endpoint = L"plxPlatformServices";

  static std::wstring arguments(const std::vector<std::string>& script) {
    std::wstring out;
    for (const std::string& entry : script) out += L" \"" + plx::platform::from_utf8(entry) + L"\"";
    return out;
  }
  std::filesystem::path record() const { return drive_c_ / "ProgramData/PlxPlatformService/calls.txt"; }
  // The peer writes its record with the C++ library, so it is given the record's host path.
  std::wstring record_argument() const { return plx::platform::from_utf8(record().string()); }

  std::filesystem::path drive_c_;
  SC_HANDLE manager_ = nullptr;
  SC_HANDLE service_ = nullptr;
  HANDLE process_ = nullptr;
  int started_ = 0;
};

}  // namespace pxp::testing
