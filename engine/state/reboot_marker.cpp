// The reboot bookkeeping of the run state: the marker "Reboot.txt" in the persistent data folder (and in the
// installed product's setup folder), the volatile value "MervikUpdatePending", and the deletion of every
// marker at the next boot through the stores of pending file operations.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "engine/state/mervik_state.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "script/transaction/pending_renames_store.h"
#include "script/transaction/rvrt_store.h"
#include "settings/product_paths/product_paths.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("state", "6D2B91E4", __LINE__);
constexpr const wchar_t* kMarkerName = L"Reboot.txt";

std::wstring Marker(const std::wstring& folder) { return files::CombinePath(folder, kMarkerName); }

// The marker in the persistent data folder, then the one in `folder` when that names an existing folder.
std::vector<std::wstring> CandidateMarkers(const wchar_t* folder) {
  std::vector<std::wstring> markers;
  try {
    markers.push_back(Marker(PersistentDataFolder()));
  } catch (const std::exception& e) {
    log::Error(kSite, std::string_view(e.what()));  // a module without a product identity
  }
  if (folder && *folder && files::directory_exists(folder)) markers.push_back(Marker(folder));
  return markers;
}

bool CreateMarker(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash != std::wstring::npos) files::create_directories(path.substr(0, slash));
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    log::Error(kSite, L"SaveState: reboot file '{}' was not created, status {}", path, GetLastError());
    return false;
  }
  CloseHandle(file);
  return true;
}

// Creates (or opens) the volatile key and sets its DWORD value 1; the system error code, or 0.
LSTATUS SetVolatileFlag(const std::wstring& key_path, const wchar_t* value_name) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                   KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  const DWORD one = 1;
  status = RegSetValueExW(key, value_name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
  RegCloseKey(key);
  return status;
}

void SaveRebootValues(bool lumic_enabled) {
  LSTATUS status = ERROR_SUCCESS;
  try {
    status = SetVolatileFlag(ProductRegistrySubkey() + L"\\Volatile", L"MervikUpdatePending");
  } catch (const std::exception&) {
    status = ERROR_INVALID_DATA;  // the product has no registry key
  }
  if (status != ERROR_SUCCESS) {
    log::Error(kSite, "Failed saving information about the restart with error {}", status);
  } else {
    log::Info(kSite, "Reboot saved to registry");
  }
  if (lumic_enabled) {
    const bool sister_brand = branding::GetThisBrand() == branding::Brand::xal;
    SetVolatileFlag(sister_brand ? L"SOFTWARE\\Lumic_Volatile\\xal-av" : L"SOFTWARE\\Lumic_Volatile\\dorad-av", L"");
  }
}

// Adds a pending delete of every marker the store does not yet hold one for; true when the store failed.
template <class Store>
bool ScheduleInStore(const std::vector<std::wstring>& markers) {
  try {
    Store store;
    store.reload(true);
    bool added = false;
    for (const std::wstring& marker : markers) {
      std::vector<std::wstring> pending;
      if (store.find(marker, true, pending)) {
        log::Notice(kSite, L"SaveState: {} already has pending delete of '{}'.", store.name(), marker);
      } else {
        store.add(marker, std::wstring());
        added = true;
      }
    }
    if (added) {
      store.push();
      log::Info(kSite, L"SaveState: push({}) was successfully done.", store.name());
    }
    return false;
  } catch (const std::exception& e) {
    log::Error(kSite, "SaveState: {}", e.what());
    return true;
  }
}

}  // namespace

void MervikState::LoadRebootFlag(const wchar_t* folder) {
  for (const std::wstring& marker : CandidateMarkers(folder)) {
    if (files::file_exists(marker)) {
      reboot_needed = true;
      return;
    }
  }
}

void MervikState::SaveState(const wchar_t* folder) {
  const std::vector<std::wstring> candidates = CandidateMarkers(folder);
  std::wstring marker;
  if (!candidates.empty()) marker = product_installed && candidates.size() == 2 ? candidates[1] : candidates[0];
  const bool reboot = IsRebootNeeded();
  log::Notice(kSite, "SaveState: reboot is {}needed.", reboot ? "" : "not ");
  const bool write =
      reboot && !command_line.HasOption(L"no_reboot_required") && !marker.empty() && !files::file_exists(marker);

  // Every marker that will exist is scheduled for deletion before a new one is made, so that a run ended
  // between the two never leaves a marker that outlives the boot it asks for.
  std::vector<std::wstring> markers;
  for (const std::wstring& candidate : candidates) {
    if (files::file_exists(candidate) || (write && candidate == marker)) markers.push_back(candidate);
  }
  if (!markers.empty()) {
    bool fallback = ScheduleInStore<repository::PendingFileRenameOperationsHelper>(markers);
    if (product_installed) fallback = ScheduleInStore<repository::RvrtHelper>(markers) || fallback;
    if (fallback) {
      for (const std::wstring& path : markers) {
        if (!MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) {
          log::Error(kSite, L"SaveState: MoveFileExW('{}', '') has failed, status {}", path, GetLastError());
        }
      }
    }
  }

  if (write) {
    CreateMarker(marker);
    SaveRebootValues(lumic_enabled);
  }
}

}  // namespace plx::mervik
