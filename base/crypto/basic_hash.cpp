#include "base/crypto/basic_hash.h"

#include <new>

#include "base/crypto/md5.h"
#include "base/crypto/sha256.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"

namespace plx::root {

namespace detail {

digest basic_hash::make_digest() const {
  digest result(digest_size());
  if (result.empty()) throw exceptions::error("The digest is not initialized!");
  return result;
}

digest basic_hash::compute(const void* data, std::uint32_t length) {
  digest result = make_digest();
  init();
  update(data, length);
  final(result.data());
  return result;
}

digest basic_hash::final_digest() {
  digest result = make_digest();
  final(result.data());
  return result;
}

namespace {

struct guarded_update_call {
  basic_hash* hash;
  const void* data;
  std::uint32_t length;
};

}  // namespace

DWORD basic_hash::update_guarded(const void* data, std::uint32_t length) {
  guarded_update_call call{this, data, length};
  const DWORD fault = platform::guard_faults(
      [](void* context) {
        auto* c = static_cast<guarded_update_call*>(context);
        c->hash->update(c->data, c->length);
      },
      &call);
  if (fault == 0) return 0;
  SetLastError(ERROR_READ_FAULT);
  return ERROR_READ_FAULT;
}

}  // namespace detail

// The contexts are plain records: allocated zeroed, freed without destructors.
namespace {

template <class Context>
Context* new_context() {
  return new (std::nothrow) Context{};
}

}  // namespace

md5::~md5() { delete context_; }

void md5::init() {
  md5_context* fresh = new_context<md5_context>();
  delete context_;
  context_ = fresh;
  if (context_) md5_init(context_);
}

void md5::update(const void* data, std::uint32_t length) { md5_update(context_, data, length); }

void md5::final(std::uint8_t* out) { md5_final(context_, out); }

sha256::~sha256() {
  if (context_) sha256_finish(context_);
  delete context_;
}

void sha256::init() {
  sha256_context* fresh = new_context<sha256_context>();
  if (context_) sha256_finish(context_);
  delete context_;
  context_ = fresh;
  if (context_) sha256_init(context_);
}

void sha256::update(const void* data, std::uint32_t length) { sha256_update(context_, data, length); }

void sha256::final(std::uint8_t* out) {
  if (!context_ || !context_->block || !out) return;
  sha256_final(context_);
  sha256_digest(context_, out);
  sha256_finish(context_);
}

}  // namespace plx::root
