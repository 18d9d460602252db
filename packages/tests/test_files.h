// Whole-file helpers of the package tests, through the package code's own disk file object.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "packages/formats/data_packer.h"
#include "packages/files/disk_file.h"
#include "packages/formats/packed_file.h"
#include "tools/sign/file_signer.h"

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

// `plain` packed and signed with a kind-5 footer, as releases carry descriptions.
inline std::vector<std::uint8_t> PackedAndSigned(const std::vector<std::uint8_t>& plain, int packer = kPackerZlib) {
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(PackBuffer(packer, plain, bytes), 0);
  sign::sign_request request;
  request.kinds = {5};
  sign::sign_bytes(bytes, request);
  return bytes;
}

}  // namespace plx::mervik::test
