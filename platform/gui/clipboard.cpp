// The session's clipboard in the machine root: <root>/clipboard/session-<n>.json records the thread that has
// it open ({"pid", "start", "thread", "window"}) and the formats it holds, each format's bytes lie beside it
// in session-<n>-<format>.bin, and session-<n>.lock serialises every access across the machine's processes.
#include "platform/gui/clipboard.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <json/value.h>
#include <json/writer.h>

#include "platform/base/errors.h"
#include "platform/gui/detail/window_table.h"
#include "platform/machine/detail/host_file_lock.h"
#include "platform/machine/detail/whole_files.h"
#include "platform/machine/machine.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/memory/global_heap.h"
#include "platform/objects/detail/kernel_region.h"
#include "platform/processes/processes.h"

namespace {

namespace fs = std::filesystem;
using namespace plx::platform::detail;

// The start value sits beside the pid because the system reuses pids; the pair tells a new process
// from the ended one that opened the clipboard.
struct opener {
  std::uint32_t pid = 0;
  std::uint64_t start = 0;
  std::uint32_t thread = 0;
  std::uint64_t window = 0;
};

// An empty `open` means that nobody has the clipboard open. The formats stay listed after a close,
// so the data outlives the opener.
struct record {
  std::optional<opener> open;
  std::set<UINT> formats;
};

opener self(HWND window) {
  return {GetCurrentProcessId(), self_start_ticks(), GetCurrentThreadId(), reinterpret_cast<std::uintptr_t>(window)};
}

// The window is left out on purpose of the comparison: a thread may reopen with another window,
// and opened_here can compare against self(nullptr).
bool same_thread(const opener& a, const opener& b) {
  return a.pid == b.pid && a.start == b.start && a.thread == b.thread;
}

// An opener of an ended process holds the clipboard no longer.
bool still_there(const opener& o) {
  if (o.pid == GetCurrentProcessId() && o.start == self_start_ticks()) return true;
  return process_alive(static_cast<std::int32_t>(o.pid), o.start);
}

DWORD own_session() {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return session;
}

fs::path folder() { return plx::platform::current_machine().root() / "clipboard"; }
std::string stem() { return "session-" + std::to_string(own_session()); }
// Text (CF_UNICODETEXT, 13) in session 1 lies in session-1-13.bin.
fs::path data_file(UINT format) { return folder() / (stem() + "-" + std::to_string(format) + ".bin"); }

// When no record can be read, the result is a closed clipboard without formats, which is also the
// state before first use. Format entries that are not unsigned integers are skipped.
record read_record() {
  record r;
  const std::optional<Json::Value> v = read_json_record(folder() / (stem() + ".json"));
  if (!v) return r;
  if (v->isMember("open") && (*v)["open"].isObject()) {
    const Json::Value& o = (*v)["open"];
    r.open = opener{o["pid"].asUInt(), o["start"].asUInt64(), o["thread"].asUInt(), o["window"].asUInt64()};
  }
  for (const Json::Value& f : (*v)["formats"])
    if (f.isUInt()) r.formats.insert(f.asUInt());
  return r;
}

void write_record(const record& r) {
  Json::Value v(Json::objectValue);
  if (r.open) {
    Json::Value& o = v["open"];
    o["pid"] = r.open->pid;
    o["start"] = static_cast<Json::UInt64>(r.open->start);
    o["thread"] = r.open->thread;
    o["window"] = static_cast<Json::UInt64>(r.open->window);
  }
  // The array is assigned explicitly so that an empty set is written as [] and not as null. A
  // closed clipboard holding text becomes {"formats":[13]}, with no "open" member.
  Json::Value& formats = v["formats"] = Json::Value(Json::arrayValue);
  for (UINT f : r.formats) formats.append(f);
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  replace_whole_file(folder() / (stem() + ".json"), Json::writeString(b, v));
}

// Runs `use` on the session's record under the machine-wide lock; the record is written back when `use`
// answers true.
template <typename Use>
void with_record(Use use) {
  std::error_code ec;
  // The folder has to exist before the lock file in it can be created. The lock then lasts until
  // the function returns, so reading, `use` and writing back form one step for other processes.
  fs::create_directories(folder(), ec);
  host_file_lock lock(folder() / (stem() + ".lock"));
  record r = read_record();
  if (use(r)) write_record(r);
}

bool opened_here(const record& r) { return r.open && same_thread(*r.open, self(nullptr)); }

// The blocks this process's threads handed over or were handed, freed when their thread closes or empties
// the clipboard.
struct held_blocks {
  std::mutex lock;
  std::vector<std::pair<DWORD, HGLOBAL>> blocks;  // thread, block
};
held_blocks& held() {
  // Never destroyed, so threads still running during process exit can use it.
  static auto* h = new held_blocks;
  return *h;
}
void hold(HGLOBAL block) {
  held_blocks& h = held();
  std::lock_guard<std::mutex> guard(h.lock);
  h.blocks.emplace_back(GetCurrentThreadId(), block);
}
void free_held() {
  // Blocks are gathered under the lock and freed after it is released. Entries of other threads
  // stay, since those threads may still be using their blocks.
  std::vector<HGLOBAL> freed;
  {
    held_blocks& h = held();
    std::lock_guard<std::mutex> guard(h.lock);
    const DWORD thread = GetCurrentThreadId();
    for (auto it = h.blocks.begin(); it != h.blocks.end();) {
      if (it->first == thread) {
        freed.push_back(it->second);
        it = h.blocks.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (HGLOBAL block : freed) GlobalFree(block);
}

// A file that cannot be opened gives nullopt, while an empty file gives an empty vector;
// GetClipboardData treats just the first as missing data.
std::optional<std::vector<char>> read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

BOOL WINAPI OpenClipboard(HWND owner) {
  if (owner && !find_created_window(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool opened = false;
  with_record([&](record& r) {
    // Refuses only while a different thread of a living process has the clipboard. An entry left
    // by an ended process is overwritten, and the same thread may open again, which replaces the
    // window. Opens are not counted, so one close ends them all.
    if (r.open && still_there(*r.open) && !same_thread(*r.open, self(owner))) return false;
    r.open = self(owner);
    opened = true;
    return true;
  });
  if (!opened) SetLastError(ERROR_ACCESS_DENIED);
  return opened ? TRUE : FALSE;
}

BOOL WINAPI CloseClipboard() {
  bool closed = false;
  with_record([&](record& r) {
    if (!opened_here(r)) return false;
    r.open.reset();
    closed = true;
    return true;
  });
  if (!closed) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  // Handles that this thread got from GetClipboardData, or gave to SetClipboardData, are invalid
  // from here on. The data itself stays in the files for later readers.
  free_held();
  return TRUE;
}

BOOL WINAPI EmptyClipboard() {
  bool emptied = false;
  with_record([&](record& r) {
    if (!opened_here(r)) return false;
    for (UINT format : r.formats) {
      std::error_code ec;
      // The error code overload keeps a file that is already gone from throwing. The clipboard
      // stays open for the calling thread, ready for SetClipboardData.
      fs::remove(data_file(format), ec);
    }
    r.formats.clear();
    emptied = true;
    return true;
  });
  if (!emptied) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  free_held();
  return TRUE;
}

HANDLE WINAPI SetClipboardData(UINT format, HANDLE memory) {
  if (format != CF_UNICODETEXT) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // Only movable blocks are taken over: their size is the data's.
  const SIZE_T size = is_movable_block(memory) ? GlobalSize(memory) : 0;
  // A size of 0 skips the lock and leaves `bytes` null, so fixed blocks and empty ones both end in
  // ERROR_INVALID_HANDLE.
  const void* bytes = size ? GlobalLock(memory) : nullptr;
  if (!bytes) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The bytes are copied before the machine-wide lock is taken; what the caller writes to the
  // block afterwards does not reach the clipboard.
  const std::string data(static_cast<const char*>(bytes), size);
  GlobalUnlock(memory);
  DWORD error = ERROR_SUCCESS;
  with_record([&](record& r) {
    if (!opened_here(r)) {
      error = ERROR_CLIPBOARD_NOT_OPEN;
      return false;
    }
    // The data file is written before the format is listed, so a failed write does not announce a
    // format that has no data.
    if (!replace_whole_file(data_file(format), data)) {
      error = ERROR_NOT_ENOUGH_MEMORY;
      return false;
    }
    r.formats.insert(format);
    return true;
  });
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return nullptr;
  }
  // Ownership passes on success alone; on the failing paths above the caller still has to free its
  // block.
  hold(memory);
  return memory;
}

HANDLE WINAPI GetClipboardData(UINT format) {
  std::optional<std::vector<char>> data;
  bool open = false;
  with_record([&](record& r) {
    open = opened_here(r);
    if (open && r.formats.count(format)) data = read_bytes(data_file(format));
    // Reading changes nothing, so the record is not written back.
    return false;
  });
  if (!open) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (!data) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, data->size());
  if (!block) return nullptr;
  if (void* at = GlobalLock(block)) {
    if (!data->empty()) std::memcpy(at, data->data(), data->size());
    GlobalUnlock(block);
  }
  // Each call makes a new block that belongs to the clipboard: the caller must not free it, and
  // must copy what it needs before this thread closes or empties the clipboard.
  hold(block);
  return block;
}

// Works without opening the clipboard, so the answer can be out of date by the time the caller
// opens it.
BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
  bool available = false;
  with_record([&](record& r) {
    available = r.formats.count(format) != 0;
    return false;
  });
  return available ? TRUE : FALSE;
}
