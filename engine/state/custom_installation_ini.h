// The custom installation settings an administrator or distributor presets a setup with: product
// properties to write, install groups to select per part, default states of the offers' check boxes,
// statistics values and options, read from one INI file ("CustomInstallation.ini" of a self-extracting
// container, or the file the command line names).
//
// Threading: a plain value; one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace plx::mervik {

class CustomInstallationIni {
 public:
  CustomInstallationIni() = default;

  // True when the file was read and parsed; every map then holds the file's content. False when it could
  // not be read: the maps keep what they held.
  bool Load(const std::wstring& path);

  std::map<std::wstring, std::wstring> properties;                      // "Properties"
  std::map<std::wstring, std::int32_t> offer_defaults;                  // "OffersCheckboxDefault"
  std::map<std::wstring, std::map<std::wstring, bool>> group_selections;  // part name to group to selected
  std::map<std::wstring, std::wstring> stats;                           // "Stats"
  std::map<std::wstring, std::wstring> options;                         // "Options"
};

}  // namespace plx::mervik
