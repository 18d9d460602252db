#include "packages/engine/pkg_uat.h"

#include <cstring>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_content.h"
#include "base/files/operations/file_operations.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "base/signing/verified_file.h"
#include "framework/exceptions/exceptions.h"
#include "packages/formats/packed_file.h"
#include "platform/modules/modules.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "settings/error_texts/error_texts.h"

namespace plx::mervik {

namespace {

log::LogSite Site(int line) { return log::LogSite("uat", "7C2E5B1C", line); }

constexpr int kBadFile = 0xA002;

template <class Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

std::u16string ToUtf16(const std::wstring& text) {
  const std::vector<std::uint8_t> bytes = platform::to_utf16le(text);
  std::u16string out(bytes.size() / 2, u'\0');
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

// The text of a reason buffer, up to its first NUL and never past its capacity.
std::wstring ReasonText(const char16_t* buffer) {
  std::size_t length = 0;
  while (length < kUatReasonCapacity && buffer[length] != u'\0') ++length;
  return platform::from_utf16le(reinterpret_cast<const std::uint8_t*>(buffer), length * 2);
}

// A record as the library sees it; the texts live in the view's holder.
struct ViewHolder {
  explicit ViewHolder(const PartRecord& record) : type(ToUtf16(record.type)), name(ToUtf16(record.name)) {
    view.type = type.c_str();
    view.version = record.version;
    view.name = name.c_str();
    view.length = record.length;
    view.time = record.time;
    std::memcpy(view.signature, record.signature.data(), sizeof view.signature);
  }
  std::u16string type;
  std::u16string name;
  PartInfoView view{};
};

// Writes `bytes` under a fresh name "<stem>-<random>.dll" beside `path`, created exclusively.
std::wstring WriteLibrary(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  const std::wstring library =
      files::get_unique_file_name(files::get_parent_directory(path), files::get_file_stem(path) + L"-", L"dll");
  const HANDLE file = CreateFileW(library.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    files::delete_file(library, 1);
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(code), L"set_file_content '{}'", library);
  }
  try {
    files::write_file_content(file, bytes.data(), bytes.size());
  } catch (...) {
    CloseHandle(file);
    files::delete_file(library, 1);
    throw;
  }
  CloseHandle(file);
  return library;
}

}  // namespace

PkgUat::~PkgUat() { Unload(); }

void PkgUat::Unload() {
  updateLatestPartInfo_ = nullptr;
  isVersionForbidden_ = nullptr;
  if (module_) {
    FreeLibrary(module_);
    module_ = nullptr;
  }
  if (!libraryPath_.empty()) {
    files::delete_file(libraryPath_, 5);
    libraryPath_.clear();
  }
}

std::uint32_t PkgUat::Load(const std::wstring& path, const Signature64& expected) {
  Unload();
  try {
    if (!files::file_exists(path)) {
      throw exceptions::error(exceptions::error_formatted, ERROR_FILE_NOT_FOUND, L"Load: '{}' file does not exist.", path);
    }
    // One read: the bytes that carry the expected signature are the bytes unpacked and loaded.
    std::vector<std::uint8_t> bytes;
    if (root::ReadVerifiedFile(path, expected.data(), 2, bytes) != 0) {
      throw exceptions::error(exceptions::error_formatted, kBadFile, L"Load: Unable to verify '{}'.", path);
    }
    int packerCode = 0;
    if (const std::uint32_t code = UnpackBufferInPlace(bytes, &packerCode)) {
      throw exceptions::error(exceptions::error_formatted, static_cast<int>(code), L"Load: Unable to load '{}', error {} (Zlib: {})",
                              path, FormatErrorCode(static_cast<std::int32_t>(code)), packerCode);
    }
    libraryPath_ = WriteLibrary(path, bytes);
    // The copy is loaded while a handle that keeps writers, renames and deletion out holds it, and only once
    // it reads back as the bytes checked.
    root::CGenericFile held;
    std::vector<std::uint8_t> written;
    if (root::ReadFileForSignatureCheck(libraryPath_, held, written) != 0 || written != bytes) {
      throw exceptions::error(exceptions::error_formatted, kBadFile, L"Load: the copy '{}' is not the library checked.",
                              libraryPath_);
    }
    root::detail::RunAfterVerifyHook(libraryPath_);
    module_ = LoadLibraryExW(libraryPath_.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module_) {
      const DWORD code = GetLastError();
      throw exceptions::error(exceptions::error_formatted, static_cast<int>(code),
                              L"Load: LoadLibraryEx of '{}' has failed - {}.", libraryPath_,
                              FormatErrorCode(static_cast<std::int32_t>(code)));
    }
    updateLatestPartInfo_ = Export<UatUpdateLatestPartInfo>(module_, "UpdateLatestPartInfo");
    isVersionForbidden_ = Export<UatIsVersionForbidden>(module_, "IsVersionForbidden");
    return 0;
  } catch (const exceptions::detail::base& e) {
    log::Error(Site(__LINE__), std::string_view(e.what()));
    Unload();
    return static_cast<std::uint32_t>(e.code());
  }
}

bool PkgUat::UpdateLatestPartInfo(const std::wstring& repositoryId, const PartRecord& installed, PartRecord& latest,
                                  std::wstring& reason) {
  log::Info(Site(__LINE__),
            L"UpdateLatestPartInfo: called, repo_id: '{}', part_id: {}, installed_ver: {:x}, latest_ver: {:x}",
            repositoryId, latest.type, installed.version, latest.version);
  if (!updateLatestPartInfo_) return false;
  const std::u16string repository = ToUtf16(repositoryId);
  const ViewHolder installedView(installed);
  ViewHolder latestView(latest);
  char16_t buffer[kUatReasonCapacity] = {};
  if (!updateLatestPartInfo_(repository.c_str(), &installedView.view, &latestView.view, buffer, kUatReasonCapacity)) {
    return false;
  }
  latest.version = latestView.view.version;
  latest.length = latestView.view.length;
  latest.time = latestView.view.time;
  std::memcpy(latest.signature.data(), latestView.view.signature, latest.signature.size());
  reason = ReasonText(buffer);
  log::Warning(Site(__LINE__), L"UpdateLatestPartInfo: {} = {}-{:x} - reason '{}'", latest.type, latest.name,
               latest.version, reason);
  return true;
}

bool PkgUat::UpdateLatestPartInfoSet(PartCandidates& candidates) {
  if (!module_) return false;
  PartCandidates kept;
  bool stopped = false;
  for (auto record = candidates.rbegin(); record != candidates.rend() && !stopped; ++record) {
    kept.insert(*record);
    if (record->function.empty()) continue;
    const auto check = Export<UatVersionCheck>(module_, record->function.c_str());
    if (check && !check()) {
      log::Warning(Site(__LINE__), L"UpdateLatestPartInfoSet: {} = {}-{:x} - reason '{}'", record->type, record->name,
                   record->version, record->reason);
      stopped = true;
    }
  }
  if (stopped) candidates.swap(kept);
  return stopped;
}

bool PkgUat::IsVersionForbidden(const std::wstring& caller, std::uint32_t version, std::wstring& reason) {
  if (!isVersionForbidden_) return false;
  const std::u16string text = ToUtf16(caller);
  char16_t buffer[kUatReasonCapacity] = {};
  const bool forbidden = isVersionForbidden_(text.c_str(), version, buffer, kUatReasonCapacity);
  if (forbidden) reason = ReasonText(buffer);
  return forbidden;
}

}  // namespace plx::mervik
