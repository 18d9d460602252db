// The staged copies of a commit: the "plx<16 hex digits>.tmp" files that the extraction and the file actions
// write beside a destination and stage for their move over it. The commit's first push records the deletion
// of each in the stores as well, so that a boot after a commit cut short removes the copies it never moved;
// the commit's last push drops those records with the restores of the backups.
#include <algorithm>
#include <cwctype>

#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "script/transaction/file_transaction.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repsup", "3C7D9E04", line); }

constexpr std::size_t kDigits = 16;

bool IsStagedName(const std::wstring& name) {
  const std::size_t prefix = 3, suffix = 4;
  if (name.size() != prefix + kDigits + suffix) return false;
  if (!SamePath(name.substr(0, prefix), L"plx") || !SamePath(name.substr(prefix + kDigits), L".tmp")) return false;
  return std::all_of(name.begin() + prefix, name.begin() + prefix + kDigits,
                     [](wchar_t c) { return std::iswxdigit(c) != 0; });
}

// Only a copy of the transaction's own making may go at the boot: a source that is an installed file (a driver
// image set aside, a file a script moves), a copy in another folder or one that a pending operation will still
// change (keepSource) is never deleted.
bool IsStagedCopy(const TransactionEntry& entry) {
  if (entry.destination.empty() || entry.keepSource || !IsStagedName(files::get_file_name(entry.source))) return false;
  if (!SamePath(files::get_parent_directory(entry.source), files::get_parent_directory(entry.destination))) return false;
  const DWORD attributes = GetFileAttributesW(entry.source.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

void FileTransaction::RecordStagedCopies(std::vector<std::wstring>& staged) {
  staged.clear();
  for (const TransactionEntry& entry : entries_) {
    if (!IsStagedCopy(entry)) continue;
    for (const std::shared_ptr<IFileHelper>& store : stores_) {
      try {
        store->add(entry.source, L"");
      } catch (const exceptions::detail::base& e) {
        log::Error(Site(__LINE__), L"CreateBackup: DeleteFile('{}', {}) has failed with status: {}", entry.source,
                   std::wstring(store->name()), e.code());
      }
    }
    staged.push_back(entry.source);
  }
  if (!staged.empty()) {
    log::Debug(Site(__LINE__), L"CreateBackup: {} staged copies recorded for deletion at the next boot.",
               staged.size());
  }
}

void FileTransaction::ForgetStagedCopies(std::vector<std::wstring>& staged) {
  for (const std::shared_ptr<IFileHelper>& store : stores_) {
    for (const std::wstring& source : staged) {
      try {
        store->remove(source, L"");
      } catch (const exceptions::detail::base&) {
      }
    }
  }
  staged.clear();
}

}  // namespace plx::repository
