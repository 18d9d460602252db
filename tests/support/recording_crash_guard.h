// A crash guard module that records what the program asks of it, for the tests of the host's installation
// and of the engine's dump requests: the install arguments, whether settings were disabled, the dump-created
// callback (while its connection lives) and the manual dumps asked for.
//
// Thread safety: the test's thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "framework/mi/implementations.h"
#include "guard/crash_guard.h"

namespace plx::testing {

class RecordingCrashGuard final : public mi::Module<crashguard::ICrashGuardModule> {
 public:
  unsigned InterfaceVersion() const override { return 1; }
  const char* ImplementationTypeName() const noexcept override { return "RecordingCrashGuard"; }

  DWORD Install(const std::wstring& dump_folder, std::uint32_t flags, std::int32_t maximum_dumps) override {
    return Install(dump_folder, std::wstring(), flags, maximum_dumps);
  }
  DWORD Install(const std::wstring& dump_folder, const std::wstring&, std::uint32_t flags,
                std::int32_t maximum_dumps) override {
    ++installs;
    folder = dump_folder;
    this->flags = flags;
    maximum = maximum_dumps;
    settings_disabled_before_install = settings_disabled;
    return 1;
  }
  bool Uninstall() override { return true; }
  bool IsInstalled() override { return installs > 0; }
  void SetDumpFolder(const std::wstring&) override {}
  void SetProcessDumperPath(const std::wstring&) override {}
  std::int32_t SetFullDumpFraction(std::int32_t) override { return 256; }
  std::unique_ptr<crashguard::CrashGuardCallback> ConnectDumpCreated(std::function<void()> callback) override {
    dump_created = std::move(callback);
    return std::make_unique<Connection>(*this);
  }
  std::unique_ptr<crashguard::CrashGuardCallback> ConnectCrashNotified(std::function<void()>) override {
    return std::make_unique<crashguard::CrashGuardCallback>();
  }
  DWORD WriteDump(EXCEPTION_POINTERS* pointers, const wchar_t* file_name, const wchar_t* cause, DWORD process_id,
                  bool uncounted) override {
    if (!pointers && !file_name && !cause && process_id == 0 && !uncounted) ++plain_dumps;
    return 0;
  }
  DWORD WriteDumpWithDumper(EXCEPTION_POINTERS*, const wchar_t*, const wchar_t*, const wchar_t*, DWORD,
                            bool) override {
    return 0;
  }
  [[noreturn]] void Crash() override { std::abort(); }
  HANDLE CrashDelayed(DWORD) override { return nullptr; }
  DWORD WriteKernelDump(const wchar_t*, bool) override { return 0; }
  DWORD TrackThreadWait(bool, DWORD) override { return 0; }
  DWORD TrackThreadWaitFor(bool, DWORD, DWORD) override { return 0; }
  void DisableSettings() override { settings_disabled = true; }

  int installs = 0;
  std::wstring folder;
  std::uint32_t flags = 0;
  std::int32_t maximum = 0;
  bool settings_disabled = false;
  bool settings_disabled_before_install = false;
  std::function<void()> dump_created;
  // Dumps asked for with every argument zero.
  int plain_dumps = 0;

 private:
  struct Connection final : crashguard::CrashGuardCallback {
    explicit Connection(RecordingCrashGuard& guard) : guard(guard) {}
    ~Connection() override { guard.dump_created = nullptr; }
    RecordingCrashGuard& guard;
  };
};

}  // namespace plx::testing
