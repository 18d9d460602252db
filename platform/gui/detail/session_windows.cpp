// Publication of this process's windows to the machine. A window file is <pid>-<start>-<handle>.json:
// {"handle", "pid", "start", "thread", "session", "class", "title", "block_reason" (only while one is
// registered), "rect" and "client" ([left, top, right, bottom], screen), "style", "ex_style", "visible", "band" ("topmost" or "normal"), "z",
// "foreground", "taskbar" ({"state", "completed", "total"}, only for a window with a taskbar button)}, texts
// UTF-8, replaced whole by a rename whenever one of them changes. Its last picture is
// <pid>-<start>-<handle>.picture: the magic "PLXP", width and height (32 bits each), then the pixels.
#include "platform/gui/detail/session_windows.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <tuple>

#include <json/reader.h>
#include <json/writer.h>

#include "platform/objects/detail/kernel_region.h"
#include "platform/machine/detail/whole_files.h"
#include "platform/gui/detail/taskbar_buttons.h"
#include "platform/gui/detail/window_table.h"
#include "platform/machine/machine.h"
#include "platform/processes/processes.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/base/wide.h"
#include "platform/gui/messages/window_messages.h"
#include "platform/gui/inspection/windows_socket.h"
#include "platform/gui/window_objects.h"
#include "platform/gui/windows/window_foreground.h"

namespace plx::platform::detail {

namespace {

namespace fs = std::filesystem;

constexpr std::uintptr_t k_first_remote = 0x00400004;
constexpr std::uintptr_t k_remote_step = 0x10;
// A process that has not answered a sent message by then is taken as hung; its window does not refuse.
constexpr DWORD k_answer_ms = 30000;
constexpr std::uint32_t k_picture_magic = 0x50584C50;  // "PLXP"

fs::path windows_folder() { return current_machine().root() / "windows"; }

std::string process_stem(DWORD pid, std::uint64_t start) { return std::to_string(pid) + "-" + std::to_string(start); }

std::string handle_text(HWND handle) { return std::to_string(reinterpret_cast<std::uintptr_t>(handle)); }

// The windows this process published, with the text last written for each.
struct published_table {
  std::mutex lock;
  std::map<HWND, std::string> written;
};

published_table& published() {
  static auto* t = new published_table;
  return *t;
}

fs::path window_file(HWND window, const char* extension = ".json") {
  return windows_folder() /
         (process_stem(GetCurrentProcessId(), self_start_ticks()) + "-" + handle_text(window) + extension);
}

// Replaces `file` whole by `bytes`.
void write_whole(const fs::path& file, const void* bytes, std::size_t size) {
  replace_whole_file(file, std::string_view(static_cast<const char*>(bytes), size));
}

struct remote_table {
  std::mutex lock;
  std::map<std::tuple<DWORD, std::uint64_t, std::uintptr_t>, std::uintptr_t> by_owner;
  std::map<std::uintptr_t, session_window> by_handle;
  std::uintptr_t next = k_first_remote;
};

remote_table& remotes() {
  static auto* t = new remote_table;
  return *t;
}

// Gives the window its handle in this process, the same for as long as this process runs.
void name_here(session_window& w) {
  remote_table& t = remotes();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto key = std::make_tuple(w.pid, w.start, reinterpret_cast<std::uintptr_t>(w.owner_handle));
  auto it = t.by_owner.find(key);
  if (it == t.by_owner.end()) {
    it = t.by_owner.emplace(key, t.next).first;
    t.next += k_remote_step;
  }
  w.handle = reinterpret_cast<HWND>(it->second);
  t.by_handle[it->second] = w;
}

std::optional<session_window> read_window_file(const fs::path& file) {
  const std::optional<Json::Value> record = read_json_record(file);
  if (!record) return std::nullopt;
  const Json::Value& v = *record;
  session_window w;
  w.pid = v["pid"].asUInt();
  w.start = v["start"].asUInt64();
  w.owner_handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(v["handle"].asUInt64()));
  w.thread = v["thread"].asUInt();
  w.session = v["session"].asUInt();
  w.class_name = from_utf8(v["class"].asString());
  w.title = from_utf8(v["title"].asString());
  if (v.isMember("block_reason")) w.block_reason = from_utf8(v["block_reason"].asString());
  const Json::Value& rect = v["rect"];
  if (rect.isArray() && rect.size() == 4) {
    w.rect = RECT{rect[0].asInt(), rect[1].asInt(), rect[2].asInt(), rect[3].asInt()};
  }
  const Json::Value& client = v["client"];
  w.client = client.isArray() && client.size() == 4
                 ? RECT{client[0].asInt(), client[1].asInt(), client[2].asInt(), client[3].asInt()}
                 : w.rect;
  w.style = static_cast<LONG>(v["style"].asInt());
  w.ex_style = static_cast<LONG>(v["ex_style"].asInt());
  w.visible = v["visible"].asBool();
  w.topmost = v["band"].asString() == "topmost";
  w.z = v["z"].asInt();
  w.foreground = v["foreground"].asBool();
  const Json::Value& taskbar = v["taskbar"];
  if (taskbar.isObject() && taskbar["state"].isInt() && taskbar["completed"].isUInt64() &&
      taskbar["total"].isUInt64()) {
    w.taskbar_button = true;
    w.taskbar_state = taskbar["state"].asInt();
    w.taskbar_completed = taskbar["completed"].asUInt64();
    w.taskbar_total = taskbar["total"].asUInt64();
  }
  return w;
}

DWORD own_session() {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return session;
}

}  // namespace

