// Whole-file helpers of the package tests, through the package code's own disk file object.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "packages/disk_file.h"

namespace plx::mervik::test {

inline void WriteFileBytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  CUFile file;
  ASSERT_TRUE(file.Create(path)) << file.LastError();
  ASSERT_TRUE(file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr));
}

// The file's bytes; empty when it cannot be opened.
inline std::vector<std::uint8_t> FileBytes(const std::wstring& path) {
  CUFile file;
  std::vector<std::uint8_t> bytes;
  if (!file.Open(path)) return bytes;
  bytes.resize(file.GetSize());
  file.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr);
  return bytes;
}

}  // namespace plx::mervik::test
