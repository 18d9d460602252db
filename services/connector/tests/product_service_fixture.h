// A machine with the product's service stand-in (tests/support/peers/product_service.cpp) installed as a
// service running as LocalSystem: its script, its start and stop, and the lines of its record.
// Threading: the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/services/service_manager/services.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace plx::services::connector::testing {

class product_service_test : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Program Files/Test/product_service.exe"), "product_service");
    std::filesystem::create_directories(folder());
    manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager_, nullptr) << GetLastError();
  }

  void TearDown() override {
    if (service_) {
      stop();
      DeleteService(service_);
      CloseServiceHandle(service_);
    }
    for (HANDLE h : started_) {
      TerminateProcess(h, 0);
      WaitForSingleObject(h, INFINITE);
      CloseHandle(h);
    }
    if (manager_) CloseServiceHandle(manager_);
    machine_test::TearDown();
  }

  // Installs the stand-in under `name`, demand start, as LocalSystem.
  void install_service(const std::wstring& name) {
    service_ = CreateServiceW(manager_, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                              SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                              L"\"C:\\Program Files\\Test\\product_service.exe\"", nullptr, nullptr, nullptr, nullptr,
                              nullptr);
    ASSERT_NE(service_, nullptr) << GetLastError();
  }

  std::filesystem::path folder() const { return machine().host_c("ProgramData/PlxProductService"); }

  void script(const std::string& text) const { std::ofstream(folder() / "script.txt") << text; }

  SERVICE_STATUS_PROCESS status() const {
    SERVICE_STATUS_PROCESS s{};
    DWORD needed = 0;
    EXPECT_TRUE(QueryServiceStatusEx(service_, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&s), sizeof(s),
                                     &needed));
    return s;
  }

  // Starts the service and returns once it serves (it reports running only then).
  void start() {
    ASSERT_TRUE(StartServiceW(service_, 0, nullptr)) << GetLastError();
    for (;;) {
      const DWORD state = status().dwCurrentState;
      if (state == SERVICE_RUNNING) return;
      ASSERT_NE(state, static_cast<DWORD>(SERVICE_STOPPED)) << "the stand-in did not serve";
      Sleep(10);
    }
  }

  // Stops the service and returns once its process has ended.
  void stop() {
    const DWORD pid = status().dwProcessId;
    if (pid == 0) return;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    SERVICE_STATUS s{};
    ControlService(service_, SERVICE_CONTROL_STOP, &s);
    if (process) {
      WaitForSingleObject(process, INFINITE);
      CloseHandle(process);
    }
  }

  // The record's lines of one kind ("open", "close", "status", "library"), without the kind.
  std::vector<std::string> lines(const std::string& kind, const std::filesystem::path& file = {}) const {
    std::ifstream in(file.empty() ? folder() / "record.txt" : file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(kind + "\t", 0) == 0) out.push_back(line.substr(kind.size() + 1));
    }
    return out;
  }

  SC_HANDLE manager_ = nullptr;
  SC_HANDLE service_ = nullptr;
  std::vector<HANDLE> started_;
};

}  // namespace plx::services::connector::testing
