// The package engine: for the installed product and for the latest one the update servers offer, the parts
// ("setup", "program", "vps", "vusk2") and the packages they list, and every operation on them: loading the
// installed and the latest descriptions, bringing packages up to date by diffs or full downloads, choosing
// the update server or local mirror of each download, copying a self-extracting package set into the setup
// folder and removing obsolete files. Besides, the self-extracting folder's embedded-update package, put on
// disk through a file transaction (docs/formats/package-files.md for the package), and the ".sum" files of
// permanent patches.
//
// The process object creates one engine with its run state, its callbacks (may be null) and the shared
// download wrapper; the records of `parts` and `packages` are created once and live as long as the engine.
//
// Threading: one thread at a time (the run's main thread or the thread of a GUI operation); no lock of its
// own. The download wrapper's tables are used unlocked.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/state/mervik_state.h"
#include "engine/state/pkg_engine_callbacks.h"
#include "net/download/dld_wrapper.h"
#include "packages/descriptions/object_map.h"
#include "packages/descriptions/package_info.h"
#include "packages/formats/package_file.h"
#include "packages/formats/packed_version.h"
#include "script/context/contexts.h"

namespace plx::mervik {

// What a loading, copy or clean-up operation applies to. For each product file ("prod-pgm.vpx" of the part
// type "program", "prod-vps.vpx" of "vps"): 0 skip it; 1 download it in the update modes; 2 never download it;
// 3 always download it; in every case but 0 it is then read from the source folder.
struct PartRequest {
  int programProduct = 0;
  int vpsProduct = 0;
  std::set<std::wstring> partTypes;
};

// The part-name set the setup operations hand over: both modes 0 and no part when default-constructed.
using PartNameSet = PartRequest;

// Which packages of each part are wanted; a part without an entry has every package selected.
using SelectionMap = std::map<std::wstring, ObjectMap>;

// The context of one extraction run: its own file transaction collects the staged files.
class ExtractContext : public repository::ActionContext {
 public:
  std::wstring mPackageName;
  std::int32_t mExtractMode = repository::Immediately;
};

inline constexpr std::uint32_t kPkgInvalidSignature = 0xA001;
inline constexpr std::uint32_t kPkgCancelled = 0xA104;
inline constexpr std::uint32_t kPkgCopyFailed = 0xA10B;

class PkgEngine {
 public:
  enum Mode : int { ModeUpdate = 0, ModeSfxOnly = 1, ModeSfxUpdate = 2 };
  enum Source : int { ModeInstalled = 0, ModeLatest = 1 };

  PkgEngine(MervikState& state, IPkgEngine* callbacks, std::shared_ptr<downloader::DldWrapper> downloadWrapper);
  virtual ~PkgEngine();
  PkgEngine(const PkgEngine&) = delete;
  PkgEngine& operator=(const PkgEngine&) = delete;

  // Mode and source; the product code only when `productCode` is neither null nor empty.
  void SetEngineState(int mode, int source, const wchar_t* productCode);
  // A null or empty path changes nothing; otherwise the folder is kept and created with its ancestors.
  void SetSetupDir(const wchar_t* path);
  // Kept only when the path names an existing folder.
  void SetSfxDir(const wchar_t* path);
  const std::wstring& GetSfxDir() const { return sfxFolder; }
  // The setup folder in ModeUpdate, the sfx folder in ModeSfxOnly and ModeSfxUpdate, empty otherwise.
  std::wstring GetSourceDir() const;
  // Exact lookup; null for a null text or an unknown type.
  PartInfo* GetPart(const wchar_t* type) const;
  PartInfo* GetPart(const std::wstring& type) const { return GetPart(type.c_str()); }
  // The record of the type or name, created when absent (a new package shares the run's container reader);
  // null when memory runs out.
  PartInfo* FindOrCreatePart(const std::wstring& type);
  PackageInfo* FindOrCreatePackage(const std::wstring& name);

  // The number of selected packages that have a record, over the requested parts; `selection` may be null.
  int CountSelectedGroups(const SelectionMap* selection, const PartRequest& request);
  // The run's edition when it is set and a business edition (14, 17, 18, 20); otherwise the installation
  // identity's edition (false when it does not load or is unset).
  bool IsBusinessEdition() const;
  // By the program part's loaded installed version; false when it is unknown.
  bool IsProgramBuildAtMost1995() const;
  bool IsProgramMajorAtMost11(bool onlyInModeUpdate) const;
  bool IsProgramMajorBelow19(bool onlyInModeUpdate) const;
  // The same two rules over a packed program version; false for an unknown one.
  static bool IsMajorAtMost11(std::uint32_t version);
  static bool IsMajorBelow19(std::uint32_t version);
  // True when `path`.sum ("PermaPatch": "Build", "Product", "MD5") describes a permanent patch of the
  // installed program or definitions build and of this product whose MD5 is the file's. A "Build" that is
  // no number raises std::invalid_argument, one too large std::out_of_range.
  bool ReadSumFile(const wchar_t* path) const;
  bool ReadSumFile(const std::wstring& path) const { return ReadSumFile(path.c_str()); }
  // Definitions downloads prefer the URL class "vpslite" from now on.
  void SetDelayedInstallation(bool ignored);