void publish_window(HWND window) {
  const std::optional<created_window> w = find_created_window(window);
  if (!w || w->parent) return;  // other processes see top-level windows only
  ensure_listening();
  const std::vector<HWND> order = windows_in_z_order([](const created_window& c) { return !c.parent; });
  const auto place = std::find(order.begin(), order.end(), window);
  Json::Value v;
  v["handle"] = static_cast<Json::UInt64>(reinterpret_cast<std::uintptr_t>(window));
  v["pid"] = static_cast<Json::UInt>(GetCurrentProcessId());
  v["start"] = static_cast<Json::UInt64>(self_start_ticks());
  v["thread"] = static_cast<Json::UInt>(w->thread);
  v["session"] = static_cast<Json::UInt>(own_session());
  v["class"] = to_utf8(w->class_name);
  v["title"] = to_utf8(w->title);
  if (w->block_reason) v["block_reason"] = to_utf8(*w->block_reason);
  Json::Value rect(Json::arrayValue);
  for (LONG side : {w->rect.left, w->rect.top, w->rect.right, w->rect.bottom}) rect.append(static_cast<Json::Int>(side));
  v["rect"] = rect;
  Json::Value client(Json::arrayValue);
  for (LONG side : {w->client.left, w->client.top, w->client.right, w->client.bottom})
    client.append(static_cast<Json::Int>(side));
  v["client"] = client;
  v["style"] = static_cast<Json::Int>(w->style);
  v["ex_style"] = static_cast<Json::Int>(w->ex_style);
  v["visible"] = (w->style & WS_VISIBLE) != 0;
  v["band"] = (w->ex_style & WS_EX_TOPMOST) ? "topmost" : "normal";
  v["z"] = static_cast<Json::Int>(place - order.begin());
  v["foreground"] = holds_foreground(window);
  if (has_taskbar_button(w->ex_style, w->owner, w->parent)) {
    Json::Value taskbar;
    taskbar["state"] = static_cast<Json::Int>(w->taskbar_state);
    taskbar["completed"] = static_cast<Json::UInt64>(w->taskbar_completed);
    taskbar["total"] = static_cast<Json::UInt64>(w->taskbar_total);
    v["taskbar"] = taskbar;
  }
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  const std::string text = Json::writeString(b, v);
  published_table& t = published();
  // The lock orders the writes of one window, so that the last change is the one on disk.
  std::lock_guard<std::mutex> guard(t.lock);
  if (!find_created_window(window)) return;  // destroyed meanwhile
  auto it = t.written.find(window);
  if (it != t.written.end() && it->second == text) return;
  t.written[window] = text;
  write_whole(window_file(window), text.data(), text.size());
}

void unpublish_window(HWND window) {
  {
    published_table& t = published();
    std::lock_guard<std::mutex> guard(t.lock);
    t.written.erase(window);
  }
  std::error_code ec;
  fs::remove(window_file(window), ec);
  fs::remove(window_file(window, ".picture"), ec);
}

void republish_window(HWND window) {
  {
    published_table& t = published();
    std::lock_guard<std::mutex> guard(t.lock);
    if (!t.written.count(window)) return;
  }
  publish_window(window);
}

void republish_z_order() {
  std::vector<HWND> windows;
  {
    published_table& t = published();
    std::lock_guard<std::mutex> guard(t.lock);
    for (const auto& [window, text] : t.written) windows.push_back(window);
  }
  for (HWND window : windows) publish_window(window);
}

