// A GUI log record: what the application object hands to its loggers for one logged event. A plain value,
// copyable member by member; the application object fills the kind and the first two texts.
//
// Thread safety: a value; one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace plx::ui::logs {

struct GuiLogRecord {
  std::int32_t kind = 0;
  std::array<std::wstring, 12> texts;
  std::array<std::pair<std::int32_t, std::int32_t>, 8> values{};
  std::map<std::wstring, std::wstring> items;
  bool first_flag = false;
  bool second_flag = false;
};

}  // namespace plx::ui::logs
