// The archive extractor interface: an open archive lists its entry paths (entry_paths.h) and extracts all
// of them below a folder, one of them (a file, or a folder with what lies below it) to a path, or one file
// into memory. Failures throw extractor_exception: the system's or the archive library's code with
// "Cannot open input file \"{}\"" and "Cannot extract file", -1 with every other message.
//
// Threading: an extractor is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"

namespace plx::packers {

class extractor_exception : public exceptions::error {
 public:
  using exceptions::error::error;
};

class extractor_intf {
 public:
  virtual ~extractor_intf() = default;
  virtual const std::vector<std::wstring>& GetEntries() const = 0;
  virtual void ExtractAll(const std::wstring& target_folder) = 0;
  virtual void ExtractToFile(const std::wstring& entry_path, const std::wstring& target_path) = 0;
  virtual std::vector<std::uint8_t> ExtractToBuffer(const std::wstring& entry_path) = 0;
};

}  // namespace plx::packers
