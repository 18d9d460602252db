#include "products/device/device_identifier.h"

#include <cstring>

#include <fmt/xchar.h>

#include "base/encoding/base64.h"
#include "base/files/operations/file_content.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "base/ini/ini_file.h"
#include "base/random/random.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/hex.h"
#include "platform/base/errors.h"
#include "platform/machine/environment/known_folders.h"
#include "platform/memory/memory.h"
#include "products/device/component_log.h"
#include "products/identity/this_product.h"

namespace plx {

namespace {

log::LogSite site(int line) { return log::LogSite("device_id", "D31F6A08", line); }
log::LogSite sister_site(int line) { return log::LogSite("dev_id", "D31F6A08", line); }

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

class reader {
 public:
  reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint32_t u32() {
    need(4);
    const std::uint32_t value = std::uint32_t(data_[at_]) | std::uint32_t(data_[at_ + 1]) << 8 |
                                std::uint32_t(data_[at_ + 2]) << 16 | std::uint32_t(data_[at_ + 3]) << 24;
    at_ += 4;
    return value;
  }
  std::vector<std::uint8_t> bytes(std::size_t count) {
    need(count);
    std::vector<std::uint8_t> out(data_ + at_, data_ + at_ + count);
    at_ += count;
    return out;
  }

 private:
  void need(std::size_t count) const {
    if (size_ - at_ < count) throw exceptions::error(ERROR_NO_DATA, "Not enough data in buffer");
  }
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Frees a blob of the local encryption, zeroing it first when it held clear text.
struct blob_owner {
  framework::local_encryption::LocalBlob blob;
  bool wipe;
  ~blob_owner() {
    if (wipe && blob.data) {
      volatile auto* bytes = static_cast<volatile std::uint8_t*>(blob.data);
      for (std::size_t i = 0; i < blob.size; ++i) bytes[i] = 0;
    }
    if (blob.data) LocalFree(blob.data);
  }
};

std::wstring strip_quotes(std::wstring id) {
  const std::size_t first = id.find_first_not_of(L'"');
  if (first == std::wstring::npos) return {};
  return id.substr(first, id.find_last_not_of(L'"') - first + 1);
}

}  // namespace

std::unique_ptr<device_identifier> device_identifier_factory::Create(std::shared_ptr<log::ILogger> logger) const {
  auto identifier = std::make_unique<device_identifier>(std::move(logger));
  identifier->CreateComponents();
  return identifier;
}

device_identifier::device_identifier(std::shared_ptr<log::ILogger> logger) : logger_(std::move(logger)) {}

void device_identifier::CreateComponents() {
  midex_ = CreateMidex();
  // The machine-bound part of the key stays zero when the machine id cannot be computed.
  encryption_ = std::make_unique<framework::local_encryption::LocalEncryption>([this](std::uint8_t(&key)[32]) {
    const std::vector<std::uint8_t> id = midex_->Get(1, 32, nullptr);
    std::memcpy(key, id.data(), sizeof key);
  });
  storage_ = permanent_storage::factory::Create(logger_);
  files_ = files::CFilesWrapper::Factory::Create();
}

std::vector<std::uint8_t> device_identifier::serialize_sources(const utils::MidexComponents& sources) {
  std::vector<std::uint8_t> out;
  put32(out, std::uint32_t(sources.size()));
  for (const auto& [name, value] : sources) {
    put32(out, std::uint32_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    put32(out, std::uint32_t(value.size()));
    out.insert(out.end(), value.begin(), value.end());
  }
  return out;
}

utils::MidexComponents device_identifier::parse_sources(const std::uint8_t* data, std::size_t size) {
  reader in(data, size);
  utils::MidexComponents sources;
  for (std::uint32_t count = in.u32(); count > 0; --count) {
    const auto name = in.bytes(in.u32());
    sources[std::string(name.begin(), name.end())] = in.bytes(in.u32());
  }
  return sources;
}

void device_identifier::store_sources(const utils::MidexComponents& sources, const wchar_t* failure) {
  try {
    const std::vector<std::uint8_t> clear = serialize_sources(sources);
    const blob_owner sealed{encryption_->Encrypt(clear.data(), clear.size()), false};
    const auto* first = static_cast<const std::uint8_t*>(sealed.blob.data);
    const std::string text = strings::Base64Encode(first, first + sealed.blob.size);
    storage_->Store(device_keys::kSourceData, std::wstring(text.begin(), text.end()));
  } catch (const std::exception& e) {
    device_log::write(logger_, log::error, site(129), e, failure);
  }
}

void device_identifier::store_fingerprint(const std::wstring& fingerprint, const utils::MidexComponents& sources) {
  try {
    storage_->Store(device_keys::kFingerprint, fingerprint);
  } catch (const std::exception& e) {
    device_log::write(logger_, log::error, site(137), e, L"Store finger print failed");
  }
  store_sources(sources, L"Store source data failed");
}

utils::MidexComponents device_identifier::load_sources() {
  try {
    const std::wstring text = storage_->Load(device_keys::kSourceData, L"");
    if (text.empty()) return {};
    const std::vector<std::uint8_t> sealed = strings::Base64Decode(text);
    if (sealed.empty()) throw exceptions::error(ERROR_INVALID_DATA, "base64decode failed");
    const blob_owner clear{encryption_->Decrypt(sealed.data(), sealed.size()), true};
    return parse_sources(static_cast<const std::uint8_t*>(clear.blob.data), clear.blob.size);
  } catch (const std::exception& e) {
    device_log::write(logger_, log::error, site(151), e, L"Load source data failed (data is probably corrupted).");
    return {};
  }
}

std::wstring device_identifier::GetFingerprint(std::vector<std::string>& changed_sources) {
  changed_sources.clear();
  if (branding::GetThisLegacyProduct() == branding::Product::suite) {
    branding::ProductFromModuleName(branding::GetThisProduct().module_id);
  }
  utils::MidexComponents sources;
  const std::vector<std::uint8_t> id = midex_->Get(2, 16, &sources);
  const std::wstring fresh = strings::BytesToHexW(id.data(), id.size(), false, L"");
  const std::wstring stored = storage_->Load(device_keys::kFingerprint, L"");

  std::wstring answer = fresh;
  if (stored.size() == 32 && stored == fresh) {
    answer = stored;
  } else if (stored.size() == 32) {
    const utils::MidexComponents stored_sources = load_sources();
    for (const auto& [name, value] : stored_sources) {
      const auto now = sources.find(name);
      if (now != sources.end() && now->second != value) changed_sources.push_back(name);
    }
    if (!stored_sources.empty() && changed_sources.size() <= 1) {
      device_log::write(logger_, log::info, site(174), L"Fingerprint source data are updated.");
      answer = stored;
      store_sources(sources, L"Sore updated fingerprint failed");
    } else {
      device_log::write(logger_, log::info, site(178), L"Fingerprint source data changed to much, update it.");
      store_fingerprint(fresh, sources);
    }
  } else {
    device_log::write(logger_, log::debug, site(182), L"Storing the new fingerprint");
    store_fingerprint(fresh, sources);
  }
  const std::lock_guard<std::mutex> guard(fingerprint_lock_);
  fingerprint_ = answer;
  return fingerprint_;
}

std::wstring device_identifier::sister_file_path() {
  return files::CombinePath(files::get_known_folder_path(FOLDERID_ProgramData),
                            L"Tolvar\\{2B94E7C1-5A0D-4F38-9E6B-71C3D8A2F045}\\LC.INI");
}

std::wstring device_identifier::read_sister_id() {
  const std::wstring path = sister_file_path();
  ini::ini_file file;
  if (!file.load(path)) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      device_log::write(logger_, log::warning, sister_site(200),
                        fmt::format(L"Failed to read endpoint id from {}", path));
    }
    return {};
  }
  return file.find_section(L"MID").get_string(L"Value", L"");
}

void device_identifier::write_sister_id(const std::wstring& id) {
  if (branding::GetThisBrand() != branding::Brand::tolvar) return;
  const std::wstring path = sister_file_path();
  ini::ini_file file;
  if (!file.load(path)) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      device_log::write(logger_, log::warning, sister_site(214),
                        fmt::format(L"Failed to read original content of {}", path));
      return;
    }
    file = ini::ini_file();
  }
  try {
    auto& section = file.get_section(L"MID");
    section.set_string(L"Value", id);
    section.set_string(L"XRef", L"Adapters|MID");
    std::vector<std::uint8_t> bytes;
    if (!file.save_to_buffer(bytes)) {
      throw exceptions::error(int(GetLastError()), "Failed to store ini file to memory");
    }
    files_->set_file_content(path, bytes, files::content_create_always);
  } catch (const std::exception& e) {
    device_log::write(logger_, log::warning, sister_site(229), e,
                      fmt::format(L"Failed to store endpoint id to {}", path));
  }
}

