// The record methods of diff application over one old and one new package: the unchanged copy, the stored
// region, `RMerge` of sorted record files, `ApplyBspatch`, the copy/insert program and the pool step
// (`plxscnPreparePool2`). Each checks the regions it reads from the old package and writes into the new one
// first and returns the record's code, logging as diff application does.
//
// Threading: one object per ApplyDiff call, on its thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "packages/diff/diff_format.h"

namespace plx::mervik {

class DiffMethods {
 public:
  DiffMethods(std::span<const std::uint8_t> old_package, std::span<std::uint8_t> new_package)
      : old_(old_package), new_(new_package) {}

  DWORD Unchanged(const DiffRecord& record);
  DWORD Stored(const DiffRecord& record, std::span<const std::uint8_t> data);
  // Sets the record's new length to the bytes merged.
  DWORD Merge(DiffRecord& record, std::span<const std::uint8_t> data);
  DWORD Bspatch(const DiffRecord& record, std::span<const std::uint8_t> data);
  DWORD Program(const DiffRecord& record, std::span<const std::uint8_t> data);
  DWORD PoolStep(const DiffRecord& record, std::span<const std::uint8_t> data);

 private:
  bool OldRegion(std::uint32_t offset, std::uint64_t length, std::span<const std::uint8_t>* region) const;
  bool NewRegion(std::uint32_t offset, std::uint64_t length, std::span<std::uint8_t>* region) const;
  DWORD PreparePool(const DiffRecord& record, std::span<const std::uint8_t> data);

  std::span<const std::uint8_t> old_;
  std::span<std::uint8_t> new_;
};

}  // namespace plx::mervik
