// The engine's view of one package and of one part: the installed and the latest record side by side, the
// file that holds the current full package or part description, and, for packages, which files must be
// downloaded to reach the latest version (the full package or a chain of diffs) and where a file lies
// inside the package.
//
// Threading: one thread at a time per object.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "packages/descriptions/description_records.h"

namespace plx::root {
class CGenericFile;
}

namespace plx::usn {
class UsnCache;
}

namespace plx::mervik {

namespace PkgReader {
class SfxReader;
}

struct FileEntry {
  std::wstring name;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::array<std::uint8_t, 32> digest{};
  bool decode = false;  // stored through the executable filter
  std::uint32_t filter_flags = 0;  // the executable filter's options a decoded entry is read with
  std::uint32_t filter_extra = 0;
};

// What a user of the held package keeps over it for the rest of the hold (the extraction's mapping of it):
// owned by the package record and dropped before the file it reads is let go.
class HeldPackageReader {
 public:
  virtual ~HeldPackageReader() = default;
};

class PackageInfo {
 public:
  PackageInfo() = default;
  virtual ~PackageInfo() = default;

  std::wstring GetFileName() const;
  bool IsFullMarked() const;
  bool IsFullOkay(const usn::UsnCache* cache = nullptr) const;
  void SetFullAsMarked();
  void SetDownloadBits(const usn::UsnCache* cache = nullptr);
  bool SetDownloadBitsVps9();
  bool GetNextDiff(std::uint32_t* from, std::uint32_t* to, std::uint32_t* size) const;
  // Opens the current package once, denying writers, renames and deletion, checks the bytes read against the
  // record's signature and reads the directory from those same bytes; the file stays held until Release, so
  // entries are read from the file checked. 0 (also when the current package is already held), the open's or
  // read's code, or 0xA002 for a package that fails its check or has no readable directory. A hold of another
  // file or signature (the record or its folder moved on since) is let go and the current package checked.
  std::uint32_t OpenChecked();
  // The held package of OpenChecked, null when none is.
  const root::CGenericFile* HeldFile() const { return held_.get(); }
  // The reader kept over the held package, null when none is; one given while nothing is held is dropped.
  HeldPackageReader* Reader() const { return reader_.get(); }
  void KeepReader(std::unique_ptr<HeldPackageReader> reader);
  // Lets the held package (and its reader) go.
  void Release();
  // The entry of `name` in the checked directory of the current package (OpenChecked first).
  bool FindFile(const std::wstring& name, FileEntry* entry);

  PackageRecord& Current() { return current == 0 ? installed : latest; }
  const PackageRecord& Current() const { return current == 0 ? installed : latest; }

  std::wstring folder = L"c:\\";
  int current = 1;  // 0 installed, 1 latest
  PackageRecord installed;
  PackageRecord latest;
  std::shared_ptr<PkgReader::SfxReader> container;
  std::map<std::uint32_t, bool> download_bits;
  std::map<std::wstring, FileEntry> files;

 private:
  std::shared_ptr<root::CGenericFile> held_;
  std::wstring held_path_;
  Signature64 held_signature_{};
  std::unique_ptr<HeldPackageReader> reader_;

  // Whether `path` is the installed record's package at `version`, unchanged since the cache stored it.
  bool IsInstalledUnchanged(const usn::UsnCache* cache, const std::wstring& path, std::uint32_t version) const;
};

class PartInfo {
 public:
  PartInfo();
  virtual ~PartInfo() = default;
  virtual void GetInstalled(PartRecord* record) const { *record = installed; }
  virtual void GetLatest(PartRecord* record) const { *record = latest; }

  std::wstring GetFileName(bool installed_record) const;
  bool IsInstalledPartVpuOkay();

  std::wstring folder;
  PartRecord installed;
  PartRecord latest;
  std::vector<std::wstring> installed_packages;
  std::vector<std::wstring> latest_packages;
  std::size_t installed_cursor = 0;
  std::size_t latest_cursor = 0;
  bool build_only = false;
  // The servers' latest record was refused (older than the installed or the newest seen one): the part is
  // left as it is.
  bool refused = false;
  std::uint32_t loaded_installed_version = 0xFFFFFFFF;
};

}  // namespace plx::mervik