std::wstring device_identifier::new_endpoint_id() {
  GUID guid{};
  crypto::create_guid(guid);
  return fmt::format(L"{:08x}-{:04x}-{:04x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}", guid.Data1, guid.Data2,
                     guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                     guid.Data4[5], guid.Data4[6], guid.Data4[7]);
}

std::wstring device_identifier::GetEndpointId() {
  const std::lock_guard<std::mutex> guard(endpoint_lock_);
  if (!endpoint_id_.empty()) return endpoint_id_;
  std::wstring id = storage_->Load(device_keys::kEndpointId, L"");
  const std::wstring sister = read_sister_id();
  if (!sister.empty() && sister != id) {
    id = sister;
    try {
      storage_->Store(device_keys::kEndpointId, id);
    } catch (const std::exception& e) {
      device_log::write(logger_, log::error, site(251), e, L"Store endpoint id failed");
    }
  } else if (sister.empty() && !id.empty()) {
    write_sister_id(id);
  }
  id = strip_quotes(id);
  if (id.size() != 36) {
    id = new_endpoint_id();
    storage_->Store(device_keys::kEndpointId, id);
    write_sister_id(id);
  }
  endpoint_id_ = id;
  return endpoint_id_;
}

void device_identifier::RenewEndpointId() {
  const std::lock_guard<std::mutex> guard(endpoint_lock_);
  const std::wstring id = new_endpoint_id();
  storage_->Store(device_keys::kEndpointId, id);
  write_sister_id(id);
  endpoint_id_ = id;
}

}  // namespace plx
