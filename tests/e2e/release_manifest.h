// The end-to-end release's manifest (tests/e2e/release/manifest.txt): which files and registry values the
// machine holds after each step of the road, and the comparison of the machine with it. Paths and values
// are read through the machine's Windows calls.
//
// Threading: the test's thread, with its machine attached.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace plx::e2e {

inline constexpr const char* kSteps[] = {"install", "update", "repair", "change"};

struct manifest_entry {
  bool is_file = true;
  std::set<std::string> steps;
  std::wstring where;   // a file's Windows path, or a value's key below HKEY_LOCAL_MACHINE (expanded)
  std::wstring name;    // a value's name
  std::string source;   // a file's source, in the prepared source folder
  std::wstring text;    // a value's text (expanded)
};

// The product's folders and key, as the manifest's symbols name them.
struct product_places {
  std::wstring program = L"C:\\Program Files\\Dorad Software\\Dorad";
  std::wstring setup = L"C:\\Program Files\\Dorad Software\\Dorad\\setup";
  std::wstring data = L"C:\\ProgramData\\Dorad Software\\Dorad";
  std::wstring product_key = L"SOFTWARE\\Dorad Software\\Dorad";
};

// Throws std::runtime_error for a line it cannot read.
std::vector<manifest_entry> read_manifest(const std::filesystem::path& file, const product_places& places = {});

// What a file or value of the manifest is now: "absent", or the first step whose entry it matches, or
// "other" when it matches none.
std::string state_of(const std::vector<manifest_entry>& manifest, const manifest_entry& entry,
                     const std::filesystem::path& sources);

// The differences of the machine from the manifest after `step` (one of kSteps, or "uninstall": nothing of
// the manifest), one readable line each; empty when the machine agrees.
std::vector<std::string> differences(const std::vector<manifest_entry>& manifest, const std::string& step,
                                     const std::filesystem::path& sources);

}  // namespace plx::e2e
