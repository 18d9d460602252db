// The disk queue of the record sender: one DPAPI-protected file per record, written when the record is
// enqueued and deleted once it is finished, loaded back at start (with the older file versions), and the
// limit on the number of stored records.
#include <algorithm>
#include <cwctype>
#include <exception>

#include "base/files/directories/directory_enum.h"
#include "base/files/operations/file_content.h"
#include "base/files/operations/file_operations.h"
#include "base/random/random.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "plx/framework/gpb/tolbin/dorad_analytics_sender.pb.h"
#include "telemetry/client/client_log.h"
#include "telemetry/records/formats/record_registry.h"
#include "telemetry/records/formats/tolbin_record_data.h"
#include "telemetry/records/sender/record_sender.h"
#include "telemetry/records/store/record_files.h"

namespace plx::tolbin_client {

namespace {

constexpr int k_save_attempts = 3;
constexpr std::int64_t k_units_per_second = 10000000;

std::wstring FileNameOf(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(x) == std::towlower(y);
         });
}

// A record file's name: a GUID text 8-4-4-4-12.
bool IsRecordFileName(const std::wstring& name) {
  if (name.size() != 36) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? name[i] != L'-' : !std::iswxdigit(name[i])) return false;
  }
  return true;
}

// What an interrupted whole-file write leaves: "~<stem>....tmp".
bool IsWriteLeftover(const std::wstring& name) {
  return name.size() > 5 && name[0] == L'~' && SameName(name.substr(name.size() - 4), L".tmp");
}

std::wstring NewRecordFileName() {
  GUID guid{};
  return strings::to_wide_utf8(crypto::FormatGuid(crypto::create_guid(guid)));
}

}  // namespace

void RecordSender::SaveItem(const RecordPtr& record) {
  if (storage_folder_.empty() || !record->GetStorageFileName().empty()) return;
  StoredItem item;
  item.format = static_cast<std::uint32_t>(record->GetDataFormat());
  item.flags = record->GetFlags();
  item.time_seconds = record->GetRecordTime() / k_units_per_second;
  item.payload = record->GetPayload();
  const Bytes image = MakeStoredFileImage(ProtectStoredContent(WriteItemList({item})));
  for (int attempt = 0; attempt < k_save_attempts; ++attempt) {
    const std::wstring path = storage_folder_ + L"\\" + NewRecordFileName();
    ClientLog().debug() << "plx::tolbin_client::RecordSender::SaveItem(" << strings::ToUtf8(path) << ")";
    try {
      // Written aside and renamed into place: a kill never leaves a torn record file.
      files::set_file_content(path, image.data(), image.size(), files::content_create_new);
      record->SetStorageFileName(path);
      return;
    } catch (const std::exception&) {
      ClientLog().info() << "plx::tolbin_client::RecordSender::SaveItem";
    }
  }
}

void RecordSender::LoadStoredItems() {
  ClientLog().debug() << "plx::tolbin_client::RecordSender::LoadStoredItems";
  if (storage_folder_.empty()) return;
  std::vector<std::wstring> paths;
  try {
    files::enum_directory(storage_folder_, paths, L"*", false, true);
  } catch (const std::exception&) {
    ClientLog().info() << "plx::tolbin_client::RecordSender::LoadStoredItems: Unable to list '"
                       << strings::ToUtf8(storage_folder_) << "'.";
    return;
  }
  for (const std::wstring& path : paths) {
    const std::wstring name = FileNameOf(path);
    if (SameName(name, k_hardware_facts_file)) continue;
    if (IsWriteLeftover(name)) {
      files::delete_file(path, 1);
      continue;
    }
    if (!IsRecordFileName(name)) continue;
    try {
      LoadStoredItem(path);
    } catch (const std::exception&) {
      ClientLog().info() << "plx::tolbin_client::RecordSender::LoadStoredItems: Reading and parsing of file '"
                         << strings::ToUtf8(path) << "' failed.";
    }
  }
}

void RecordSender::LoadStoredItem(const std::wstring& path) {
  ClientLog().debug() << "plx::tolbin_client::RecordSender::LoadStoredItem(" << strings::ToUtf8(path) << ")";
  StoredFile file;
  {
    serialization::in_file_stream stream;
    try {
      stream.Open(path);
    } catch (const exceptions::error& e) {
      // Gone between the listing and now: nothing to load, and nothing is made in its place.
      if (e.code() == ERROR_FILE_NOT_FOUND) return;
      throw;
    }
    file = ReadStoredFile(stream);
  }
  if (!file.magic_matches) return;
  switch (file.version) {
    case 1:
      LoadStoredEnvelope(file.content, path);
      return;
    case 2:
      LoadStoredEvents(file.items, path);
      return;
    case 3: {
      const Bytes plain = UnprotectStoredContent(file.content);
      if (plain.empty()) return;
      serialization::in_blob_ref_stream in(plain);
      LoadStoredEvents(ReadItemList(in), path);
      return;
    }
    default:
      throw exceptions::error(static_cast<int>(file.version),
                              "plx::tolbin_client::RecordSender::LoadStoredItem: Unsupported version of stored events.");
  }
}

