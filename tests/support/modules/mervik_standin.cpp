// Test library standing in for the engine library "Mervik.dll" as the host calls it: MervikInit, MervikRun
// (ordinal 29) and MervikCleanup each record their call and answer the code the test planned
// (mervik_standin_files.h); the planned code "crash" writes to address zero instead.
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/modules/modules.h"
#include "platform/base/types.h"
#include "tests/support/mervik_standin_files.h"

namespace {

namespace files = plx::testing::mervik_standin_files;

volatile std::uintptr_t g_address_zero = 0;

// The processor's fault itself, not a sanitizer's report of it.
[[gnu::no_sanitize("address", "undefined")]] void WriteToAddressZero() {
  *reinterpret_cast<volatile int*>(g_address_zero) = 0;
}

std::int32_t Answer(const std::string& entry_point) {
  std::filesystem::create_directories(files::calls().parent_path());
  std::ofstream(files::calls(), std::ios::app) << entry_point << '\n';
  std::ifstream plan(files::plan());
  for (std::string name, code; plan >> name >> code;) {
    if (name != entry_point) continue;
    if (code == "crash") WriteToAddressZero();
    return static_cast<std::int32_t>(std::stoul(code, nullptr, 0));
  }
  return 0;
}

std::int32_t MervikInit() { return Answer("MervikInit"); }
std::int32_t MervikRun(LPCWSTR) { return Answer("MervikRun"); }
std::int32_t MervikCleanup() { return Answer("MervikCleanup"); }

}  // namespace

PLX_EXPORT_ORDINAL("MervikCleanup", 27, MervikCleanup);
PLX_EXPORT_ORDINAL("MervikInit", 28, MervikInit);
PLX_EXPORT_ORDINAL("MervikRun", 29, MervikRun);
