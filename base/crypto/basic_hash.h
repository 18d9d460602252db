// The virtual hash interface of the root library and its MD5 and SHA-256 implementations, each owning one
// heap context that `init` replaces. An object belongs to one thread at a time.
#pragma once

#include <cstdint>

#include "base/crypto/digest.h"
#include "platform/base/types.h"

namespace plx::root {

struct md5_context;
struct sha256_context;

namespace detail {

class basic_hash {
 public:
  virtual void init() = 0;
  virtual void update(const void* data, std::uint32_t length) = 0;
  // Writes digest_size() bytes.
  virtual void final(std::uint8_t* out) = 0;
  virtual unsigned digest_size() const = 0;
  virtual ~basic_hash() = default;

  // init, update and final into a new digest. Throws plx::exceptions::error "The digest is not
  // initialized!" when the hash has a digest size of 0.
  digest compute(const void* data, std::uint32_t length);
  // final into a new digest, after the caller's own init and updates; the same check.
  digest final_digest();
  // update, reading `data` under a fault guard: ERROR_READ_FAULT (also the thread's last error) when the
  // memory cannot be read, as with a view of a file that shrank or a device that failed; 0 otherwise. The
  // hash is then unusable until init.
  DWORD update_guarded(const void* data, std::uint32_t length);

 private:
  digest make_digest() const;
};

}  // namespace detail

class md5 final : public detail::basic_hash {
 public:
  md5() = default;
  ~md5() override;
  md5(const md5&) = delete;
  md5& operator=(const md5&) = delete;

  void init() override;
  void update(const void* data, std::uint32_t length) override;
  void final(std::uint8_t* out) override;
  unsigned digest_size() const override { return 16; }

 private:
  md5_context* context_ = nullptr;
};

class sha256 final : public detail::basic_hash {
 public:
  sha256() = default;
  ~sha256() override;
  sha256(const sha256&) = delete;
  sha256& operator=(const sha256&) = delete;

  void init() override;
  void update(const void* data, std::uint32_t length) override;
  // Releases the engine and the block transform afterwards: a second final without init writes nothing.
  void final(std::uint8_t* out) override;
  unsigned digest_size() const override { return 32; }

 private:
  sha256_context* context_ = nullptr;
};

}  // namespace plx::root
