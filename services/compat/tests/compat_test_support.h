// What the compatibility tests share: the log lines the checks wrote, the engine's English setup strings as
// the registered string source, the engine's answers the conflict checks ask for, and one run of a checker's
// check type to its end.
//
// Threading: the test's main thread.
#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "base/log/tests/recording_logger.h"
#include "engine/gui/setup_gui_notify.h"
#include "services/compat/comp_checker_impl.h"
#include "services/compat/setup_texts.h"

namespace plx::compat::testing {

inline std::string Narrow(const std::wstring& text) {
  std::string out;
  for (const wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Every line logged since the last Clear, wide ones as ASCII.
inline std::vector<std::string> Logged() {
  std::vector<std::string> out;
  for (const auto& call : log::testing::calls_snapshot()) out.push_back(call.text.empty() ? Narrow(call.wide) : call.text);
  return out;
}

inline bool LoggedLine(const std::string& part) {
  for (const std::string& line : Logged()) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

inline void ClearLog() {
  std::lock_guard guard(log::testing::calls_lock());
  log::testing::calls().clear();
}

// The English string table of the engine's resources (engine/resources/mervik_strings.json).
inline const std::map<std::uint32_t, std::wstring>& EnglishStrings() {
  static const auto* table = [] {
    auto* strings = new std::map<std::uint32_t, std::wstring>;
    std::ifstream in(PLX_ENGINE_STRINGS);
    Json::Value doc;
    in >> doc;
    const Json::Value& english = doc["string_tables"]["1033"];
    for (const std::string& id : english.getMemberNames()) {
      const std::string utf8 = english[id].asString();
      std::wstring wide;
      for (std::size_t i = 0; i < utf8.size();) {  // the table's texts are UTF-8 of the BMP
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
          wide += c;
          i += 1;
        } else if ((c & 0xE0) == 0xC0) {
          wide += static_cast<wchar_t>(((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F));
          i += 2;
        } else {
          wide += static_cast<wchar_t>(((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F));
          i += 3;
        }
      }
      (*strings)[static_cast<std::uint32_t>(std::stoul(id))] = wide;
    }
    return strings;
  }();
  return *table;
}

// With `ui_instance`, the product UI's endpoint as well.
inline void RegisterEnglishStrings(UiInstanceSource ui_instance = {}) {
  RegisterEngineServices(
      [](std::uint32_t id, std::wstring& text) {
        const auto found = EnglishStrings().find(id);
        if (found == EnglishStrings().end()) return false;
        text = found->second;
        return true;
      },
      std::move(ui_instance));
}

// The engine's answers the conflict checks ask for: the installed edition and whether a group is installed.
class NotifyDouble final : public mervik::ISetupGuiNotify {
 public:
  std::int32_t edition = -1;
  bool vault_group = true;
  std::vector<std::wstring> asked;

  void SgnGetLogger(log::ILogger**) override {}
  void SgnRefreshObjectMap(mervik::ObjectMap&, const std::wstring&, const std::wstring&, bool, bool) override {}
  void SgnStoreOptions(LocalStorage*) override {}
  void SgnGuiShown() override {}
  bool SgnIsIpmNotOverHttp(LocalStorage*, std::uint32_t) override { return false; }
  int SgnGetString(void*, const wchar_t*, wchar_t*, std::uint32_t) override { return 0; }
  int SgnSetValue(void*, const wchar_t*, const wchar_t*) override { return 0; }
  bool SgnIsConsentNeeded() override { return false; }
  bool SgnHasSettingsPassword() override { return false; }
  bool SgnCheckSettingsPassword(void*, const wchar_t*) override { return false; }
  bool SgnIsGroupSelected(const std::wstring& part, const std::wstring& group, bool installed) override {
    asked.push_back(part + L"/" + group + (installed ? L"/installed" : L""));
    return vault_group;
  }
  bool SgnErUiRequest(const char*, const Json::Value&, Json::Value&, Json::Value&) override { return false; }
  bool SgnIsScreenReaderActive(std::int32_t*) override { return false; }
  std::int32_t SgnGetEdition(void*) override { return edition; }
  int SgnCollectZ4Stats(LocalStorage*) override { return 0; }
  bool SgnOpenProductUi(std::int32_t, const std::wstring&, const std::wstring&) override { return false; }
};

// The issues of one run of `type` over a checker built on `storage`.
inline std::vector<CompIssue> RunChecks(LocalStorage& storage, std::int32_t type, bool migrating = false) {
  CompCheckerImpl checker(&storage, migrating);
  EXPECT_EQ(checker.Start(type), 0);
  checker.WaitUntilEnded();
  return checker.GetIssues();
}

// "id/severity" of each issue, in list order.
inline std::vector<std::string> Ids(const std::vector<CompIssue>& issues) {
  std::vector<std::string> out;
  for (const CompIssue& issue : issues) out.push_back(std::to_string(issue.id) + "/" + std::to_string(issue.severity));
  return out;
}

}  // namespace plx::compat::testing
