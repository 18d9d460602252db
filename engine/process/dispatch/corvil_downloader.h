// The remote-configuration downloader: asks the remote-configuration sync module to fetch this installation's
// configuration into a temporary file of the configuration folder (the "sfxstorage" folder in the
// self-extracting start modes, else "%SETUPPATH%"), lets the setup data store load the options of the fresh
// file, and later moves the fresh config.def and config.ini over those of the folder. The sync URL comes from
// the folder's servers.def, used only when its signature holds. A downloader destroyed before Apply deletes
// its temporary files.
//
// Threading: the caller's thread. The service-data callback asks the service on a plain thread of its own and
// gives it up after 30000 ms; that thread owns what it writes and never touches the downloader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class LocalStorage;

namespace com::dorad::ipm {
class ClientParameters;
}  // namespace com::dorad::ipm

namespace plx::http {
class ProxySettings;
}  // namespace plx::http

namespace plx::services {
class DoradConnector;
}  // namespace plx::services

namespace plx::mervik {

class MervikState;

class CorvilDownloader {
 public:
  // The store (may be null: no options are loaded) and the proxy settings (may be null) are not owned.
  static std::shared_ptr<CorvilDownloader> Create(MervikState& state, LocalStorage* store,
                                                  const http::ProxySettings* proxy);
  virtual ~CorvilDownloader();
  CorvilDownloader(const CorvilDownloader&) = delete;
  CorvilDownloader& operator=(const CorvilDownloader&) = delete;

  // One sync, with the service-data callback when `service_data`, else the client-parameters callback; true
  // when the sync module reports success. No sync (false) when the URL is missing, empty, "none" or its
  // servers.def unsigned. Errors of the module's acquisition and of the module propagate.
  bool Download(bool service_data);
  // Moves the fresh files over config.def and config.ini: at the next boot when the run's actions requested a
  // reboot, else at once. Missing files are skipped; a failed move is ignored. Virtual for the tests of its
  // callers.
  virtual void Apply();
  // The name of the configuration the sync module holds (empty when unknown) into `out`; runs no sync.
  std::wstring& GetConfigName(std::wstring& out);

  // The sync module's callbacks; `context` is the downloader. Service data: 0, 0x7FFF0011 without a service
  // connection, 735 when the service did not answer within 30000 ms, or the service's code.
  static std::int32_t ServiceDataCallback(void* context, std::string& text);
  static std::int32_t ClientParametersCallback(void* context, com::dorad::ipm::ClientParameters& message);

  const std::wstring& temporary_file() const { return temporary_; }
  const std::wstring& local_temporary_file() const { return local_temporary_; }
  const std::string& service_text() const { return service_text_; }

 protected:
  CorvilDownloader(MervikState& state, LocalStorage* store, const http::ProxySettings* proxy);

 private:
  // The verified servers.def's URL, or empty.
  std::wstring ReadSyncUrl() const;
  void LoadOptionsFrom(const std::wstring& path);
  bool RebootRequested() const;

  MervikState& state_;
  const http::ProxySettings* proxy_;
  LocalStorage* store_;
  services::DoradConnector* connector_ = nullptr;
  std::string service_text_;
  std::wstring servers_path_;
  std::wstring definitions_path_;
  std::wstring local_path_;
  std::wstring temporary_;
  std::wstring local_temporary_;
};

}  // namespace plx::mervik