void foreground_left(DWORD pid, std::uint64_t start, std::uint64_t handle) {
  const auto window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
  if (pid == GetCurrentProcessId() && start == self_start_ticks()) {
    republish_window(window);
    return;
  }
  // Another process's record: only the mark changes, and only while the record is that window's.
  const fs::path file = windows_folder() / (process_stem(pid, start) + "-" + handle_text(window) + ".json");
  std::optional<Json::Value> record = read_json_record(file);
  if (!record || !(*record)["foreground"].asBool()) return;
  Json::Value& v = *record;
  v["foreground"] = false;
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  const std::string text = Json::writeString(w, v);
  write_whole(file, text.data(), text.size());
}

bool window_published(HWND window) {
  published_table& t = published();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.written.count(window) != 0;
}

void store_last_picture(HWND window, const picture& pixels) {
  if (!window_published(window)) return;
  std::vector<std::uint32_t> bytes;
  bytes.reserve(pixels.pixels.size() + 3);
  bytes.push_back(k_picture_magic);
  bytes.push_back(static_cast<std::uint32_t>(pixels.width));
  bytes.push_back(static_cast<std::uint32_t>(pixels.height));
  bytes.insert(bytes.end(), pixels.pixels.begin(), pixels.pixels.end());
  write_whole(window_file(window, ".picture"), bytes.data(), bytes.size() * sizeof(std::uint32_t));
}

std::optional<picture> read_last_picture(const session_window& window) {
  const fs::path file = windows_folder() / (process_stem(window.pid, window.start) + "-" +
                                            handle_text(window.owner_handle) + ".picture");
  std::ifstream in(file, std::ios::binary);
  std::uint32_t head[3] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof(head)) || head[0] != k_picture_magic) return std::nullopt;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  const std::uint64_t count = static_cast<std::uint64_t>(head[1]) * head[2];
  // The header's size bounds nothing until the file holds that many pixels.
  if (ec || head[1] > 0x7FFF || head[2] > 0x7FFF || size != sizeof(head) + count * 4) return std::nullopt;
  picture out;
  out.width = static_cast<int>(head[1]);
  out.height = static_cast<int>(head[2]);
  out.pixels.resize(static_cast<std::size_t>(count));
  if (!in.read(reinterpret_cast<char*>(out.pixels.data()), static_cast<std::streamsize>(count * 4))) return std::nullopt;
  return out;
}

std::vector<session_window> published_windows() {
  std::vector<session_window> out;
  const DWORD self = GetCurrentProcessId();
  const std::uint64_t self_start = self_start_ticks();
  const DWORD session = own_session();
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(windows_folder(), ec)) {
    if (e.path().extension() != ".json") continue;
    std::optional<session_window> w = read_window_file(e.path());
    if (!w || w->session != session) continue;
    if (w->pid == self && w->start == self_start) {
      w->alive = find_created_window(w->owner_handle).has_value();
      w->handle = w->owner_handle;
    } else {
      w->alive = process_alive(static_cast<std::int32_t>(w->pid), w->start);
      name_here(*w);
    }
    out.push_back(std::move(*w));
  }
  return out;
}

std::vector<session_window> session_windows() {
  std::vector<session_window> out;
  for (session_window& w : published_windows()) {
    if (w.alive) {
      out.push_back(std::move(w));
    } else if (w.pid != GetCurrentProcessId() || w.start != self_start_ticks()) {
      // Its process died without unpublishing.
      const fs::path stem = windows_folder() / (process_stem(w.pid, w.start) + "-" + handle_text(w.owner_handle));
      std::error_code ec;
      fs::remove(fs::path(stem).concat(".json"), ec);
      fs::remove(fs::path(stem).concat(".picture"), ec);
    }
  }
  return out;
}

std::optional<session_window> remote_window(HWND handle) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  if (value < k_first_remote || (value - k_first_remote) % k_remote_step != 0) return std::nullopt;
  remote_table& t = remotes();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto it = t.by_handle.find(value);
  if (it == t.by_handle.end()) return std::nullopt;
  return it->second;
}

bool deliver_to_remote(const session_window& window, bool send, UINT message, WPARAM wparam, LPARAM lparam,
                       LRESULT* result) {
  if (!process_alive(static_cast<std::int32_t>(window.pid), window.start)) return false;
  window_request request;
  request.kind = frame_kind::message;
  request.handle = reinterpret_cast<std::uintptr_t>(window.owner_handle);
  request.code = send ? 1 : 0;
  request.message = message;
  request.wparam = wparam;
  request.lparam = static_cast<std::int64_t>(lparam);
  const std::optional<window_answer> answer = ask_process(window.pid, window.start, request, k_answer_ms, 0);
  if (!answer || answer->status != frame_status::ok) return false;
  if (result) *result = static_cast<LRESULT>(answer->result);
  return true;
}

}  // namespace plx::platform::detail
