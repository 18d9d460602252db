// The actions that reach beyond the machine's files: "http" sends one GET (into a file, or a HEAD without
// one) or POST (of a text or a file) through the engine's transports, alternating libcurl and WinHTTP over
// its retries; "install-certificate" adds a signed certificate file to a system store of the local machine.
//
// Threading: one thread (see action.h); the attempts and the pauses between them block it.
#pragma once

#include <string>

#include "script/actions/action.h"

namespace plx::repository {

class ActionHttp : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"http"; }
  // Raises plx::exceptions::error without a "url" child.
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // 0; 0xA109 for a status outside 2xx; 0xA107 (connected) or 0xA106 (offline) for a failed transfer; 2 for
  // an unsupported method; a Windows error for a transport or file that cannot be had.
  std::int32_t Execute(ActionContext& context) override;
  std::wstring GetDescription(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mMethod;
  std::wstring mUrl;
  std::wstring mPath;
  std::wstring mArguments;

 private:
  std::int32_t Attempt(ActionContext& context, int number, const std::wstring& url);
};

class ActionInstallCertificate : public ActionGeneric {
 public:
  const wchar_t* GetName() override { return L"install-certificate"; }
  void Load(pugi::xml_node element, ActionContext& context) override;
  void Save(pugi::xml_node element) override;
  // 0; 1 for a file whose signature does not verify; 223 for a file over 16384 bytes; else a Windows error.
  std::int32_t Execute(ActionContext& context) override;
  bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) override;

  std::wstring mPath;
  std::wstring mStore;
};

}  // namespace plx::repository
