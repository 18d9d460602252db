// A crash guard module for the watcher's tests: it passes every call to a real module (whose dumps land in the
// machine's folder) and notes what the watcher asked of it: the fraction in force at each dump, the causes,
// the process ids and the kernel dumps.
//
// Thread safety: the notes are taken under a lock; a test reads them after the rounds.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "framework/mi/implementations.h"
#include "guard/crashguard/crash_guard_module.h"

namespace plx::crashguard {

class RecordingModule final : public mi::Module<ICrashGuardModule> {
 public:
  struct Dump {
    std::wstring cause;
    DWORD process_id;
    std::int32_t fraction;
    bool with_pointers;
  };

  explicit RecordingModule(CrashGuardModule& real) : real_(real) {}

  unsigned InterfaceVersion() const override { return 1; }
  const char* ImplementationTypeName() const noexcept override { return "RecordingModule"; }
  DWORD Install(const std::wstring& f, std::uint32_t flags, std::int32_t m) override { return real_.Install(f, flags, m); }
  DWORD Install(const std::wstring& f, const std::wstring& d, std::uint32_t flags, std::int32_t m) override {
    return real_.Install(f, d, flags, m);
  }
  bool Uninstall() override { return real_.Uninstall(); }
  bool IsInstalled() override { return real_.IsInstalled(); }
  void SetDumpFolder(const std::wstring& f) override { real_.SetDumpFolder(f); }
  void SetProcessDumperPath(const std::wstring& p) override { real_.SetProcessDumperPath(p); }
  std::int32_t SetFullDumpFraction(std::int32_t fraction) override {
    std::lock_guard<std::mutex> g(lock_);
    fraction_ = fraction;
    return real_.SetFullDumpFraction(fraction);
  }
  std::unique_ptr<CrashGuardCallback> ConnectDumpCreated(std::function<void()> c) override {
    return real_.ConnectDumpCreated(std::move(c));
  }
  std::unique_ptr<CrashGuardCallback> ConnectCrashNotified(std::function<void()> c) override {
    return real_.ConnectCrashNotified(std::move(c));
  }
  DWORD WriteDump(EXCEPTION_POINTERS* p, const wchar_t* file, const wchar_t* cause, DWORD pid, bool u) override {
    Note(cause, pid, p != nullptr);
    return real_.WriteDump(p, file, cause, pid, u);
  }
  // The dump tool is not configured in these tests: the watcher then writes in process (WriteDump).
  DWORD WriteDumpWithDumper(EXCEPTION_POINTERS* p, const wchar_t* file, const wchar_t* cause, const wchar_t* d,
                            DWORD pid, bool u) override {
    return real_.WriteDumpWithDumper(p, file, cause, d, pid, u);
  }
  [[noreturn]] void Crash() override { real_.Crash(); }
  HANDLE CrashDelayed(DWORD ms) override { return real_.CrashDelayed(ms); }
  DWORD WriteKernelDump(const wchar_t* file, bool every_time) override {
    {
      std::lock_guard<std::mutex> g(lock_);
      ++kernel_dumps_;
    }
    return real_.WriteKernelDump(file, every_time);
  }
  DWORD TrackThreadWait(bool e, DWORD t) override { return real_.TrackThreadWait(e, t); }
  DWORD TrackThreadWaitFor(bool e, DWORD a, DWORD t) override { return real_.TrackThreadWaitFor(e, a, t); }
  void DisableSettings() override { real_.DisableSettings(); }

  std::vector<Dump> dumps() const {
    std::lock_guard<std::mutex> g(lock_);
    return dumps_;
  }
  int kernel_dumps() const {
    std::lock_guard<std::mutex> g(lock_);
    return kernel_dumps_;
  }
  std::int32_t fraction() const {
    std::lock_guard<std::mutex> g(lock_);
    return fraction_;
  }

 private:
  void Note(const wchar_t* cause, DWORD pid, bool with_pointers) {
    std::lock_guard<std::mutex> g(lock_);
    dumps_.push_back(Dump{cause ? cause : L"", pid, fraction_, with_pointers});
  }

  CrashGuardModule& real_;
  mutable std::mutex lock_;
  std::vector<Dump> dumps_;
  int kernel_dumps_ = 0;
  std::int32_t fraction_ = 256;
};

}  // namespace plx::crashguard
