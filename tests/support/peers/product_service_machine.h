// The product's antivirus service of the tests on the current machine: the service stand-in
// (product_service.cpp) installed as a service running as LocalSystem, its script, its start and stop, the
// lines of its record, and the client library stand-ins it answers (modules/pxsm_rpc_standin.cpp) put into
// a program folder.
//
// Threading: the test's thread, on the machine attached when it was made; destroy it before that machine.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/services/service_manager/services.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace plx::testing {

// A test library built into the tests' module folder ("pxsm_rpc", "pxsm_rpc_nobind", "plain", "loadrim").
inline std::filesystem::path test_module(const std::string& stem) {
  return std::filesystem::path(PLX_TEST_BINARY_DIR) / "tests" / "modules" / ("libplx_testmod_" + stem + ".so");
}

// The status of an installed service.
inline SERVICE_STATUS_PROCESS service_status(SC_HANDLE service) {
  SERVICE_STATUS_PROCESS s{};
  DWORD needed = 0;
  EXPECT_TRUE(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&s), sizeof(s),
                                   &needed));
  return s;
}

// Starts `service` and returns once it reports running (the stand-in does once it serves).
inline void start_service(SC_HANDLE service) {
  ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
  for (;;) {
    const DWORD state = service_status(service).dwCurrentState;
    if (state == SERVICE_RUNNING) return;
    ASSERT_NE(state, static_cast<DWORD>(SERVICE_STOPPED)) << "the service did not serve";
    Sleep(10);
  }
}

// Stops `service` and returns once its process has ended (nothing when it does not run).
inline void stop_service(SC_HANDLE service) {
  const DWORD pid = service_status(service).dwProcessId;
  if (pid == 0) return;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  SERVICE_STATUS s{};
  ControlService(service, SERVICE_CONTROL_STOP, &s);
  if (process) {
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
  }
}

class product_service {
 public:
  // The stand-in's program at C:\Program Files\Test\product_service.exe; no service yet.
  product_service() : drive_c_(platform::current_machine().root() / "drive_c") {
    install_peer(drive_c_ / "Program Files/Test/product_service.exe", "product_service");
    std::filesystem::create_directories(folder());
    manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    EXPECT_NE(manager_, nullptr) << GetLastError();
  }
  ~product_service() {
    uninstall();
    if (manager_) CloseServiceHandle(manager_);
  }
  product_service(const product_service&) = delete;
  product_service& operator=(const product_service&) = delete;

  // Installs the stand-in under `name`, demand start, as LocalSystem.
  void install(const std::wstring& name) {
    service_ = CreateServiceW(manager_, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                              SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                              L"\"C:\\Program Files\\Test\\product_service.exe\"", nullptr, nullptr, nullptr, nullptr,
                              nullptr);
    ASSERT_NE(service_, nullptr) << GetLastError();
  }
  // Stops the service and deletes it.
  void uninstall() {
    if (!service_) return;
    stop();
    DeleteService(service_);
    CloseServiceHandle(service_);
    service_ = nullptr;
  }

  // The client library (PxsmRpch.dll from `rpc_stem`) and, when asked, the property library and the loader,
  // into the program folder C:\<program> (either separator).
  void install_libraries(const std::string& program, const std::string& rpc_stem = "pxsm_rpc", bool property = true,
                         bool loader = false) const {
    copy(test_module(rpc_stem), program + "/PxsmRpch.dll");
    if (property) copy(test_module("plain"), program + "/plxProperty.dll");
    if (loader) copy(test_module("loadrim"), program + "/loadrim.dll");
  }

  // The service's files: script.txt, record.txt and the client library's plan.txt.
  std::filesystem::path folder() const { return drive_c_ / "ProgramData/PlxProductService"; }
  void script(const std::string& text) const { std::ofstream(folder() / "script.txt") << text; }
  // The client library's plan, read when it loads ("without <entry>" leaves an export out).
  void plan(const std::string& text) const { std::ofstream(folder() / "plan.txt") << text; }
  void forget_record() const { std::filesystem::remove(folder() / "record.txt"); }

  SERVICE_STATUS_PROCESS status() const { return service_status(service_); }
  // Starts the service and returns once it serves (it reports running only then).
  void start() const { start_service(service_); }
  // Stops the service and returns once its process has ended.
  void stop() const { stop_service(service_); }

  // The record's lines of one kind ("open", "close", "status", "library"), without the kind.
  std::vector<std::string> lines(const std::string& kind, const std::filesystem::path& file = {}) const {
    std::ifstream in(file.empty() ? folder() / "record.txt" : file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(kind + "\t", 0) == 0) out.push_back(line.substr(kind.size() + 1));
    }
    return out;
  }

  SC_HANDLE handle() const { return service_; }

 private:
  void copy(const std::filesystem::path& from, const std::string& relative) const {
    std::string path = relative;
    for (char& c : path) c = c == '\\' ? '/' : c;
    const auto target = drive_c_ / path;
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(from, target, std::filesystem::copy_options::overwrite_existing);
  }

  std::filesystem::path drive_c_;
  SC_HANDLE manager_ = nullptr;
  SC_HANDLE service_ = nullptr;
};

}  // namespace plx::testing