  // The installed side from the setup state's records and the setup folder's part files: the status of the
  // last step (87 without callbacks).
  std::uint32_t LoadInstalledParts();
  // The latest side: the requested product files, their update assistant, every part type's latest record and
  // the requested parts' files; 0 or the status of the step that ended the load.
  std::uint32_t LoadLatestProdAndParts(const PartRequest& request, bool useUpdateAssistant, std::wstring& reason);

  // Brings the packages of the requested parts to their latest versions (pkg_engine_update.cpp).
  std::uint32_t UpdateParts(const SelectionMap& selection, const PartRequest& request,
                            const std::set<std::wstring>& latestToInstalled);
  std::uint32_t UpdatePartVPXs(const std::wstring& partType, const ObjectMap* selection, bool latestToInstalled);
  std::uint32_t UpdateVPXs(const ObjectMap* selection, PartInfo* part, bool useVersionSwitch, bool latestToInstalled,
                           bool fromMirror, bool forceFull);
  std::uint32_t UpdateToFull(PackageInfo* package, PartInfo* part, bool useVersionSwitch, bool fromMirror,
                             bool forceFull);

  // The self-extracting copy and the clean-up (pkg_engine_sfx.cpp).
  std::uint32_t CopyPackage(const std::wstring& fileName, bool checkSignature, bool onlyWhenPresent);
  std::uint32_t SfxCopyDefinitionFiles(const PartRequest& request);
  std::uint32_t SfxCopyVPXs(const SelectionMap& selection);
  std::uint32_t DeleteObsoleteFiles(const PartRequest& request);

  // Server choice (pkg_engine_servers.cpp): 0 when a usable URL class for the part type is current.
  std::uint32_t ChooseServer(const std::wstring& partType);
  std::uint32_t ChooseMirrorServer(const std::wstring& partType);
  // "smbupd.def" of the source folder: 0; 50 outside the business editions; 1168 without the file; 13 when it
  // does not load or is enabled without URLs.
  std::uint32_t LoadMirrorsDef();
  // Keeps "servers.def" of the source folder loadable (its ".lkg" and ".vpx" copies, the fallback URLs, a
  // fetch) and, with `refresh`, refreshes it from the network.
  std::uint32_t LoadServersDef(bool refresh, bool business);
  // Into the source folder under `fileName`, through the current class of the mirror or servers table;
  // `knownSize` is the size a signed description gives the file (0 when none), which bounds the download.
  std::uint32_t DownloadFile(const std::wstring& fileName, bool useVersionSwitch, bool fromMirror, bool resume,
                             bool compressed, const std::vector<std::uint8_t>& expected, std::uint64_t knownSize = 0);
  std::uint32_t DownloadToMemory(const std::wstring& fileName, std::vector<std::uint8_t>& out, bool useVersionSwitch,
                                 bool fromMirror, const std::vector<std::uint8_t>& expected,
                                 std::uint64_t knownSize = 0);
  // The relative URL path of a download: the name, or "~o_o~/<version switch>/<name>" when asked for and the
  // run's version-switch text is not empty.
  std::wstring RelativeUrlPath(const std::wstring& fileName, bool useVersionSwitch) const;
  // The two attempts of a part's download, mirror first: `attempt` runs for each server choice that
  // succeeded (with the mirror flag), `choiceFailed` for each that did not; stops at the first 0 and answers
  // the status of the last attempt.
  std::uint32_t RunServerAttempts(const std::wstring& partType, const std::function<void(std::uint32_t)>& choiceFailed,
                                  const std::function<std::uint32_t(bool fromMirror)>& attempt);

  // Extracts "emu-<build>.vpx" of the self-extracting folder into `folder` (set as %EMUPATH%): 0; 1 without
  // a program part or folder; 2 without the package; 0xA002 for a package whose signature fails or whose
  // entries lack data or name a place outside the folder (nothing is written); else the first failure of a
  // file. What was staged is committed whatever the result.
  std::int32_t ExtractEmUpdates(const wchar_t* folder);
  // One entry of the package: skipped when unchanged, else written beside its destination, checked and
  // staged in the context's transaction. 0, 87 for no context, 0xA002 for an MD5 mismatch, 13 when the
  // executable filter fails, else the failing step's Windows error.
  std::int32_t ExtractFileFromPackage(const PackageEntry& entry, std::uint8_t* data, ExtractContext* context);

  int mode = ModeUpdate;
  int source = ModeLatest;
  std::wstring productCode;
  std::wstring setupFolder;
  std::wstring sfxFolder;
  std::wstring dataFolder;  // the installed product's data folder, as detection found it
  std::shared_ptr<downloader::DldWrapper> downloadWrapper;
  MervikState& state;
  IPkgEngine* callbacks;
  bool delayedInstallation = false;
  std::map<std::wstring, std::unique_ptr<PartInfo>> parts;
  std::map<std::wstring, std::unique_ptr<PackageInfo>> packages;

 private:
  bool InUpdateMode() const { return mode == ModeUpdate || mode == ModeSfxUpdate; }
  // ReadSumFile with a malformed "Build" logged and taken as false.
  bool SumFileApplies(const std::wstring& path) const;
  // The program part's loaded installed version, or kUnknownPackedVersion.
  std::uint32_t ProgramVersion() const;
  // The setup state's installed (`latest` false) or newest-seen latest record of a part type with a known
  // version; none without callbacks, for an online installer or in ModeSfxOnly.
  std::optional<PartRecord> StateRecord(const std::wstring& type, bool latest) const;
};

}  // namespace plx::mervik
