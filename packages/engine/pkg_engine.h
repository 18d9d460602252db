// The package engine as the install-script model meets it: the self-extracting installer's folder, the
// parts it knows with their builds, the engine state and the install process's callbacks, the ".sum" files
// of permanent patches, and the extraction of the embedded-update package into a folder through a file
// transaction (docs/formats/package-files.md for the package).
//
// Threading: one thread, the one that runs the engine's operation.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/state/mervik_state.h"
#include "engine/state/pkg_engine_callbacks.h"
#include "packages/formats/package_file.h"
#include "packages/formats/packed_version.h"
#include "script/context/contexts.h"

namespace plx::mervik {

struct PkgPart {
  std::wstring type;
  std::uint32_t version = kUnknownPackedVersion;  // packed: the description the engine works with
  // The installed version when the installed parts were loaded, before the run changed anything.
  std::uint32_t starting_version = kUnknownPackedVersion;

  // All bits set when the version is unknown.
  std::uint32_t Build() const { return PackedVersionBuild(version); }
};

// The context of one extraction run: its own file transaction collects the staged files.
class ExtractContext : public repository::ActionContext {
 public:
  std::wstring mPackageName;
  std::int32_t mExtractMode = repository::Immediately;
};

class PkgEngine {
 public:
  PkgEngine(MervikState& state, IPkgEngine* callback) : state_(state), callback_(callback) {}

  void SetSfxDir(const std::wstring& folder) { sfx_dir_ = folder; }
  const std::wstring& GetSfxDir() const { return sfx_dir_; }
  // The part or null.
  const PkgPart* GetPart(const std::wstring& type) const;
  void SetPart(const PkgPart& part) { parts_[part.type] = part; }

  // True when `path`.sum ("PermaPatch": "Build", "Product", "MD5") describes a permanent patch of the
  // current program build and product whose MD5 is the file's.
  bool ReadSumFile(const std::wstring& path) const;

  // Extracts "emu-<build>.vpx" of the self-extracting folder into `folder` (set as %EMUPATH%): 0; 1 without
  // a program part or folder; 2 without the package; 0xA002 for a package whose signature fails or whose
  // entries lack data or name a place outside the folder (nothing is written); else the first failure of a
  // file. What was staged is committed whatever the result.
  std::int32_t ExtractEmUpdates(const wchar_t* folder);
  // One entry of the package: skipped when unchanged, else written beside its destination, checked and
  // staged in the context's transaction. 0, 87 for no context, 0xA002 for an MD5 mismatch, 13 when the
  // executable filter fails, else the failing step's Windows error.
  std::int32_t ExtractFileFromPackage(const PackageEntry& entry, std::uint8_t* data, ExtractContext* context);

  MervikState& state() { return state_; }

 private:
  MervikState& state_;
  IPkgEngine* callback_;
  std::wstring sfx_dir_;
  std::map<std::wstring, PkgPart> parts_;
};

}  // namespace plx::mervik
