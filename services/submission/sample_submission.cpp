// The sample submission run (see sample_submission.h).
#include "services/submission/sample_submission.h"

#include <exception>
#include <optional>
#include <vector>

#include "base/files/directories/directory_enum.h"
#include "base/files/operations/file_mapping.h"
#include "base/files/operations/file_operations.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/settings.h"
#include "framework/strings/conversions.h"
#include "messages/submission/cultrix_samples.pb.h"
#include "messages/submission/submission.pb.h"
#include "platform/windows.h"
#include "services/submission/streamback_client.h"
#include "services/submission/submission_identity.h"
#include "settings/product_paths/product_paths.h"
#include "telemetry/events/event_manager.h"
#include "telemetry/installer/events/event_client.h"

namespace plx::services::submission {

namespace {

const log::LogSite kSite("smpl_subm", "E61D07B4", __LINE__);

constexpr std::int64_t kAgeLimit = 1728000000000;  // 48 hours in 100-ns units
constexpr std::int64_t kUnixEpochFileTime = 116444736000000000;
constexpr std::int64_t kUnitsPerSecond = 10000000;
constexpr std::int32_t kStreambackClientId = 2;

struct SpoolEntry {
  std::wstring path;
  DWORD attributes = 0;
  std::int64_t writeSeconds = 0;  // since 1970; 0 when unknown
};

std::int64_t FileTimeValue(const FILETIME& time) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
}

std::int64_t NowSince1970() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return FileTimeValue(now) - kUnixEpochFileTime;
}

std::shared_ptr<settings::ISettingsModule> SettingsOrNone() {
  try {
    return settings::AcquireSettingsModule();
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::optional<std::wstring> ReadText(const wchar_t* path) {
  const auto module = SettingsOrNone();
  std::wstring value;
  if (!module || module->GetPropertyOrDefaultString(path, &value) != 0) return std::nullopt;
  return value;
}

bool ReadBool(const wchar_t* path, bool fallback) {
  const auto module = SettingsOrNone();
  bool value = fallback;
  if (!module || module->GetPropertyOrDefaultBool(path, &value) != 0) return fallback;
  return value;
}

std::wstring SpoolFolder() {
  std::wstring folder = ProductDataFolder();
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  return folder + L"\\spool\\suspic";
}

std::vector<SpoolEntry> ListSpool(const std::wstring& folder) {
  std::vector<SpoolEntry> entries;
  files::enum_directory_callback(
      folder, L"*.*",
      [&](const std::wstring& directory, const WIN32_FIND_DATAW& found) {
        SpoolEntry entry;
        entry.path = directory + L"\\" + found.cFileName;
        entry.attributes = found.dwFileAttributes;
        const std::int64_t units = FileTimeValue(found.ftLastWriteTime) - kUnixEpochFileTime;
        entry.writeSeconds = units > 0 ? units / kUnitsPerSecond : 0;
        entries.push_back(std::move(entry));
      },
      false, false, false);
  return entries;
}

// A link goes itself, never what it points to.
void DeleteEntry(const SpoolEntry& entry) {
  if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (entry.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    RemoveDirectoryW(entry.path.c_str());
    return;
  }
  files::delete_file(entry.path, 1);
}

bool IsLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::string LittleEndianBytes(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i) & 0xFF);
  return bytes;
}

std::string Ansi(const std::wstring& text) { return strings::to_narrow(text.c_str(), text.size(), CP_ACP); }

std::vector<std::uint8_t> BytesOf(const google::protobuf::MessageLite& message) {
  const std::string bytes = message.SerializeAsString();
  return {bytes.begin(), bytes.end()};
}

void DeleteSample(const std::wstring& path) {
  files::delete_file(path, 1);
  log::Info(kSite, L"delete sample {}", path);
}

