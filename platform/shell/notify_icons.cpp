// The notification area's icons. Each icon of this process is kept in a table here and published as
// <machine root>/tray/<pid>-<start>-<window>-<uid>.json: {"pid", "start", "session", "window", "uid",
// "callback", "tip" (UTF-8), "icon", "icon_resource"}, replaced whole on every change and removed with the icon.
// A record whose process ended is removed by the first reader that finds it.
#include "platform/shell/notify_icons.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include <json/writer.h>

#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/gdi/resource_pictures.h"
#include "platform/machine/detail/whole_files.h"
#include "platform/machine/machine.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/objects/detail/kernel_region.h"
#include "platform/processes/processes.h"

namespace {

namespace fs = std::filesystem;
using plx::platform::tray_icon;

constexpr std::size_t k_tip_chars = 127;

// The process's own icons by window and uID. Shell_NotifyIconW holds the lock over lookup, change
// and file write, so the records on disk follow the order of the changes to the table.
struct icon_table {
  std::mutex lock;  // also orders the writes of the records
  std::map<std::pair<HWND, UINT>, tray_icon> icons;
};

icon_table& table() {
  // Never deleted, so the table and its mutex remain usable by calls made while static objects are
  // being destroyed.
  static auto* t = new icon_table;
  return *t;
}

fs::path tray_folder() { return plx::platform::current_machine().root() / "tray"; }

DWORD own_session() {
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return session;
}

std::uint64_t handle_value(const void* handle) { return reinterpret_cast<std::uintptr_t>(handle); }

// The start time keeps a reused pid from naming the record of an earlier process. Pid 812, start
// 99, window 65 and uid 3 give 812-99-65-3.json.
fs::path record_file(DWORD pid, std::uint64_t start, std::uint64_t window, UINT id) {
  return tray_folder() / (std::to_string(pid) + "-" + std::to_string(start) + "-" + std::to_string(window) + "-" +
                          std::to_string(id) + ".json");
}

fs::path own_record_file(const tray_icon& icon) {
  return record_file(icon.pid, plx::platform::detail::self_start_ticks(), icon.window, icon.id);
}

// Call it with the table's lock held: two writers of one icon could otherwise leave the older
// state in the file.
void publish(const tray_icon& icon) {
  Json::Value v;
  v["pid"] = static_cast<Json::UInt>(icon.pid);
  v["start"] = static_cast<Json::UInt64>(plx::platform::detail::self_start_ticks());
  v["session"] = static_cast<Json::UInt>(own_session());
  v["window"] = static_cast<Json::UInt64>(icon.window);
  v["uid"] = static_cast<Json::UInt>(icon.id);
  v["callback"] = static_cast<Json::UInt>(icon.callback_message);
  v["tip"] = plx::platform::to_utf8(icon.tip);
  v["icon"] = static_cast<Json::UInt64>(icon.icon);
  v["icon_resource"] = static_cast<Json::UInt>(icon.icon_resource);
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  std::error_code ec;
  fs::create_directories(tray_folder(), ec);
  plx::platform::detail::replace_whole_file(own_record_file(icon), Json::writeString(b, v));
}

// The members of `data` that its flags name go into `icon`.
void apply(const NOTIFYICONDATAW& data, tray_icon& icon) {
  if (data.uFlags & NIF_MESSAGE) icon.callback_message = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) {
    icon.icon = handle_value(data.hIcon);
    plx::platform::icon_facts facts;
    // A null icon, or one that describe_icon can't describe, is kept with resource 0, so the
    // resource of a previous icon never remains.
    icon.icon_resource = data.hIcon && plx::platform::describe_icon(data.hIcon, facts) ? facts.resource : 0;
  }
  if (data.uFlags & NIF_TIP) {
    // The search stops at the first zero or after 127 characters, so a tip without a terminator is
    // cut, not overrun.
    const WCHAR* end = std::find(data.szTip, data.szTip + k_tip_chars, L'\0');
    icon.tip.assign(data.szTip, end);
  }
}

}  // namespace

BOOL WINAPI Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data) {
  // cbSize is compared before the window is read, since another size means another layout. These
  // refusals set the last error; the FALSE answers further down don't set it.
  if (!data || data->cbSize != sizeof(NOTIFYICONDATAW) || message > NIM_DELETE ||
      !plx::platform::detail::find_created_window(data->hWnd)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  icon_table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto key = std::make_pair(data->hWnd, data->uID);
  const auto it = t.icons.find(key);
  if (message == NIM_ADD) {
    if (it != t.icons.end()) return FALSE;
    tray_icon icon;
    icon.pid = GetCurrentProcessId();
    icon.window = handle_value(data->hWnd);
    icon.id = data->uID;
    apply(*data, icon);
    publish(t.icons.emplace(key, icon).first->second);
    return TRUE;
  }
  if (it == t.icons.end()) return FALSE;
  if (message == NIM_MODIFY) {
    // Changes only the flagged members of the stored icon; the whole record is then written from
    // it, so the unflagged ones keep their values on disk too.
    apply(*data, it->second);
    publish(it->second);
    return TRUE;
  }
  std::error_code ec;
  // The file name is built from the table's entry, so the file goes before the entry is erased.
  fs::remove(own_record_file(it->second), ec);
  t.icons.erase(it);
  return TRUE;
}

namespace plx::platform {

std::vector<tray_icon> session_tray_icons() {
  std::vector<tray_icon> out;
  const DWORD self = GetCurrentProcessId();
  const std::uint64_t self_start = detail::self_start_ticks();
  const DWORD session = own_session();
  std::error_code ec;
  // With no tray folder yet, the iterator comes out at its end and the list is empty.
  for (const fs::directory_entry& e : fs::directory_iterator(tray_folder(), ec)) {
    if (e.path().extension() != ".json") continue;
    const std::optional<Json::Value> v = plx::platform::detail::read_json_record(e.path());
    // Records of other sessions are skipped before the check for ended processes, so a stale one
    // is left to a reader in its own session.
    if (!v || (*v)["session"].asUInt() != session) continue;
    const DWORD pid = (*v)["pid"].asUInt();
    const std::uint64_t start = (*v)["start"].asUInt64();
    // The caller's own records need no liveness lookup; for others the start goes along with the
    // pid, since a pid may be reused.
    if ((pid != self || start != self_start) && !detail::process_alive(static_cast<std::int32_t>(pid), start)) {
      std::error_code gone;
      fs::remove(e.path(), gone);  // its process ended without removing it
      continue;
    }
    tray_icon icon;
    icon.pid = pid;
    icon.window = (*v)["window"].asUInt64();
    icon.id = (*v)["uid"].asUInt();
    icon.callback_message = (*v)["callback"].asUInt();
    icon.tip = from_utf8((*v)["tip"].asString());
    icon.icon = (*v)["icon"].asUInt64();
    icon.icon_resource = static_cast<WORD>((*v)["icon_resource"].asUInt());
    out.push_back(std::move(icon));
  }
  std::sort(out.begin(), out.end(), [](const tray_icon& a, const tray_icon& b) {
    return std::tie(a.pid, a.window, a.id) < std::tie(b.pid, b.window, b.id);
  });
  return out;
}

}  // namespace plx::platform
