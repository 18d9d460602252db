#include "base/crypto/hash_engine.h"

#include <cstring>

#include "base/cpu/padlock.h"
#include "base/root/root_state.h"
#include "platform/windows.h"

namespace plx::root {

namespace {

constexpr std::size_t kScratchBytes = 128;  // the engines' state buffers are at most this large
constexpr std::size_t kSoftwareBelow = 1024;

bool nano_engine() { return (CpuInfo.features.tuning & cpu::kPadlockHashNano) != 0; }

struct engine_call {
  const void* input;
  void* state;
  std::size_t count;
  bool sha256;
};

void run_message(void* context) {
  auto* call = static_cast<engine_call*>(context);
  if (call->sha256)
    detail::padlock_sha256_message(call->input, call->state, call->count);
  else
    detail::padlock_sha1_message(call->input, call->state, call->count);
}

// Copies `bytes` (whole blocks) to the end of the window and lets the engine run into the page after it.
void hash_in_window(hash_engine_context* engine, const std::uint8_t* data, std::size_t bytes) {
  std::uint8_t* at = engine->committed_end - bytes;
  std::memcpy(at, data, bytes);
  engine_call call{at, engine->state, bytes + 1, engine->state_size == 32};
  // The fault at the inaccessible page is the expected end of every run.
  platform::guard_faults(run_message, &call);
}

}  // namespace

bool hash_engine_present() {
  return (CpuInfo.features.features & cpu::kPadlockHash) != 0 || (CpuInfo.features.tuning & cpu::kPadlockHash) != 0;
}

hash_engine_context* hash_engine_create(std::uint32_t block_size, std::uint32_t state_size) {
  const allocation_hooks_record& hooks = AllocationHooks;
  if (!hooks.allocate || !hooks.free) return nullptr;
  void* memory = hooks.allocate(sizeof(hash_engine_context) + kScratchBytes + 15);
  if (!memory) return nullptr;
  std::memset(memory, 0, sizeof(hash_engine_context) + kScratchBytes + 15);
  auto* engine = static_cast<hash_engine_context*>(memory);
  const auto scratch = reinterpret_cast<std::uintptr_t>(engine + 1);
  engine->state = reinterpret_cast<void*>((scratch + 15) & ~std::uintptr_t{15});
  engine->block_size = block_size;
  engine->state_size = state_size;
  if (nano_engine()) return engine;

  const std::size_t page = CpuInfo.page_size;
  if (!hooks.virtual_allocate || !hooks.virtual_free || page == 0 || std::size_t{block_size} * 16 >= page) {
    hooks.free(memory);
    return nullptr;
  }
  const std::size_t window = (page + 16383) / page * page;
  void* base = nullptr;
  if (hooks.virtual_allocate(&base, page + window, MEM_RESERVE, PAGE_NOACCESS) != 0) {
    hooks.free(memory);
    return nullptr;
  }
  void* committed = base;
  if (hooks.virtual_allocate(&committed, window, MEM_COMMIT, PAGE_READWRITE) != 0) {
    hooks.virtual_free(base, 0, MEM_RELEASE);
    hooks.free(memory);
    return nullptr;
  }
  engine->window = static_cast<std::uint8_t*>(base);
  engine->window_length = window;
  engine->committed_end = engine->window + window;
  engine->reserved = page + window;
  return engine;
}

std::size_t hash_engine_process(hash_engine_context* engine, std::uint32_t* state, const void* data,
                                std::size_t blocks) {
  if (!engine || blocks == 0) return 0;
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::memcpy(engine->state, state, engine->state_size);
  std::size_t consumed = 0;
  if (!engine->window) {
    if (engine->state_size == 32)
      detail::padlock_sha256_blocks(p, engine->state, blocks);
    else
      detail::padlock_sha1_blocks(p, engine->state, blocks);
    consumed = blocks * engine->block_size;
  } else {
    std::size_t remaining = blocks * engine->block_size;
    while (remaining >= engine->window_length) {
      hash_in_window(engine, p + consumed, engine->window_length);
      consumed += engine->window_length;
      remaining -= engine->window_length;
    }
    if (remaining >= kSoftwareBelow) {
      hash_in_window(engine, p + consumed, remaining);
      consumed += remaining;
    }
  }
  if (consumed) std::memcpy(state, engine->state, engine->state_size);
  return consumed;
}

void hash_engine_release(hash_engine_context* engine, std::uint32_t flags) {
  if (!engine) return;
  const allocation_hooks_record& hooks = AllocationHooks;
  if (engine->window) {
    if (flags & kHashEngineWipe) std::memset(engine->window, 0, engine->window_length);
    if (hooks.virtual_free) hooks.virtual_free(engine->window, 0, MEM_RELEASE);
  }
  std::memset(engine->state, 0, kScratchBytes);
  if (hooks.free) hooks.free(engine);
}

}  // namespace plx::root