std::int32_t UploadRange(const std::wstring& path, const StreambackResolution& resolution, StreambackClient& client) {
  // The file itself, never what a link planted since the listing points to: the handle names the entry.
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()), L"Unable to open file '{}'!",
                            path);
  }
  files::file_mapping mapping;
  mapping.attach(file);
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    throw exceptions::error(ERROR_ACCESS_DENIED, "The sample is not a regular file of the spool folder.");
  }
  mapping.create_mapping();
  mapping.map();
  const std::uint64_t view = mapping.checked_size();
  const auto offset = static_cast<std::uint64_t>(resolution.offset);
  const std::uint64_t length =
      resolution.size >= 0 ? static_cast<std::uint64_t>(resolution.size) : (offset <= view ? view - offset : 1);
  const std::uint8_t* range = mapping.pointer(offset, length);
  client.SubmitRaw(resolution, range, length);
  log::Info(kSite, L"sample {} submitRaw done", path);
  mapping.close();
  DeleteSample(path);
  return 0;
}

}  // namespace

CultrixSamples::SbCultrixSampleMetadata BuildSampleMetadata(const SubmitFileHeader& header) {
  CultrixSamples::SbCultrixSampleMetadata metadata;
  metadata.set_file_size(header.fileSize);
  metadata.set_hash(std::string(header.hash.begin(), header.hash.end()));
  static constexpr int kWireType[] = {0, 2, 1, -1, 5, 4, 6};
  if (header.submitType < 7 && kWireType[header.submitType] >= 0) {
    metadata.set_submit_type(static_cast<CultrixSamples::SubmitType>(kWireType[header.submitType]));
  }
  if (header.vpsPresent) metadata.set_vps_version(LittleEndianBytes(header.vps));
  if (!header.viru.empty()) metadata.set_detection_name(strings::to_narrow_utf8(header.viru));
  metadata.set_data_offset(header.dataOffset);
  if (header.meta) metadata.set_meta_entry(*header.meta);
  return metadata;
}

mervik::submission::proto::Submission BuildSubmission(const SubmitFileHeader& header) {
  mervik::submission::proto::Submission s;
  if (!header.name.empty()) s.set_file_name(strings::to_narrow_utf8(header.name));
  s.set_hash(std::string(header.hash.begin(), header.hash.end()));
  s.set_size(header.size);
  if (!header.surl.empty()) s.set_source_url(strings::to_narrow_utf8(header.surl));
  if (!header.guid.empty()) s.set_guid(header.guid);
  s.set_vps_version(header.vpsPresent ? header.vps : 0);
  s.set_program(header.prog);
  if (!header.shld.empty()) s.set_shield(Ansi(header.shld));
  s.set_trigger(header.trgr);
  if (!header.addr.empty()) s.set_address(Ansi(header.addr));
  if (!header.serv.empty()) s.set_serv(strings::to_narrow_utf8(header.serv));
  if (!header.proc.empty()) s.set_process(strings::to_narrow_utf8(header.proc));
  std::vector<std::wstring> pieces;
  for (std::size_t at = 0; at <= header.viru.size();) {
    const std::size_t end = std::min(header.viru.find(L';', at), header.viru.size());
    if (end > at) pieces.push_back(header.viru.substr(at, end - at));
    at = end + 1;
  }
  if (pieces.size() >= 2) {
    const std::wstring& last = pieces.back();
    if (last.front() == L'A' && last.find_first_of(L"[:") == std::wstring::npos) pieces.pop_back();
  }
  for (const std::wstring& piece : pieces) s.add_detection_names(Ansi(piece));
  return s;
}

std::int32_t SubmitToStreamback(const std::wstring& path, const SubmitFileHeader& header, StreambackClient& client) {
  try {
    const StreambackResolution resolution = client.SubmitMetadata(BuildSampleMetadata(header).SerializeAsString());
    log::Info(kSite, L"sample {} metadata submit done", path);
    switch (resolution.kind) {
      case StreambackResolutionKind::None:
        log::Error(kSite, L"sample {} received unknown resolution type", path);
        return 0;
      case StreambackResolutionKind::Done:
        DeleteSample(path);
        return 0;
      case StreambackResolutionKind::Later:
        log::Info(kSite, L"sample {} left for later", path);
        return 0;
      case StreambackResolutionKind::Upload:
        return UploadRange(path, resolution, client);
    }
    return 0;
  } catch (const exceptions::detail::base& e) {
    log::Error(kSite, "sample {} submit failed with: {}, code: {}", path, e.what(), e.code());
    // A failure without a code of its own still stops the run: the file was not handled.
    return e.code() != 0 ? e.code() : -1;
  }
}

