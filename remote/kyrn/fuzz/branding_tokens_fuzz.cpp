// Fuzz target: the token expansion of node texts and the confinement of the result, over arbitrary texts
// (location, folder value and server value split at NUL bytes). An expansion with empty values leaves the
// text as it was; a location counted inside a folder has that folder, made full, as its leading components,
// and one component more above it is never inside. Full paths read a machine: a fresh one in a temporary
// folder.
#include <cstdint>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/windows.h"
#include "remote/kyrn/branding/core_branding_node.h"
#include "remote/kyrn/paths/folder_confinement.h"

namespace {

std::filesystem::path g_machine;

void Remove() {
  std::error_code ignored;
  std::filesystem::remove_all(g_machine, ignored);
}

std::vector<std::wstring> Split(const std::uint8_t* input, std::size_t size) {
  std::vector<std::wstring> parts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (input[i] == 0 && parts.size() < 3) {
      parts.emplace_back();
    } else {
      parts.back().push_back(static_cast<wchar_t>(input[i]));
    }
  }
  parts.resize(3);
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_machine = std::filesystem::temp_directory_path() / ("tokens_fuzz_machine_" + std::to_string(std::random_device{}()));
  plx::platform::attach_machine(g_machine);
  std::atexit(Remove);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  const std::vector<std::wstring> parts = Split(input, size);
  if (plx::kyrn::ExpandBrandingTokens(parts[0], L"", L"") != parts[0]) std::abort();
  const std::wstring folder = L"C:\\Program Files\\Dorad Software\\Dorad Antivirus\\brandingdata\\av";
  const std::wstring dir = parts[1].empty() ? folder : parts[1];
  const std::wstring location = plx::kyrn::ExpandBrandingTokens(parts[0], dir, parts[2]);
  if (!plx::kyrn::IsInsideFolders(location, {folder})) return 0;
  // Inside: made full, the location begins with the folder and a separator.
  wchar_t full[4096];
  const DWORD n = GetFullPathNameW(location.c_str(), 4096, full, nullptr);
  if (n == 0 || n >= 4096) std::abort();
  const std::wstring prefix = folder + L"\\";
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::towlower(full[i]) != std::towlower(prefix[i])) std::abort();
  }
  // Climbing far enough always leaves it.
  std::wstring climbed = location;
  for (std::size_t depth = 0; depth < 64; ++depth) climbed += L"\\..";
  if (plx::kyrn::IsInsideFolders(climbed, {folder})) std::abort();
  return 0;
}
