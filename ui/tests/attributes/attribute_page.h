// The attribute tests' fixture: a machine with the engine and the test pages module (as the dollar and base
// resource modules), a view window of the test's thread showing "res:attributes" with its frame and the
// frame's nested frame (served by the framework's data loader), and the services the attribute language
// asks for: an application evaluator answering from a table, a settings store, and a configuration
// provider over a map of paths that records every request.
//
// Thread safety: the test's thread only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/wide.h"
#include "tests/support/html_view.h"
#include "ui/resources_urls/data_loader.h"
#include "ui/resources_urls/res_loader.h"
#include "ui/tests/support/ui_test_module.h"
#include "ui/window/attributes/attribute_services.h"
#include "ui/window/attributes/element_queries.h"

namespace plx::ui_testing {

// A configuration over a map from path (or, for an element's own binding, its RW value) to a value text.
class map_provider : public ConfigProvider {
 public:
  struct entry {
    std::wstring value;
    DWORD status = 0;
  };
  struct request {
    std::wstring context;  // "<none>" for a null context
    std::wstring path;     // "<element>" for the element's own binding
  };
  std::map<std::wstring, entry> values;
  std::vector<request> requests;
  std::vector<std::wstring> failed_saves;  // keys whose SaveFromElement failed and got OnSaveFailed
  int live_accessors = 0;

  std::unique_ptr<ConfigAccessor> CreateAccessor(HELEMENT element, int, LPCWSTR context, LPCWSTR path) override {
    const std::wstring key = path ? path : plx::ui::attributes::Attribute(element, "RW").value_or(L"");
    requests.push_back({context ? context : L"<none>", path ? path : L"<element>"});
    if (!values.count(key)) return nullptr;
    return std::make_unique<accessor>(*this, key);
  }

 private:
  class accessor : public ConfigAccessor {
   public:
    accessor(map_provider& owner, std::wstring key) : owner_(owner), key_(std::move(key)) {
      ++owner_.live_accessors;
      text_ = owner_.values[key_].value;
      value = {HL_T_STRING, 0, 0.0, text_.c_str()};
    }
    ~accessor() override { --owner_.live_accessors; }
    bool SaveFromElement(HELEMENT element) override {
      HL_VALUE v{};
      HTMLayoutControlGetValue(element, &v);
      if (key_.starts_with(L"fail")) return false;
      owner_.values[key_].value = plx::ui::attributes::ValueText(v);
      return true;
    }
    DWORD LoadIntoElement(HELEMENT element) override {
      const HL_VALUE v{HL_T_STRING, 0, 0.0, text_.c_str()};
      return HTMLayoutControlSetValue(element, &v) == HL_OK ? 0 : 87;
    }
    void OnSaveFailed() override { owner_.failed_saves.push_back(key_); }
    DWORD GetStatus() override { return owner_.values[key_].status; }

   private:
    map_provider& owner_;
    std::wstring key_;
    std::wstring text_;
  };
};

// The application's side: "name()" answers from `answers` (others: no answer), settings in `settings`.
class table_services : public AttributeServices {
 public:
  ConfigProvider* provider = nullptr;
  std::map<std::wstring, bool> answers;
  std::vector<std::wstring> asked;  // "<condition> <id of the element>"
  std::map<std::wstring, std::vector<BYTE>> settings;

  ConfigProvider* GetConfigProvider() override { return provider; }
  std::optional<bool> EvaluateCondition(const std::wstring& condition, HELEMENT element) override {
    asked.push_back(condition + L" " + plx::ui::attributes::Attribute(element, "id").value_or(L"<no id>"));
    auto it = answers.find(condition);
    if (it == answers.end()) return std::nullopt;
    return it->second;
  }
  int SaveSetting(const std::wstring& key, const void* buffer, DWORD size) override {
    const auto* bytes = static_cast<const BYTE*>(buffer);
    settings[key].assign(bytes, bytes + size);
    return 0;
  }
  int LoadSetting(const std::wstring& key, void* buffer, DWORD size) override {
    auto it = settings.find(key);
    if (it == settings.end() || it->second.size() != size) return -1;
    std::copy(it->second.begin(), it->second.end(), static_cast<BYTE*>(buffer));
    return 0;
  }
};

class attribute_page_test : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    install_ui_modules(machine());
    pages_ = std::make_unique<test_pages_loaded>();
    window_ = plx::testing::make_html_window();
    ASSERT_NE(window_, nullptr);
    HTMLayoutSetDataLoader(&ResDataLoader, nullptr);
    reload();
  }
  void TearDown() override {
    if (IsWindow(window_)) DestroyWindow(window_);
    HTMLayoutSetDataLoader(nullptr, nullptr);
    pages_.reset();
    machine_test::TearDown();
  }

  // Shows the page afresh.
  void reload() {
    ResLoader page(L"res:attributes", kResPage);
    ASSERT_TRUE(page.Succeeded());
    ASSERT_TRUE(HTMLayoutLoadHtml(window_, page.Bytes(), page.Size(), L"res:attributes"));
    root_ = plx::testing::root_of(window_);
    ASSERT_NE(find(L"deep_inside"), nullptr) << "the frame and its nested frame loaded";
  }

  // By id anywhere in the window, frames' documents included.
  HELEMENT find(const wchar_t* id) const { return plx::testing::by_id(root_, id); }
  bool disabled(const wchar_t* id) const { return (plx::testing::state_of(find(id)) & STATE_DISABLED) != 0; }
  std::wstring visibility(const wchar_t* id) const { return plx::testing::style_value(find(id), "visibility"); }
  void set_checked(const wchar_t* id, bool checked) const {
    HTMLayoutSetElementState(find(id), checked ? STATE_CHECKED : 0, checked ? 0 : STATE_CHECKED, TRUE);
  }

  HWND window_ = nullptr;
  HELEMENT root_ = nullptr;
  table_services services_;
  map_provider provider_;

 private:
  std::unique_ptr<test_pages_loaded> pages_;
};

}  // namespace plx::ui_testing
