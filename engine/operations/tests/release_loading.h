// Puts the release the extraction tests build (C:\release: part "program" 0x0A030010 with the package "core"
// and the special package "plain" of `plain_size` bytes) into a process's package engine, its install script
// loaded through the engine's callback; the program part counts as installed at that version already. Shared
// by the tests and their peers.
#pragma once

#include <cstdint>

#include "engine/process/mervik_process.h"
#include "packages/descriptions/pkg_product.h"

namespace plx::mervik::testing {

// 0, or the status of the part description's load.
inline std::uint32_t LoadRelease(MervikProcess& process, std::uint32_t plain_size) {
  PkgPart description;
  if (const std::uint32_t rc = description.Load(L"C:\\release\\part-pgm-a030010.vpx")) return rc;
  process.PkgLoadProductInfo(L"program", description.script);
  PkgEngine& engine = process.CreatePkgEngine();
  PackageInfo& core = *engine.FindOrCreatePackage(L"core");
  core.folder = L"C:\\release";
  core.latest = description.packages.at(L"core");
  PackageInfo& plain = *engine.FindOrCreatePackage(L"plain");
  plain.folder = L"C:\\release";
  plain.latest.name = L"plain";
  plain.latest.versions = {{1, plain_size}};
  PartInfo& part = *engine.FindOrCreatePart(L"program");
  part.installed.version = part.loaded_installed_version = 0x0A030010;
  return 0;
}

}  // namespace plx::mervik::testing
