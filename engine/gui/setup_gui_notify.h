// What the setup GUI tells and asks the run: the chosen options and group selections, settings values, the
// settings password, the edition, and requests to other processes of the installed product. The order of
// the operations is part of the interface.
//
// Threading: called on the GUI thread while the run waits for the GUI, or on the run's main thread.
#pragma once

#include <cstdint>
#include <string>

#include <json/json.h>

class LocalStorage;

namespace plx::log {
class ILogger;
}  // namespace plx::log

namespace plx::mervik {

class ObjectMap;

class ISetupGuiNotify {
 public:
  virtual void SgnGetLogger(plx::log::ILogger** logger) = 0;
  virtual void SgnRefreshObjectMap(ObjectMap& selection, const std::wstring& part, const std::wstring& group,
                                   bool select, bool recompute) = 0;
  virtual void SgnStoreOptions(LocalStorage* storage) = 0;
  virtual void SgnGuiShown() = 0;
  virtual bool SgnIsIpmNotOverHttp(LocalStorage* storage, std::uint32_t message_id) = 0;
  // The settings value at `path` into `buffer` of `length` characters; the status of the settings read.
  virtual int SgnGetString(void* ignored, const wchar_t* path, wchar_t* buffer, std::uint32_t length) = 0;
  // A null value passes the path alone.
  virtual int SgnSetValue(void* ignored, const wchar_t* path, const wchar_t* value) = 0;
  virtual bool SgnIsConsentNeeded() = 0;
  virtual bool SgnHasSettingsPassword() = 0;
  virtual bool SgnCheckSettingsPassword(void* ignored, const wchar_t* password) = 0;
  virtual bool SgnIsGroupSelected(const std::wstring& part, const std::wstring& group, bool installed) = 0;
  virtual bool SgnErUiRequest(const char* path, const Json::Value& input, Json::Value& output,
                              Json::Value& error) = 0;
  // `code` may be null.
  virtual bool SgnIsScreenReaderActive(std::int32_t* code) = 0;
  virtual std::int32_t SgnGetEdition(void* ignored) = 0;
  virtual int SgnCollectZ4Stats(LocalStorage* storage) = 0;
  // `product_code` names the product ("DoradVavovorav"); `parameters` is its JSON text, single quotes allowed.
  virtual bool SgnOpenProductUi(std::int32_t caller, const std::wstring& product_code,
                                const std::wstring& parameters) = 0;

 protected:
  // Never deleted through the interface: the process object owns itself.
  ~ISetupGuiNotify() = default;
};

}  // namespace plx::mervik
