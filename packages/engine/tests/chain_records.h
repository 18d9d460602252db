// The engine's records of the diff-chain tests, shared by the tests and their update peer: the part (by default
// "vps") lists the package "name", installed at 0x2E and latest at 0x30, with diffs from 0x2F and 0x2E, both in one folder.
//
// Threading: the thread that runs the engine.
#pragma once

#include <cstdint>
#include <string>

#include "packages/engine/pkg_engine.h"

namespace plx::mervik::testing {

inline PackageInfo& SetChainRecords(PkgEngine& engine, const std::wstring& folder, const Signature64& installed,
                                    const Signature64& latest, std::uint32_t full, std::uint32_t diff2f,
                                    std::uint32_t diff2e, const std::wstring& partType = L"vps") {
  PartInfo* part = engine.FindOrCreatePart(partType);
  part->folder = folder;
  part->latest.type = partType;
  part->latest.name = partType;
  part->latest.version = 0x30;
  part->latest_packages = {L"name"};
  PackageInfo* package = engine.FindOrCreatePackage(L"name");
  package->folder = folder;
  package->current = 1;
  package->installed = {L"name", {{0x2E, 1}}, installed};
  package->latest = {L"name", {{0x30, full}, {0x2F, diff2f}, {0x2E, diff2e}}, latest};
  return *package;
}

}  // namespace plx::mervik::testing
