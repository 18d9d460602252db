// The store over the system's list of file renames and deletions for the next boot: the REG_MULTI_SZ
// "PendingFileRenameOperations" of HKLM\System\CurrentControlSet\Control\Session Manager. The value is shared
// with Windows and other programs: a push re-reads it under the kernel mutant "\PendingRenameMutex" (where
// the system has one) and rewrites it whole with the queued changes applied.
//
// Threading: one thread, the owner of the transaction; the mutant orders it against other processes.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/native.h"
#include "script/transaction/file_helper.h"

namespace plx::repository {

// The mutant that guards the pending renames, reached through the native API of "ntdll.dll".
class PfroMutant {
 public:
  // Empty before Windows 8; raises plx::exceptions::error when an export is missing or the mutant cannot be
  // opened.
  static std::shared_ptr<PfroMutant> Open();
  ~PfroMutant();
  PfroMutant(const PfroMutant&) = delete;
  PfroMutant& operator=(const PfroMutant&) = delete;

  // Raises "PfroMutant: NtWaitForSingleObject has timed out in 5000ms." unless it owns the mutant within 5 s.
  void Wait();
  void Release();

 private:
  PfroMutant() = default;

  using OpenMutant = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES);
  using ReleaseMutant = NTSTATUS(NTAPI*)(HANDLE, PLONG);
  using WaitForSingleObject = NTSTATUS(NTAPI*)(HANDLE, BOOLEAN, PLARGE_INTEGER);
  using Close = NTSTATUS(NTAPI*)(HANDLE);
  using InitUnicodeString = void(NTAPI*)(PUNICODE_STRING, PCWSTR);

  HANDLE handle_ = nullptr;
  OpenMutant open_ = nullptr;
  ReleaseMutant release_ = nullptr;
  WaitForSingleObject wait_ = nullptr;
  Close close_ = nullptr;
  InitUnicodeString init_ = nullptr;
};

class PendingFileRenameOperationsHelper : public IFileHelper {
 public:
  PendingFileRenameOperationsHelper();
  ~PendingFileRenameOperationsHelper() override;

  const wchar_t* name() override { return L"system"; }
  void reload(bool force) override;
  bool find(const std::wstring& path, bool by_source, std::vector<std::wstring>& out) override;
  void add(const std::wstring& source, const std::wstring& destination) override;
  void remove(const std::wstring& source, const std::wstring& destination) override;
  void push() override;

  bool starred() const { return starred_; }

 private:
  std::shared_ptr<PfroMutant> mutant_;
  std::vector<std::pair<std::wstring, std::wstring>> loaded_;  // oldest first, as the value holds them
  // The value was read (or found absent): a reload without force reads it no more, empty or not.
  bool read_ = false;
  std::vector<PendingChange> queue_;
  PendingLookup lookup_;
  bool starred_ = false;
};

// The path of a string of the value: everything up to and including the first "\??\" dropped.
std::wstring PendingRenamePath(const std::wstring& text);

}  // namespace plx::repository
