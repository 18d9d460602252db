// A generic file object as the source of the tail searches.
//
// Thread safety: as the file object: one thread at a time.
#pragma once

#include "base/generic_file/generic_file.h"
#include "base/signing/block_search.h"

namespace plx::root {

class file_block_source final : public block_source {
 public:
  explicit file_block_source(CGenericFile& file) : file_(file) {}
  std::uint64_t size() const override { return file_.Size(); }
  bool read_at(std::uint64_t offset, void* buffer, std::uint32_t length) override {
    return file_.ReadAt(DWORD(offset), DWORD(offset >> 32), buffer, length);
  }
  void mark_read_fault() override { file_.SetLastError(30); }

 private:
  CGenericFile& file_;
};

}  // namespace plx::root
