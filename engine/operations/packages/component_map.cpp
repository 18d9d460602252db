// The shipped components of a part (MervikProcess::BuildComponentMap) and the packages an operation processes
// per part (MervikProcess::BuildPartSelection).
#include <string>
#include <vector>

#include "engine/process/mervik_process.h"
#include "packages/descriptions/package_info.h"
#include "packages/formats/packed_version.h"

namespace plx::mervik {

namespace {

constexpr int kX86 = 1, kX64 = 2, kArm64 = 5;
// A setup part of this major version or older ships only the x86 binaries.
constexpr std::uint32_t kLastX86OnlySetup = 18;

const std::vector<const wchar_t*> kSetupX86 = {L"mervik", L"dolbrack", L"setvane", L"offertool",
                                               L"ruvex", L"dumvor_x86", L"haltrun_x86"};
const std::vector<const wchar_t*> kSetupX64 = {L"mervik_x64", L"dolbrack_x64", L"setvane_x64", L"offertool_x64",
                                               L"ruvex_x64", L"dumvor_x86", L"dumvor_x64", L"haltrun_x64"};
const std::vector<const wchar_t*> kSetupArm64 = {L"dolbrack_arm64", L"setvane_arm64", L"offertool_arm64",
                                                 L"ruvex_arm64", L"mervik_arm64", L"dumvor_arm64", L"haltrun_arm64"};

// The brand runtimes that business editions leave out.
const std::vector<const wchar_t*> kBusinessOmitted = {L"qis_xal_crt_x86", L"qis_xal_crt_x64", L"qis_xal_crt_arm64",
                                                      L"qis_adminclient"};
const std::vector<const wchar_t*> kEdition17Omitted = {L"qis_qnd_crt_x86", L"qis_qnd_crt_x64", L"qis_qnd_crt_arm64"};

ObjectMap SetupMap(const PkgEngine* engine, int platform) {
  ObjectMap map(false);
  const PartInfo* setup = engine ? engine->GetPart(L"setup") : nullptr;
  const bool old_setup = setup && setup->latest.version != kUnknownPackedVersion &&
                         PackedVersionMajor(setup->latest.version) <= kLastX86OnlySetup;
  const std::vector<const wchar_t*>* codes = nullptr;
  if (platform == kX86 || old_setup) {
    codes = &kSetupX86;
  } else if (platform == kX64) {
    codes = &kSetupX64;
  } else if (platform == kArm64) {
    codes = &kSetupArm64;
  }
  if (!codes) return map;
  const std::wstring suffix = L"_" + (engine ? engine->productCode : std::wstring());
  for (const wchar_t* code : *codes) map.Select(code + suffix);
  return map;
}

ObjectMap DefinitionsMap(int platform) {
  ObjectMap map(false);
  const auto set = [&map](const wchar_t* code, bool selected) { map.Set(code, selected ? 1 : 0); };
  set(L"vps_binaries", true);
  set(L"vps_binaries_32", platform == kX86);
  set(L"vps_binaries_64", platform == kX64);
  set(L"vps_binaries_a64", platform == kArm64);
  set(L"vps_defs_common", true);
  set(L"vps_tools_32", platform == kX86);
  set(L"vps_tools_64", platform == kX64);
  set(L"vps_tools_a64", platform == kArm64);
  return map;
}

ObjectMap ProgramMap(int edition) {
  ObjectMap map(true);
  const std::vector<const wchar_t*>* omitted = nullptr;
  if (edition == 14 || edition == 18 || edition == 20) omitted = &kBusinessOmitted;
  if (edition == 17) omitted = &kEdition17Omitted;
  if (omitted) {
    for (const wchar_t* code : *omitted) map.Deselect(code);
  }
  return map;
}

}  // namespace

ObjectMap MervikProcess::BuildComponentMap(const std::wstring& part) {
  if (part == L"setup") return SetupMap(pkg_engine_.get(), state_.native_platform);
  if (part == L"vps") return DefinitionsMap(state_.native_platform);
  if (part == L"program") return ProgramMap(state_.edition);
  return ObjectMap(true);
}

void MervikProcess::BuildPartSelection(const std::set<std::wstring>& parts, SelectionMap& selection) {
  selection.clear();
  for (const std::wstring& part : parts) {
    ObjectMap map(false);
    if (!group_definitions_ || !group_definitions_->CollectSelectedPackages(state_, part, map)) {
      map = BuildComponentMap(part);
    }
    selection.insert_or_assign(part, std::move(map));
  }
}

}  // namespace plx::mervik
