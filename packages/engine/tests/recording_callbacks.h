// The package engine's callbacks for tests and their peers: the process object's ten slots answering from the
// records a test gives them, recording what the engine hands back, with a USN cache of their own.
//
// Threading: the thread that runs the engine.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/usn/usn_cache.h"
#include "engine/state/pkg_engine_callbacks.h"

namespace plx::mervik::testing {

// The callbacks of the process object, answering from what the test put in.
class RecordingCallbacks : public IPkgEngine {
 public:
  bool PkgPackageProgress(const std::wstring& name, int) override {
    progress.push_back(name);
    return cancel;
  }
  void PkgLoadProductInfo(const std::wstring& type, const std::vector<std::uint8_t>& script) override {
    scripts[type] = script;
  }
  bool PkgGetPartNames(std::vector<std::wstring>& types) override {
    types = part_names;
    return true;
  }
  bool PkgGetCurrentPartInfo(PartRecord& record) override {
    const auto found = installed.find(record.type);
    if (found == installed.end()) return false;
    record = found->second;
    return true;
  }
  bool PkgSetCurrentPartInfo(const PartRecord& record) override {
    stored_installed[record.type] = record;
    return true;
  }
  bool PkgGetLatestPartInfo(PartRecord& record) override {
    const auto found = stored_latest.find(record.type);
    if (found == stored_latest.end()) return false;
    record = found->second;
    return true;
  }
  bool PkgSetLatestPartInfo(const PartRecord& record) override {
    stored_latest[record.type] = record;
    return true;
  }
  void PkgGetDefinitionsBaseUrl(std::wstring& program, std::wstring& definitions) override {
    ++fallback_asked;
    program = fallback_program;
    definitions = fallback_definitions;
  }
  usn::UsnCache* PkgGetUsnCache() override { return &cache; }

  std::vector<std::wstring> part_names;
  std::map<std::wstring, PartRecord> installed;
  std::map<std::wstring, PartRecord> stored_installed;
  std::map<std::wstring, PartRecord> stored_latest;
  std::map<std::wstring, std::vector<std::uint8_t>> scripts;
  std::vector<std::wstring> progress;
  bool cancel = false;
  std::wstring fallback_program;
  std::wstring fallback_definitions;
  int fallback_asked = 0;
  usn::UsnCache cache;
};

}  // namespace plx::mervik::testing
