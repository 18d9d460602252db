// The body bytes of one answer of the update server: the answer's text, or its file read piece by piece as the
// bytes go out, so that a large file is never copied into memory whole (fresh memory can cost more than the
// transfer itself); narrowed to a range, with one byte flipped where the answer asks.
//
// Thread safety: one connection's thread uses an object; reads of the file are positioned (pread), so several
// objects may read one file at once.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace plx::testing::net {

class answer_body {
 public:
  // With an empty `file` the body is `text`; a file that cannot be opened is an empty body. `corrupt_at` (or
  // -1) counts from the start of the whole body.
  answer_body(std::string text, const std::filesystem::path& file, long long corrupt_at);
  ~answer_body();
  answer_body(const answer_body&) = delete;
  answer_body& operator=(const answer_body&) = delete;

  // The size of the whole body.
  std::size_t size() const { return size_; }
  // From now on only `count` bytes from `from` on go out (both within the whole body).
  void narrow(std::size_t from, std::size_t count);
  // How many bytes go out.
  std::size_t length() const { return count_; }
  // Up to `room` of the bytes that go out, from `offset` of them on, into `out`; how many were copied (0 when
  // the file cannot be read).
  std::size_t read(std::size_t offset, char* out, std::size_t room) const;
  // Every byte that goes out.
  std::string all() const;

 private:
  std::string text_;
  int file_ = -1;
  std::size_t size_ = 0;
  std::size_t from_ = 0;
  std::size_t count_ = 0;
  long long corrupt_at_ = -1;
};

}  // namespace plx::testing::net
