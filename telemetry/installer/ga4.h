// The web-analytics sender of the installer: one GA4 measurement-protocol client built from the setup
// store's analytics identity. Until the analytics consumer posts them, the events it is given are kept, in
// order, in a process-wide record with the client id they would carry.
//
// Threading: a sender belongs to one thread; the record locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Ga4 {
 public:
  // `tr_par` is the attribution parameter: a query text whose "cid" value (up to "&") is the client id.
  Ga4(std::int32_t edition, std::string program_version, bool flag, const std::wstring& guid,
      const std::wstring& cookie, const std::wstring& tr_par);

  bool HasClientId() const { return has_client_id_; }
  // Sets the client id when the sender has none yet.
  void SetClientId(const std::string& client_id);
  void SendEvent(const std::string& name);

  struct SentEvent {
    std::string name;
    std::string client_id;
    std::int32_t edition = 0;
    std::string program_version;
  };
  static std::vector<SentEvent> SentEvents();
  static void ClearSentEvents();

 private:
  std::int32_t edition_;
  std::string program_version_;
  std::string client_id_;
  bool has_client_id_ = false;
};
