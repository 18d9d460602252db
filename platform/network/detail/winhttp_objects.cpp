// WinHTTP's handle table, notifications and asynchronous call queues (see winhttp_objects.h).
#include "platform/network/detail/winhttp_objects.h"

#include <unordered_map>

#include "platform/machine/machine.h"
#include "platform/base/wide.h"
#include "platform/network/winhttp/winhttp_handle_counts.h"

namespace plx::platform::detail::winhttp {

namespace {

struct handle_table {
  std::mutex lock;
  std::uintptr_t next = 0x10;
  std::unordered_map<HINTERNET, std::shared_ptr<handle_object>> open;
  plx::platform::winhttp_handle_counts counts;
};
handle_table& table() {
  static auto* t = new handle_table;
  return *t;
}

}  // namespace

void handle_object::notify(DWORD status, void* info, DWORD info_length) {
  WINHTTP_STATUS_CALLBACK cb = nullptr;
  DWORD mask = 0;
  DWORD_PTR value = 0;
  {
    std::lock_guard<std::recursive_mutex> g(lock);
    if (closing_sent) return;
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) closing_sent = true;
    cb = callback;
    mask = notifications;
    value = context;
  }
  if (cb && (mask & status)) cb(handle, value, status, info, info_length);
}

request_object::~request_object() {
  stop_queue();
  wire.reset();
}

void request_object::post(std::function<void()> call) {
  std::lock_guard<std::mutex> g(queue_lock);
  if (queue_stop) return;
  queue.push_back(std::move(call));
  if (!queue_thread.joinable()) {
    queue_thread = std::thread([this] {
      for (;;) {
        std::function<void()> next;
        {
          std::unique_lock<std::mutex> q(queue_lock);
          queue_changed.wait(q, [&] { return queue_stop || !queue.empty(); });
          if (queue.empty()) return;
          next = std::move(queue.front());
          queue.pop_front();
        }
        next();
      }
    });
  }
  queue_changed.notify_all();
}

void request_object::stop_queue() {
  {
    std::lock_guard<std::mutex> g(queue_lock);
    queue_stop = true;
    queue.clear();
  }
  queue_changed.notify_all();
  if (!queue_thread.joinable()) return;
  if (queue_thread.get_id() == std::this_thread::get_id()) {
    queue_thread.detach();
  } else {
    queue_thread.join();
  }
}

HINTERNET add_handle(const std::shared_ptr<handle_object>& object) {
  handle_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  t.next += 4;
  auto* h = reinterpret_cast<HINTERNET>(t.next);
  object->handle = h;
  t.open.emplace(h, object);
  ++t.counts.opened;
  return h;
}

std::shared_ptr<handle_object> find_handle(HINTERNET handle) {
  handle_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.open.find(handle);
  return it == t.open.end() ? nullptr : it->second;
}

std::shared_ptr<handle_object> remove_handle(HINTERNET handle) {
  handle_table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.open.find(handle);
  if (it == t.open.end()) {
    ++t.counts.refused;
    return nullptr;
  }
  auto object = it->second;
  t.open.erase(it);
  ++t.counts.closed;
  return object;
}

std::wstring machine_default_proxy() {
  const Json::Value& v = current_machine().profile().document["network"]["winhttp_proxy"];
  return v.isString() ? from_utf8(v.asString()) : std::wstring();
}

namespace {

bool at_least(DWORD major, DWORD minor) {
  const auto& p = current_machine().profile();
  return p.major_version > major || (p.major_version == major && p.minor_version >= minor);
}
bool windows7_sp1_or_later() {
  const auto& p = current_machine().profile();
  return at_least(6, 2) || (at_least(6, 1) && p.service_pack_major >= 1);
}

}  // namespace

DWORD default_protocols() {
  // Windows 8 and earlier enable SSL 3 and TLS 1.0 unless a program asks for more; TLS 1.1 and 1.2 are on by
  // default from Windows 8.1.
  return at_least(6, 3) ? (WINHTTP_FLAG_SECURE_PROTOCOL_TLS1 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1 |
                           WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2)
                        : (WINHTTP_FLAG_SECURE_PROTOCOL_SSL3 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1);
}

bool protocols_supported(DWORD protocols) {
  constexpr DWORD known = WINHTTP_FLAG_SECURE_PROTOCOL_SSL2 | WINHTTP_FLAG_SECURE_PROTOCOL_SSL3 |
                          WINHTTP_FLAG_SECURE_PROTOCOL_TLS1 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1 |
                          WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  if (protocols & ~known) return false;
  if ((protocols & (WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2)) &&
      !windows7_sp1_or_later())
    return false;
  const auto& p = current_machine().profile();
  if ((protocols & WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3) && !(p.major_version >= 10 && p.build_number >= 20348))
    return false;
  return true;
}

}  // namespace plx::platform::detail::winhttp

namespace plx::platform {

winhttp_handle_counts current_winhttp_handle_counts() {
  auto& t = detail::winhttp::table();
  std::lock_guard<std::mutex> g(t.lock);
  winhttp_handle_counts counts = t.counts;
  counts.open = t.open.size();
  return counts;
}

}  // namespace plx::platform
