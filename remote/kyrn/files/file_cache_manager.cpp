/*
 * Answers requests for parsed files from a map keyed by path, reading the disk again when the
 * write time differs or the cached form does not suit the caller. Each entry can hold a JSON and
 * an INI form of the same file under one shared time, so a reader that finds a new time drops the
 * other form. Both getters work on a copy of the entry and store it back only after reading,
 * checking and parsing have succeeded; an exception therefore leaves the cache unchanged.
 */
#include "remote/kyrn/files/file_cache_manager.h"

#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/windows.h"
#include "remote/kyrn/json_text.h"
#include "remote/kyrn/registry/kyrn_error.h"
#include "remote/kyrn/registry/object_instances.h"

namespace plx::kyrn {

namespace {

// The view borrows the vector's memory and must not outlive it.
std::string_view AsText(const std::vector<std::uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Owns a decrypted block: wiped before it is freed, also when parsing throws.
class Plaintext {
 public:
  explicit Plaintext(framework::local_encryption::LocalBlob blob) : blob_(blob) {}
  ~Plaintext() {
    if (!blob_.data) return;
    // Writes through a volatile pointer are kept; plain ones could be dropped because the memory
    // is freed right after.
    volatile auto* bytes = static_cast<volatile std::uint8_t*>(blob_.data);
    for (std::size_t i = 0; i < blob_.size; ++i) bytes[i] = 0;
    LocalFree(blob_.data);
  }
  // A copy would free the same block twice.
  Plaintext(const Plaintext&) = delete;
  Plaintext& operator=(const Plaintext&) = delete;
  std::string_view Text() const { return std::string_view(static_cast<const char*>(blob_.data), blob_.size); }

 private:
  framework::local_encryption::LocalBlob blob_;
};

}  // namespace

FileCacheManagerImpl::FileCacheManagerImpl(IObjectInstances& instances)
    : ObjectBase(instances, "kyrn_cache", "6C0A4E13") {}

// Returns a copy, so the caller can go on without the mutex. An unknown path gives an entry with
// time 0, which the getters treat as a miss.
FileCacheEntry FileCacheManagerImpl::FindEntry(const std::wstring& path) {
  const std::lock_guard<std::recursive_mutex> guard(Instances().GetMutex());
  const auto found = cache_.find(path);
  return found == cache_.end() ? FileCacheEntry{} : found->second;
}

void FileCacheManagerImpl::Store(const std::wstring& path, FileCacheEntry entry) {
  const std::lock_guard<std::recursive_mutex> guard(Instances().GetMutex());
  cache_[path] = std::move(entry);
}

json_utils::JvHolder FileCacheManagerImpl::GetJson(const std::wstring& path, FileContentKind kind) {
  // Folding unknown values first lets a call with kind 7 share the cached result of a Plain read.
  if (kind != FileContentKind::SignedJws && kind != FileContentKind::Encrypted) kind = FileContentKind::Plain;
  FileCacheEntry entry = FindEntry(path);
  // The time is taken before the content. If the file changes in between, new content is kept
  // under the old time and the next call simply reads again; the other way round, old content
  // would pass as current.
  const std::uint64_t time = Instances().GetFilesWrapper()->get_file_write_time(path);
  // The entry of a path read as INI so far has no JSON form yet; a value read as another kind (plain where a
  // signature is now required) never answers.
  if (time == 0 || time != entry.time || entry.json.isNull() || entry.json_kind != kind) {
    if (time != entry.time) entry.ini.reset();  // the other form is of an older version of the file
    Log(log::info, __LINE__, "file path: {} last write time: {}", path, time);
    entry.json = ReadJson(path, kind);
    entry.json_kind = kind;
    entry.time = time;
    // A decrypted document stays out of the log.
    if (kind == FileContentKind::Encrypted) {
      Log(log::info, __LINE__, "encrypted file content read: {} bytes of JSON", lumic::ToJsonText(entry.json, true).size());
    } else {
      Log(log::info, __LINE__, "file content: {}", lumic::ToJsonText(entry.json, true));
    }
    // Copied before the entry is moved into the map, which leaves its JSON unusable here.
    Json::Value copy = entry.json;
    Store(path, std::move(entry));
    return json_utils::JvHolder(std::move(copy));
  }
  return json_utils::JvHolder(entry.json);
}

Json::Value FileCacheManagerImpl::ReadJson(const std::wstring& path, FileContentKind kind) {
  const std::vector<std::uint8_t> bytes = Instances().GetFilesWrapper()->get_file_content_with_lock(path);
  if (bytes.empty()) throw exceptions::KyrnError(plx::exceptions::error_formatted, 13, "Empty file: {}", path);
  switch (kind) {
    case FileContentKind::SignedJws:
      return Instances().GetBrandingDataVerifier().VerifyJws(std::string(AsText(bytes))).Get();
    case FileContentKind::Encrypted: {
      // The holder must outlive the parsing, since the text is a view into its block.
      const Plaintext plain(Instances().GetLocalEncryption().Decrypt(bytes.data(), bytes.size()));
      return lumic::ParseJsonText(plain.Text(), true);
    }
    default:
      return lumic::ParseJsonText(AsText(bytes));
  }
}

std::shared_ptr<ini::ini_file> FileCacheManagerImpl::GetIni(const std::wstring& path, bool signature_required) {
  FileCacheEntry entry = FindEntry(path);
  const std::uint64_t time = Instances().GetFilesWrapper()->get_file_write_time(path);
  // A document read without its signature check never answers a caller that requires one.
  if (time == 0 || time != entry.time || !entry.ini || (signature_required && !entry.ini_verified)) {
    // The JSON belongs to an older version of the file and must not be stored under the new time.
    if (time != entry.time) entry.json = Json::Value();
    const std::vector<std::uint8_t> bytes = Instances().GetFilesWrapper()->get_file_content_with_lock(path);
    if (signature_required) {
      // Only a required signature makes an empty file an error here; otherwise the empty buffer
      // goes on to the INI parser.
      if (bytes.empty()) throw exceptions::KyrnError(13, "Signature is missing for policy file");
      Instances().GetBrandingDataVerifier().VerifyData(bytes.data(), bytes.size());
    }
    // Parsed from the very bytes checked.
    auto document = std::make_shared<ini::ini_file>();
    document->load_from_buffer(bytes);
    // A new document replaces the cached pointer instead of being loaded into the old one, so
    // earlier callers keep the version they were given.
    entry.ini = document;
    // After an unchecked read, a caller that requires the signature forces a new read; the checked
    // document then serves both sorts of caller until the time changes.
    entry.ini_verified = signature_required;
    entry.time = time;
    Store(path, std::move(entry));
    return document;
  }
  return entry.ini;
}

// INI documents already handed out live on through their shared pointers.
void FileCacheManagerImpl::Clear() {
  const std::lock_guard<std::recursive_mutex> guard(Instances().GetMutex());
  cache_.clear();
}

}  // namespace plx::kyrn
