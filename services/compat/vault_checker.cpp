#include "services/compat/vault_checker.h"

#include <string>

#include <json/json.h>

#include "base/log/front_end.h"
#include "engine/gui/setup_gui_notify.h"
#include "framework/exceptions/exceptions.h"
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "routing/rpc/generic_event_sender.h"
#include "services/compat/setup_texts.h"

namespace plx::compat {

namespace {

const log::LogSite kSite("cmpch", "51F08B6D", __LINE__);

class CheckerZ4ActiveVault : public CompIssueChecker {
 public:
  CheckerZ4ActiveVault() : CompIssueChecker(27, L"CI_Z4_ACTIVE_VAULT") {}

  int Check(LocalStorage& storage, bool* out) override {
    has_issue_ = false;
    issue_.title.clear();
    issue_.hint.clear();
    try {
      if (storage.notify && !storage.notify->SgnIsGroupSelected(L"program", L"qis_cmp_pwdman", true)) {
        log::Debug(kSite, "CheckerZ4_ActiveVault: qis_cmp_pwdman is not installed!");
        return Report(false, out);
      }
      DWORD session = 0;
      if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) {
        log::Debug(kSite, "CheckerZ4_ActiveVault: ProcessIdToSessionId has failed!");
        return Report(false, out);
      }
      const auto ui = GetUiInstanceName();
      if (!ui) return Report(false, out);
      bool in_use = false;
      Json::Value output;
      if (Ask(*ui, session, "app.vaz.GetVAZState", Json::Value(true), output)) {
        const Json::Value state = output.isObject() ? output["state"] : Json::Value();
        const Json::Value count = output.isObject() ? output["vaultPwdCount"] : Json::Value();
        log::Debug(kSite, "CheckerZ4_ActiveVault: app.vaz.GetVAZState result - {}, {}", Text(state), Text(count));
        in_use = IsInteger(state) && state.isInt() && state.asInt() >= 3 && state.asInt() <= 6 && IsInteger(count) &&
                 (count.type() == Json::uintValue ? count.asUInt64() > 0 : count.asInt64() > 0);
      }
      for (const char* path : {"app.vaz.GetCreditCards", "app.vazNotes.GetNotes"}) {
        if (in_use) break;
        if (!Ask(*ui, session, path, Json::Value(), output)) continue;
        const Json::ArrayIndex count = output.isArray() ? output.size() : 0;
        log::Debug(kSite, "CheckerZ4_ActiveVault: {} result - {}", path, count);
        in_use = count > 0;
      }
      if (!in_use) return Report(false, out);
    } catch (const exceptions::detail::base& error) {
      log::Notice(kSite, "CheckerZ4_ActiveVault: {}", error.what());
      return Report(false, out);
    }
    issue_.params = L"&p_ambitcmpprod=ActiveVault";
    issue_.title = GetSetupString(1236);
    issue_.hint = GetSetupString(1237);
    issue_.severity = 2;
    return Report(true, out);
  }

 private:
  static bool IsInteger(const Json::Value& value) {
    return value.type() == Json::intValue || value.type() == Json::uintValue;
  }

  // A value for the log: a number as it is, anything else by its kind alone.
  static std::string Text(const Json::Value& value) {
    if (IsInteger(value)) {
      return value.type() == Json::uintValue ? std::to_string(value.asUInt64()) : std::to_string(value.asInt64());
    }
    return value.isNull() ? "null" : "?";
  }

  // One request to the UI instance; a refused or failed one is false and the next request goes on.
  static bool Ask(const event_routing::rpc::endpoint_descr& ui, DWORD session, const char* path,
                  const Json::Value& input, Json::Value& output) {
    output = Json::Value();
    Json::Value error;
    try {
      return event_routing::rpc::SendGenericRequest(event_routing::rpc::GetPrimaryEndpoint(), ui, session, path, input,
                                                    output, error, {});
    } catch (const exceptions::detail::base& failure) {
      log::Debug(kSite, "CheckerZ4_ActiveVault: {} failed: {}", path, failure.what());
      return false;
    }
  }
};

}  // namespace

std::shared_ptr<CompIssueChecker> MakeVaultChecker() { return std::make_shared<CheckerZ4ActiveVault>(); }

}  // namespace plx::compat
