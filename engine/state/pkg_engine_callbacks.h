// IPkgEngine: what the package engine asks of the install process object that owns it: progress and
// cancellation per package, the install script of each loaded part, the part records of the setup state,
// the fallback server URLs and the USN cache. The process object implements it; the engine holds a
// pointer that may be null.
//
// Threading: called on the thread of the package engine's operation; implementations take no lock of
// their own for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/usn/usn_cache.h"
#include "packages/descriptions/description_records.h"

namespace plx::mervik {

class IPkgEngine {
 public:
  // Shows the package being updated on the progress and steps it; true when the user cancelled. The engine
  // passes 0 as `reserved`.
  virtual bool PkgPackageProgress(const std::wstring& package_name, int reserved) = 0;
  // The install script of a loaded part: loads the product definitions with the part's product XML.
  virtual void PkgLoadProductInfo(const std::wstring& part_type, const std::vector<std::uint8_t>& script) = 0;
  // The part types recorded in the setup state.
  virtual bool PkgGetPartNames(std::vector<std::wstring>& part_types) = 0;
  // Fills name, version, length, time and signature of the installed part of `record.type`; false when the
  // setup state has no such part.
  virtual bool PkgGetCurrentPartInfo(PartRecord& record) = 0;
  virtual bool PkgSetCurrentPartInfo(const PartRecord& record) = 0;
  // A second entry answering as PkgGetPartNames.
  virtual bool PkgGetPartNamesAgain(std::vector<std::wstring>& part_types) { return PkgGetPartNames(part_types); }
  virtual bool PkgGetLatestPartInfo(PartRecord& record) = 0;
  virtual bool PkgSetLatestPartInfo(const PartRecord& record) = 0;
  // The built-in base URLs of the program and the definitions servers.
  virtual void PkgGetDefinitionsBaseUrl(std::wstring& program_url, std::wstring& definitions_url) = 0;
  virtual usn::UsnCache* PkgGetUsnCache() = 0;

 protected:
  // Never deleted through the interface: the process object owns itself.
  ~IPkgEngine() = default;
};

}  // namespace plx::mervik
