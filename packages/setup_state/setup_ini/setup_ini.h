// The setup state of an installation as it lives in "setup.ini" of its setup folder: identity (GUID, editions,
// product id, build id, cookie), the next installer, a pending delayed installation, and per part the current
// and latest versions with their signatures and install groups. SetupIni is the in-memory image with its reader
// (current and legacy layouts) and its writer, which replaces the file through a flushed ".tmp" copy.
//
// Threading: a plain record without a lock; each user owns its copy. Processes coordinate on the file through
// the INI library's locks and the replace-by-move of Save.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/ini/ini_text.h"

namespace plx::ini {
class ini_file;
}

namespace plx::mervik {

// One version of one part. `version` is a packed version or a bare build or definitions number: 0 unknown,
// -1 invalid.
struct PartVersion {
  std::wstring name;
  std::int32_t version = 0;
  std::int64_t time = 0;
  std::vector<std::uint8_t> dsa;
  bool operator==(const PartVersion&) const = default;
};

struct PartState {
  PartVersion current;
  PartVersion latest;
  std::map<std::wstring, std::int32_t> groups;  // a value above 0 means installed
  bool operator==(const PartState&) const = default;
};

struct NewInstallerInfo {
  std::wstring launcher;
  std::wstring params;
  std::wstring directory;
  bool operator==(const NewInstallerInfo&) const = default;
};

enum class UiStartType : std::int32_t { Silent = 1, Welcome = 2 };
enum class SetupProgressType : std::int32_t { Dialog = 1, Toaster = 2, Nag = 3 };
enum class SetupStartType : std::int32_t { Silent = 2, Progress = 3, ShellIcon = 4 };

struct DelayedPhase {
  std::set<std::wstring> components;
  UiStartType ui_start_type = UiStartType::Silent;
  SetupProgressType setup_progress_type = SetupProgressType::Toaster;
  SetupStartType setup_start_type = SetupStartType::Silent;
  bool operator==(const DelayedPhase&) const = default;
};

class SetupIni {
 public:
  // A fresh record: a new random GUID created now, editions -1, then the persistent identity of the machine.
  SetupIni();

  void Reset();
  void SetSetupFolder(const std::wstring& folder, bool legacy);

  // Reads the file at the ini path in the layout chosen by SetSetupFolder. False, with the record unchanged,
  // when the file cannot be loaded or is damaged (a number that does not convert).
  bool Read();
  // Replaces the file by a new one holding exactly this record; false leaves the old file in place.
  bool Save();
  // Writes the file this record makes to `path` (flushed), for a caller that moves it over the ini path
  // itself; false (with nothing left at `path`) when it cannot be written.
  bool WriteCopy(const std::wstring& path) const;

  std::vector<std::wstring> GetPartNames() const;
  bool GetPartInfo(const std::wstring& part, PartVersion& out) const;
  bool GetLatestPartInfo(const std::wstring& part, PartVersion& out) const;
  bool SetGroupState(const std::wstring& part, const std::wstring& group, std::int32_t value);
  bool IsGroupInstalled(const std::wstring& group) const;

  std::int32_t GetNewEdition() const { return new_edition; }
  std::wstring& ProductId() { return product_id; }
  const std::wstring& ProductId() const { return product_id; }
  NewInstallerInfo& NewInstaller() { return new_installer; }
  const NewInstallerInfo& NewInstaller() const { return new_installer; }
  void SetNewInstaller(const NewInstallerInfo& info) { new_installer = info; }
  void SetDelayedInstallation(bool needed) { delayed_needed = needed; }
  void SetDelayedCmdLine(const std::wstring& command_line) { delayed_command_line = command_line; }
  bool GetDelayedPhase(std::uint8_t phase, DelayedPhase& out) const;
  void SetDelayedPhase(std::uint8_t phase, const DelayedPhase& value) { delayed_phases[phase] = value; }
  void RemoveDelayedPhase(std::uint8_t phase) { delayed_phases.erase(phase); }
  void SetGaCid(const std::wstring& value) { ga_cid = value; }
  void SetPgdwlid(const std::wstring& value) { page_download_id = value; }
  void SetPglpid(const std::wstring& value) { landing_page_id = value; }

  // The GUID that outlives reinstallations, in the product's persistent-storage key. Errors are ignored on
  // load; the save answers whether it wrote everything (Save ignores that answer).
  void LoadPersistentIdentity();
  bool SavePersistentIdentity() const;

  std::wstring setup_folder;
  std::wstring ini_path;
  bool legacy_format = false;
  std::wstring guid;
  std::int64_t guid_created = 0;
  std::wstring persistent_guid;
  std::int64_t persistent_guid_created = 0;
  std::int64_t uninstall_timestamp = 0;
  std::wstring product_id;
  std::int32_t edition = -1;
  std::int32_t new_edition = -1;
  std::int32_t real_edition = -1;
  std::vector<std::int32_t> previous_editions;
  std::wstring sub_edition;
  std::wstring new_sub_edition;
  std::wstring build_id;
  std::wstring cookie;
  NewInstallerInfo new_installer;
  std::wstring psh;
  std::wstring ga_cid;
  // The page-download and landing-page ids of the download: for the run only, never written to the file.
  std::wstring page_download_id;
  std::wstring landing_page_id;
  bool delayed_needed = false;
  std::optional<std::int32_t> session_id;
  std::wstring delayed_command_line;
  std::map<std::uint8_t, DelayedPhase> delayed_phases;
  bool debug = false;
  std::map<std::wstring, PartState> parts;
  // The encoding the file was read in, kept when it is written again.
  ini::ini_encoding encoding = ini::ini_encoding::utf16_le;

 private:
  struct blank_t {};
  explicit SetupIni(blank_t) {}
  bool ReadCurrentFormat(const ini::ini_file& file);
  bool ReadLegacyFormat(const ini::ini_file& file);
};

// A random version-4 GUID as lower-case 8-4-4-4-12 text without braces.
std::wstring NewGuidText();
// The system time in whole seconds since 1970 (0 before).
std::int64_t NowUnixSeconds();

}  // namespace plx::mervik
