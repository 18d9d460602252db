// Message boxes: the record in the machine root and the scripted answers (see message_boxes.h).
#include "platform/gui/dialogs/message_boxes.h"

#include <algorithm>

#include "platform/machine/detail/host_file_lock.h"
#include "platform/machine/detail/json_lines.h"
#include "platform/machine/machine.h"
#include "platform/processes/processes.h"
#include "platform/base/wide.h"

namespace {

using plx::platform::current_machine;

// Every box is written to a log that the machine's processes share, and its answer is looked up in
// the profile by text, falling back to the first button of its type. The log doubles as the turn
// counter for scripted lists: the number of earlier lines with the same text picks the next
// answer, so no count is kept in memory. Writing and reading the log both happen under a
// boxes_lock.
class boxes_lock : public plx::platform::detail::host_file_lock {
 public:
  boxes_lock() : host_file_lock(current_machine().root() / ".message_boxes.lock") {}
};

std::filesystem::path log_file() { return current_machine().root() / "message_boxes.log"; }

int first_button(UINT type) {
  // The low four bits hold the button set and the icon flags start at 0x10, so MB_YESNO with
  // MB_ICONWARNING (0x34) masks to 4 and gives IDYES.
  switch (type & 0x0F) {
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    case MB_CANCELTRYCONTINUE: return IDCANCEL;
    default: return IDOK;
  }
}

std::vector<Json::Value> read_log() { return plx::platform::detail::read_json_lines(log_file()); }

// Under the lock.
std::size_t count_text(const std::string& text) {
  std::size_t n = 0;
  for (const Json::Value& v : read_log()) n += v["text"].asString() == text;
  return n;
}

}  // namespace

int WINAPI MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
  const std::string text_utf8 = plx::platform::to_utf8(text ? text : L"");
  Json::Value line;
  line["process"] = static_cast<Json::UInt>(GetCurrentProcessId());
  line["caption"] = plx::platform::to_utf8(caption ? caption : L"");
  line["text"] = text_utf8;
  line["type"] = static_cast<Json::UInt>(type);
  const Json::Value& answers = current_machine().profile().document["message_boxes"];
  const Json::Value none;
  // Only an object may be indexed by key; otherwise, and for a text without an entry, the answer
  // is a null value, which passes neither type check below.
  const Json::Value& answer = answers.isObject() ? answers[text_utf8] : none;
  std::size_t earlier = 0;  // boxes of this text before this one
  {
    boxes_lock guard;
    // Counted before the append and under the same lock, so a box never counts itself and two
    // processes showing the same text cannot take the same turn.
    if (answer.isArray()) earlier = count_text(text_utf8);
    plx::platform::detail::append_json_line(log_file(), line);
  }
  if (answer.isInt()) return answer.asInt();
  // A list answers the boxes of its text in turn, its last answer once it is used up.
  if (answer.isArray() && !answer.empty()) {
    // With two answers, successive boxes get indexes 0, 1, 1 and so on. The empty list is excluded
    // above because size() - 1 would wrap around.
    const Json::Value& at = answer[Json::ArrayIndex(std::min<std::size_t>(earlier, answer.size() - 1))];
    if (at.isInt()) return at.asInt();
  }
  return first_button(type);
}

namespace plx::platform {

std::vector<message_box_record> recorded_message_boxes() {
  std::vector<message_box_record> out;
  boxes_lock guard;
  for (const Json::Value& v : read_log()) {
    out.push_back({v["process"].asUInt(), from_utf8(v["caption"].asString()), from_utf8(v["text"].asString()),
                   v["type"].asUInt()});
  }
  return out;
}

}  // namespace plx::platform
