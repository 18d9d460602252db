#include "base/log/module/thread_context.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>

#include "base/storage/process_heap_allocator.h"
#include "base/storage/typed_values.h"
#include "platform/processes/threads/threads.h"

namespace plx::log::context {
namespace {

constexpr const char* tls_index_key = "plx::log::context::TlsIndex";

// This module's copy of the index; 0 until found or created.
std::atomic<std::uint32_t> kept_index{0};
std::mutex creation_lock;

std::uint32_t find_index() noexcept {
  if (const std::uint32_t index = kept_index.load(std::memory_order_acquire)) return index;
  try {
    const std::optional<std::uint32_t> stored = storage::read_process_value<std::uint32_t>(tls_index_key);
    if (stored && *stored != 0) {
      kept_index.store(*stored, std::memory_order_release);
      return *stored;
    }
  } catch (const std::exception&) {
  }
  return 0;
}

std::uint32_t find_or_create_index() noexcept {
  if (const std::uint32_t index = find_index()) return index;
  const std::lock_guard<std::mutex> guard(creation_lock);
  try {
    storage::storage_lock lock;  // no other module creates the slot meanwhile (the lock is reentrant)
    if (const std::uint32_t index = find_index()) return index;
    DWORD slot = TlsAlloc();
    if (slot == 0) {
      // Index 0 stands for "no index" in the storage: keep the next slot instead.
      const DWORD next = TlsAlloc();
      TlsFree(slot);
      slot = next;
    }
    if (slot == TLS_OUT_OF_INDEXES) return 0;
    storage::write_process_value<std::uint32_t>(tls_index_key, slot);
    kept_index.store(slot, std::memory_order_release);
    return slot;
  } catch (const std::exception&) {
    return 0;
  }
}

// The text blocks come from the process heap so that any module of the process can free them.
char* copy_text(const std::string& text) {
  char* block = static_cast<char*>(storage::ProcessHeapAllocator().Allocate(text.size() + 1));
  std::memcpy(block, text.c_str(), text.size() + 1);
  return block;
}

void free_text(const char* text) noexcept { storage::ProcessHeapAllocator().Free(const_cast<char*>(text)); }

}  // namespace

ScopedContext::ScopedContext(const char* ctx) noexcept {
  const std::uint32_t index = find_or_create_index();
  if (index == 0) return;
  try {
    const char* old = static_cast<const char*>(TlsGetValue(index));
    const std::string text = old ? std::string(old) + "::" + (ctx ? ctx : "") : std::string(ctx ? ctx : "");
    char* block = copy_text(text);
    if (!TlsSetValue(index, block)) {
      free_text(block);
      return;
    }
    free_text(old);
    pushed_ = true;
  } catch (const std::exception&) {
  }
}

ScopedContext::~ScopedContext() {
  if (!pushed_) return;
  const std::uint32_t index = find_index();
  if (index == 0) return;
  char* text = static_cast<char*>(TlsGetValue(index));
  if (!text) return;
  char* separator = nullptr;
  for (char* at = std::strstr(text, "::"); at; at = std::strstr(at + 1, "::")) separator = at;
  if (separator) {
    *separator = '\0';  // the text only gets shorter: cut it in place
  } else {
    TlsSetValue(index, nullptr);
    free_text(text);
  }
}

std::string CurrentContext() {
  const std::uint32_t index = find_index();
  if (index == 0) return {};
  const char* text = static_cast<const char*>(TlsGetValue(index));
  return text ? std::string(text) : std::string();
}

}  // namespace plx::log::context
