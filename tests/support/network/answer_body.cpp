// The body of an update server answer (see answer_body.h).
#include "tests/support/network/answer_body.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace plx::testing::net {

answer_body::answer_body(std::string text, const std::filesystem::path& file, long long corrupt_at)
    : text_(std::move(text)), corrupt_at_(corrupt_at) {
  if (file.empty()) {
    size_ = text_.size();
  } else {
    text_.clear();
    file_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (file_ >= 0 && ::fstat(file_, &info) == 0 && S_ISREG(info.st_mode)) size_ = static_cast<std::size_t>(info.st_size);
  }
  count_ = size_;
}

answer_body::~answer_body() {
  if (file_ >= 0) ::close(file_);
}

void answer_body::narrow(std::size_t from, std::size_t count) {
  from_ = std::min(from, size_);
  count_ = std::min(count, size_ - from_);
}

std::size_t answer_body::read(std::size_t offset, char* out, std::size_t room) const {
  if (offset >= count_) return 0;
  const std::size_t start = from_ + offset;
  std::size_t n = std::min(room, count_ - offset);
  if (file_ < 0) {
    std::memcpy(out, text_.data() + start, n);
  } else {
    std::size_t done = 0;
    while (done < n) {
      const ssize_t got = ::pread(file_, out + done, n - done, static_cast<off_t>(start + done));
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    n = done;
  }
  if (corrupt_at_ >= 0) {
    const auto at = static_cast<std::size_t>(corrupt_at_);
    if (at >= start && at < start + n) out[at - start] = static_cast<char>(~out[at - start]);
  }
  return n;
}

std::string answer_body::all() const {
  std::string bytes(count_, '\0');
  bytes.resize(read(0, bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace plx::testing::net