std::int32_t SendToTolbin(const SubmitFileHeader& header, const std::wstring& path,
                          const std::shared_ptr<event_manager::IEventManager>& run_manager) {
  if (!run_manager) {
    log::Warning(kSite, L"sample {} stays: this run has no event manager to take it", path);
    return 0;
  }
  try {
    const std::shared_ptr<event_manager::IEvent> event = event_manager::NewEvent();
    for (const auto& set : {+[](event_manager::EventType& t) { t.first = 1; },
                            +[](event_manager::EventType& t) { t.second = 3; },
                            +[](event_manager::EventType& t) { t.third = 1; }}) {
      event_manager::EventType type = event->GetType();
      set(type);
      event->SetType(type);
    }
    event->SetData(1, 1, BytesOf(BuildSubmission(header)));
    run_manager->SendEvent(event);
  } catch (const std::exception& e) {
    const auto* coded = dynamic_cast<const exceptions::detail::base*>(&e);
    log::Error(kSite, e, L"sample {} stays: the event manager did not take it", path);
    return coded && coded->code() == kSampleCancelled ? kSampleCancelled : 0;
  }
  log::Info(kSite, L"Sample {} sent to tolbin.", path);
  files::delete_file(path, 1);
  return 0;
}

std::int32_t ProcessSample(const std::wstring& path, StreambackClient& client, bool send_streamback,
                           bool send_event, const std::shared_ptr<event_manager::IEventManager>& run_manager) {
  if (IsLink(GetFileAttributesW(path.c_str()))) {
    log::Warning(kSite, L"sample {} is a link and is not read", path);
    return 0;
  }
  const SubmitFileHeader header = ParseSubmitFile(path);
  if (!header.parsed) return kSampleCorrupt;
  if (header.submitType > 6) return 0;
  if (header.submitType == 3) {
    if (!send_event) return 0;
    return SendToTolbin(header, path, run_manager) == kSampleCancelled ? kSampleCancelled : 0;
  }
  if (!send_streamback) return 0;
  return SubmitToStreamback(path, header, client);
}

std::int32_t SubmitSamples(const std::shared_ptr<event_manager::IEventManager>& run_manager) {
  const std::optional<std::wstring> vps_update = ReadText(L"pxcfg://settings/Common/VPSUpdate");
  if (vps_update && *vps_update != L"Auto") {
    log::Info(kSite, "VPS auto update is not set. No submitting.");
    return 0;
  }
  std::vector<SpoolEntry> entries;
  try {
    entries = ListSpool(SpoolFolder());
  } catch (const exceptions::error&) {
    entries.clear();  // no spool folder: nothing to send
  }
  const std::int64_t oldest = NowSince1970() - kAgeLimit;
  std::vector<SpoolEntry> fresh;
  for (const SpoolEntry& entry : entries) {
    if (entry.writeSeconds * kUnitsPerSecond <= oldest) {
      DeleteEntry(entry);
    } else {
      fresh.push_back(entry);
    }
  }
  if (fresh.empty()) {
    log::Info(kSite, "Nothing to be sent.");
    return 0;
  }
  const bool send_streamback = ReadBool(L"pxdef://config/Mervik.Submits/SendStreamback", true);
  const bool send_event = ReadBool(L"pxdef://config/Mervik.Submits/SendTolbin", false);
  log::Info(kSite, "Tolbin submit sample enabled : {}", send_event ? "true" : "false");

  StreambackClient client(kStreambackClientId, BuildSubmissionIdentity(std::string()));
  for (const SpoolEntry& entry : fresh) {
    const DWORD attributes = GetFileAttributesW(entry.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    const std::int32_t result = ProcessSample(entry.path, client, send_streamback, send_event, run_manager);
    if (result != 0 && result != kSampleCorrupt) return result;
  }
  return 0;
}

}  // namespace plx::services::submission
