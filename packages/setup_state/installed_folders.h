// Where the installers recorded the installed product: its program, data and setup folders, the program folder
// of the maker's HXB browser, the version text and the setup version, read from the product's registry key
// (and for the Dorad brand from the keys of its older releases). Reads only the registry; keeps nothing.
//
// Threading: any thread.
#pragma once

#include <cstdint>
#include <string>

namespace plx::mervik {

struct InstalledProductFolders {
  std::wstring program_folder;
  std::wstring data_folder;
  std::wstring setup_folder;
  std::wstring hxb_program_folder;
  std::wstring version;
  std::int32_t setup_version = -1;
};

// The first location (default view first, then the 64-bit view) that holds the required values; false when
// none does. Registry errors only move the search on.
bool FindInstalledProductFolders(InstalledProductFolders& found);

// The same with one output per answer; each may be null. Outputs are untouched on false.
bool FindInstalledProductFolders(std::wstring* program_folder, std::wstring* data_folder, std::wstring* setup_folder,
                                 std::wstring* hxb_program_folder, std::wstring* version, std::int32_t* setup_version);

}  // namespace plx::mervik
