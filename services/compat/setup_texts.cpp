/*
 * Holds two process-wide functions behind one lock and fills text templates. The getters copy the
 * registered function under the lock and call the copy after releasing it, so a slow source does
 * not block others, and one that registers again does not deadlock.
 */
#include "services/compat/setup_texts.h"

#include <mutex>
#include <utility>
#include <vector>

namespace plx::compat {

namespace {

constexpr std::size_t kTextBuffer = 200;

struct Registered {
  std::mutex lock;
  SetupStringSource strings;
  UiInstanceSource ui_instance;
};

Registered& registered() {
  static Registered r;
  return r;
}

}  // namespace

void RegisterEngineServices(SetupStringSource strings, UiInstanceSource ui_instance) {
  Registered& r = registered();
  std::lock_guard guard(r.lock);
  r.strings = std::move(strings);
  r.ui_instance = std::move(ui_instance);
}

std::wstring GetSetupString(std::uint32_t id) {
  SetupStringSource source;
  {
    Registered& r = registered();
    std::lock_guard guard(r.lock);
    source = r.strings;
  }
  std::wstring text;
  if (!source || !source(id, text)) return {};
  return text;
}

std::optional<event_routing::rpc::endpoint_descr> GetUiInstanceName() {
  UiInstanceSource source;
  {
    Registered& r = registered();
    std::lock_guard guard(r.lock);
    source = r.ui_instance;
  }
  if (!source) return std::nullopt;
  return source();
}

std::wstring FormatSetupText(const std::wstring& format, std::initializer_list<std::wstring> arguments) {
  const std::vector<std::wstring> args(arguments);
  std::size_t next = 0;
  const auto take = [&]() -> std::wstring { return next < args.size() ? args[next++] : std::wstring(); };
  std::wstring out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != L'%') {
      out += format[i];
    } else if (format.compare(i, 2, L"%s") == 0) {
      out += take();
      // The loop's own ++i steps over one character, so each branch adds the placeholder's length
      // less one: 1 for "%s", 4 for "%I64u".
      i += 1;
    } else if (format.compare(i, 5, L"%I64u") == 0) {
      out += take();
      i += 4;
    } else if (format.compare(i, 2, L"%%") == 0) {
      out += L'%';
      i += 1;
    } else {
      // A percent sign that starts no known placeholder stays as text: "%d" comes out as "%d" and
      // uses up no argument.
      out += format[i];
    }
  }
  if (out.size() > kTextBuffer - 1) out.resize(kTextBuffer - 1);
  return out;
}

}  // namespace plx::compat
