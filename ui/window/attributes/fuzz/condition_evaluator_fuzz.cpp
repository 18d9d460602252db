// Fuzz target: an element's show_when and enable_when texts (UTF-8, separated by the first NUL byte)
// evaluated on a fixed page with a frame and a nested frame, the application answering every "name()" and
// a configuration provider answering some paths; then every condition of the window, deep. Nothing may
// fault, and the target ends enabled or disabled, visible or collapsed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "platform/base/wide.h"
#include "platform/gui/window_objects.h"
#include "platform/htmlayout.h"
#include "platform/modules/detail/module_table.h"
#include "ui/window/attributes/conditions/conditions.h"

namespace {

const std::map<std::wstring, std::string> k_pages = {
    {L"res:main",
     "<html><body><widget #box type=checkbox checked></widget><input #edit value=1>"
     "<select #choice size=2><option value=a>A</option><option value=b selected>B</option></select>"
     "<p #target rw_context=ctx>target</p><p #other show_when=\"#box\" enable_when=\"#edit:value==1\">o</p>"
     "<frame #frame src=\"res:frame\"></body></html>"},
    {L"res:frame", "<html><body><p #in_frame enable_when=\"!#box\">f</p><frame src=\"res:nested\"></body></html>"},
    {L"res:nested", "<html><body><p #deep>d</p></body></html>"},
};

BOOL CALLBACK serve(HWND window, LPCWSTR uri, UINT, LPVOID) {
  auto it = k_pages.find(uri);
  if (it == k_pages.end()) return FALSE;
  return HTMLayoutDataReady(window, uri, reinterpret_cast<const BYTE*>(it->second.data()),
                            static_cast<DWORD>(it->second.size()));
}

class fixed_accessor : public ConfigAccessor {
 public:
  explicit fixed_accessor(std::wstring text) : text_(std::move(text)) {
    value = {HL_T_STRING, 0, 0.0, text_.c_str()};
  }
  bool SaveFromElement(HELEMENT) override { return true; }
  DWORD LoadIntoElement(HELEMENT) override { return 0; }
  void OnSaveFailed() override {}
  DWORD GetStatus() override { return text_ == L"busy" ? 5 : 0; }

 private:
  std::wstring text_;
};

// Paths of an even length have a value (the path itself, "" for "e", "busy" for "busy").
class path_provider : public ConfigProvider {
 public:
  std::unique_ptr<ConfigAccessor> CreateAccessor(HELEMENT, int, LPCWSTR, LPCWSTR path) override {
    const std::wstring p = path ? path : L"";
    if (p.size() % 2 != 0 && p != L"e") return nullptr;
    return std::make_unique<fixed_accessor>(p == L"e" ? L"" : p);
  }
};

class fuzz_services : public AttributeServices {
 public:
  ConfigProvider* GetConfigProvider() override { return &provider_; }
  std::optional<bool> EvaluateCondition(const std::wstring& condition, HELEMENT) override {
    if (condition.size() % 3 == 0) return std::nullopt;
    return condition.size() % 3 == 1;
  }
  int SaveSetting(const std::wstring&, const void*, DWORD) override { return -1; }
  int LoadSetting(const std::wstring&, void*, DWORD) override { return -1; }

 private:
  path_provider provider_;
};

HWND g_window = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto root = std::filesystem::temp_directory_path() / "condition_evaluator_fuzz_machine";
  setenv("DORAD_MACHINE_ROOT", root.c_str(), 0);
  std::atexit([] { plx::platform::detail::detach_modules_at_exit(); });
  g_window = CreateWindowExW(0, HTMLayoutClassNameW(), L"", 0, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  if (!g_window) std::abort();
  HTMLayoutSetDataLoader(&serve, nullptr);
  const std::string& main = k_pages.at(L"res:main");
  if (!HTMLayoutLoadHtml(g_window, reinterpret_cast<const BYTE*>(main.data()), static_cast<UINT>(main.size()),
                         L"res:main"))
    std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = bytes.find('\0');
  const std::wstring show = plx::platform::from_utf8(bytes.substr(0, nul));
  const std::wstring enable = nul == std::string_view::npos ? L"" : plx::platform::from_utf8(bytes.substr(nul + 1));
  HELEMENT root = nullptr;
  if (HTMLayoutGetRootElement(g_window, &root) != HL_OK || !root) std::abort();
  HELEMENT target = nullptr;
  HTMLayoutSelectElementsW(
      root, L"#target",
      [](HELEMENT e, LPVOID param) -> BOOL {
        *static_cast<HELEMENT*>(param) = e;
        return TRUE;
      },
      &target);
  if (!target) std::abort();
  HTMLayoutSetAttributeByName(target, "show_when", show.c_str());
  HTMLayoutSetAttributeByName(target, "enable_when", enable.c_str());
  fuzz_services services;
  plx::ui::attributes::ApplyConditions(target, root, services);
  plx::ui::attributes::EvaluateConditionsUnder(root, true, services);
  return 0;
}
