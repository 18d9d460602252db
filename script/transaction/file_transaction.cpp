#include "script/transaction/file_transaction.h"

#include <algorithm>

#include "base/files/operations/file_info.h"
#include "base/helpers/text_forms.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "script/transaction/pending_renames_store.h"
#include "script/transaction/rvrt_store.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repsup", "3C7D9E01", line); }

constexpr DWORD kKeptAttributes = 0x3126;

// False when the path is not there.
bool ClearAttributes(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  const DWORD kept = attributes & kKeptAttributes;
  const DWORD cleared = kept ? kept : FILE_ATTRIBUTE_NORMAL;
  // Staging a tree asks this of every file: one that already has them is not written again.
  if (attributes != cleared) SetFileAttributesW(path.c_str(), cleared);
  return true;
}

}  // namespace

const wchar_t* ExtractTypeName(std::int32_t type) {
  switch (type) {
    case ImmediatelyOnly: return L"ImmediatelyOnly";
    case Immediately: return L"Immediately";
    case Automatic: return L"Automatic";
    case Autodetect: return L"Autodetect";
    case OnReboot: return L"OnReboot";
    default: return L"";
  }
}

namespace {
wchar_t LowerChar(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }
}  // namespace

std::wstring LowerPath(const std::wstring& path) {
  std::wstring lower = path;
  for (wchar_t& c : lower) c = LowerChar(c);
  return lower;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](wchar_t x, wchar_t y) { return LowerChar(x) == LowerChar(y); });
}

std::wstring PairKey(const std::wstring& source, const std::wstring& destination) {
  // The source's length first, so that no two pairs run together into one text.
  return std::to_wstring(source.size()) + L':' + LowerPath(source) + LowerPath(destination);
}

void PendingLookup::AddNewest(const std::wstring& source, const std::wstring& destination) {
  auto& destinations = bySource[LowerPath(source)];
  destinations.insert(destinations.begin(), destination);
  if (!destination.empty()) {
    auto& sources = byDestination[LowerPath(destination)];
    sources.insert(sources.begin(), source);
  }
}

void PendingLookup::Remove(const std::wstring& source, const std::wstring& destination) {
  const auto drop = [](std::map<std::wstring, std::vector<std::wstring>>& map, const std::wstring& key,
                       const std::wstring& item) {
    const auto found = map.find(LowerPath(key));
    if (found == map.end()) return;
    std::erase_if(found->second, [&](const std::wstring& other) { return SamePath(other, item); });
    if (found->second.empty()) map.erase(found);
  };
  drop(bySource, source, destination);
  drop(byDestination, destination, source);
}

bool PendingLookup::Find(const std::wstring& path, bool by_source, std::vector<std::wstring>& out) const {
  const auto& map = by_source ? bySource : byDestination;
  const auto found = map.find(LowerPath(path));
  if (found == map.end()) return false;
  out = found->second;
  return true;
}

FileTransaction::FileTransaction() { stores_.push_back(std::make_shared<PendingFileRenameOperationsHelper>()); }

FileTransaction::FileTransaction(std::vector<std::shared_ptr<IFileHelper>> stores) : stores_(std::move(stores)) {}

void FileTransaction::EnableBootTimeRevert() {
  try {
    const auto found = std::find_if(stores_.begin(), stores_.end(), [](const std::shared_ptr<IFileHelper>& store) {
      return dynamic_cast<RvrtHelper*>(store.get()) != nullptr;
    });
    if (found != stores_.end()) stores_.erase(found);
    stores_.insert(stores_.begin(), std::make_shared<RvrtHelper>());
  } catch (const exceptions::detail::base& e) {
    log::Debug(Site(__LINE__), std::string_view(e.what()));
  }
}

void FileTransaction::AddFile(const std::wstring& source, const std::wstring& destination, ExtractType type,
                              int logLevel, bool clearAttributes, std::optional<systools::Sid> user) {
  inFlight_.Add(source);
  TransactionEntry entry;
  entry.type = type;
  entry.source = source;
  entry.destination = destination;
  entry.user = std::move(user);
  // The source's bytes are made durable by the commit, all at once, before it moves anything.
  bool present = true;
  if (clearAttributes) {
    present = ClearAttributes(source);
    if (!destination.empty()) ClearAttributes(destination);
  }
  std::wstring version;
  // A source found absent has no version to ask for (each extracted file stages the deletion of its sum
  // file, mostly absent, and the failed lookup costs two exceptions).
  try {
    if (present) {
      const files::file_version v = files::get_version(source);
      version = FormatVersionQuad((std::uint64_t{v.parts[0]} << 48) | (std::uint64_t{v.parts[1]} << 32) |
                                  (std::uint64_t{v.parts[2]} << 16) | v.parts[3]);
    }
  } catch (const std::exception&) {
  }
  log::WriteFormatted(logLevel, Site(__LINE__), L"File added to transaction ('{}' -> '{}', {}, {})", source,
                      destination, version, std::wstring(ExtractTypeName(type)));
  entries_.push_back(std::move(entry));
}

void FileTransaction::CatchUpIndex() const {
  for (; indexed_ < entries_.size(); ++indexed_) {
    const TransactionEntry& entry = entries_[indexed_];
    bySource_[LowerPath(entry.source)].push_back(indexed_);
    byDestination_[LowerPath(entry.destination)].push_back(indexed_);
  }
}

void FileTransaction::DropIndex() {
  bySource_.clear();
  byDestination_.clear();
  indexed_ = 0;
}

bool FileTransaction::FindInTransaction(const std::wstring& path, bool bySource, std::wstring& out) const {
  CatchUpIndex();
  const auto& index = bySource ? bySource_ : byDestination_;
  const auto found = index.find(LowerPath(path));
  if (found == index.end() || found->second.empty()) return false;
  // The newest entry of the path.
  const TransactionEntry& entry = entries_[found->second.back()];
  out = bySource ? entry.destination : entry.source;
  return true;
}

bool FileTransaction::FindInHelpers(const std::wstring& path, bool bySource, std::wstring& out) {
  for (const std::shared_ptr<IFileHelper>& store : stores_) {
    try {
      store->reload(false);
    } catch (const exceptions::detail::base&) {
    }
    std::vector<std::wstring> found;
    if (store->find(path, bySource, found) && !found.empty()) {
      out = found.front();
      return true;
    }
  }
  return false;
}

}  // namespace plx::repository