void RecordSender::LoadStoredEvents(const std::vector<StoredItem>& items, const std::wstring& path) {
  ClientLog().debug() << "plx::tolbin_client::RecordSender::LoadStoredEvents";
  bool remove = true;
  std::size_t count = 0;
  for (const StoredItem& item : items) {
    auto record = RecordData_Impl::creator_map::instance().CreateFromStored(
        static_cast<std::int32_t>(item.format), item.payload, item.flags, item.time_seconds * k_units_per_second);
    if (!record) continue;
    if (items.size() == 1) {
      record->SetStorageFileName(path);
      remove = false;
    }
    Enqueue(std::move(record));
    ++count;
  }
  ClientLog().debug() << count << " item(s) loaded.";
  if (remove) files::delete_file(path, 1);
}

void RecordSender::LoadStoredEnvelope(const Bytes& bytes, const std::wstring& path) {
  ClientLog().debug() << "plx::tolbin_client::RecordSender::LoadStoredEvents";
  tolbin_data::proto::Envelope envelope;
  if (bytes.empty() || !envelope.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) return;
  std::size_t count = 0;
  const tolbin_data::proto::Record* last = nullptr;
  for (const auto& stored : envelope.record()) {
    if (stored.ByteSizeLong() == 0) continue;
    const std::int64_t time = stored.event_size() > 0 ? stored.event(stored.event_size() - 1).time() : 0;
    const bool error_report = stored.event_size() == 1 && stored.event(0).type_size() == 3 &&
                              stored.event(0).type(0) == 1 && stored.event(0).type(1) == 12 &&
                              stored.event(0).type(2) == 1;
    Bytes payload(stored.ByteSizeLong());
    stored.SerializeToArray(payload.data(), static_cast<int>(payload.size()));
    Enqueue(RecordData_Impl::creator_map::instance().CreateFromStored(
        TolbinRecordData::format_id, std::move(payload), error_report ? ErrorRecord : 0u, time * k_units_per_second));
    last = &stored;
    ++count;
  }
  if (last) {
    IdentityBundle bundle;
    bundle.v3_product = std::make_shared<const tolbin_data::proto::Product>(last->product());
    bundle.v3_identity = std::make_shared<const tolbin_data::proto::Identity>(last->identity());
    const std::lock_guard<std::mutex> guard(lock_);
    identity_ = std::move(bundle);
  }
  ClientLog().debug() << count << " item(s) loaded.";
  files::delete_file(path, 1);
}

void RecordSender::EnforceStoredRecordLimit() {
  const EventQueueLimits limits = GetLimits();
  std::vector<std::wstring> dropped;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    std::size_t count = 0;
    for (const auto& [format, queue] : queues_) count += queue.size();
    if (count <= static_cast<std::size_t>(limits.MaxStoredRecords) + 10) return;
    const std::size_t n = count - limits.MaxStoredRecords;
    ClientLog().info() << "Too many records stored. " << n << " oldest records dropped.";
    std::vector<std::int64_t> times;
    for (const auto& [format, queue] : queues_) {
      for (const auto& record : queue) times.push_back(record->GetRecordTime());
    }
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(n - 1), times.end());
    const std::int64_t cut = times[n - 1];
    // The records older than the cut go first, then those at it until n are gone.
    std::size_t at_cut = n - static_cast<std::size_t>(std::count_if(times.begin(), times.end(),
                                                                     [cut](std::int64_t t) { return t < cut; }));
    for (auto& [format, queue] : queues_) {
      Queue kept;
      for (auto& record : queue) {
        const std::int64_t t = record->GetRecordTime();
        if (t < cut || (t == cut && at_cut > 0)) {
          if (t == cut) --at_cut;
          if (!record->GetStorageFileName().empty()) dropped.push_back(record->GetStorageFileName());
          continue;
        }
        kept.push_back(std::move(record));
      }
      queue.swap(kept);
    }
  }
  for (const std::wstring& path : dropped) files::delete_file(path, 1);
}

}  // namespace plx::tolbin_client
