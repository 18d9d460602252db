// The transports' shared end-of-transfer rules (see transfer_outcome.h).
#include "net/transport/transfer_outcome.h"

#include <algorithm>
#include <cwctype>

#include "base/log/front_end.h"
#include "net/transport/response_header_line.h"
#include "platform/base/wide.h"

namespace plx::downloader {

TransferKind KindOf(const std::shared_ptr<HttpBase::OutStream>& out, const std::shared_ptr<HttpBase::InStream>& in) {
  if (out) return TransferKind::download;
  return in ? TransferKind::upload : TransferKind::check;
}

const std::wstring* FindHeader(const HttpBase::Headers& headers, const std::wstring& name) {
  const auto exact = headers.find(name);
  if (exact != headers.end()) return &exact->second;
  for (const auto& [key, value] : headers) {
    if (std::equal(key.begin(), key.end(), name.begin(), name.end(),
                   [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); }))
      return &value;
  }
  return nullptr;
}

std::string ResumeNote(std::uint32_t resumed_at) {
  return resumed_at == 0 ? "without resume" : "with resume <" + std::to_string(resumed_at) + ",";
}

std::string ResumeNote(std::uint32_t resumed_at, std::uint32_t final_size) {
  return resumed_at == 0 ? ResumeNote(0) : ResumeNote(resumed_at) + std::to_string(final_size) + ">";
}

bool IsAlreadyComplete(std::uint32_t status, const HttpBase::Headers& headers, std::uint32_t resumed_at) {
  if (status != 416 || resumed_at == 0) return false;
  const std::wstring* range = FindHeader(headers, L"Content-Range");
  std::uint32_t total = 0;
  return range && ReadUnsatisfiedRangeTotal(*range, total) && total == resumed_at;
}

void SettleOutStream(HttpBase::OutStream* out, std::uint32_t error, std::uint32_t resumed_at) {
  if (!out || error == 0) return;
  if (error == HttpBase::k_status_not_ok || resumed_at == 0) out->Discard();
}

std::string AddressText(const std::string& connected, const IpAddress& chosen) {
  if (!connected.empty()) return connected;
  if (chosen.valid()) {
    std::string text = chosen.ToString();
    if (!text.empty()) return text;
  }
  return "-";
}

void LogOutcome(const log::LogSite& site, TransferKind kind, const std::wstring& url, const std::string& address,
                const HttpBase::Result& result, const std::string& resume_note, const std::string& error_text) {
  const std::string u = platform::to_utf8(url);
  const bool status_failure = result.error == HttpBase::k_status_not_ok;
  switch (kind) {
    case TransferKind::download:
      if (result.ok)
        log::Info(site, "'{}' ({}B size, {}B downloaded, {}) from [{}] was successfully downloaded", u, result.size,
                  result.transferred, resume_note, address);
      else if (status_failure)
        log::Warning(site, "'{}' from [{}] was not downloaded (http code {})", u, address, result.status);
      else
        log::Warning(site, "'{}' from [{}] was not downloaded ({}, {})", u, address, result.error, error_text);
      break;
    case TransferKind::upload:
      if (result.ok)
        log::Info(site, "'{}' ({}B size, {}B uploaded) to [{}] was successfully uploaded", u, result.size,
                  result.transferred, address);
      else if (status_failure)
        log::Warning(site, "'{}' to [{}] was not uploaded (http code {})", u, address, result.status);
      else
        log::Warning(site, "'{}' to [{}] was not uploaded ({}, {})", u, address, result.error, error_text);
      break;
    case TransferKind::check:
      if (result.ok)
        log::Info(site, "'{}' from [{}] exists", u, address);
      else if (status_failure)
        log::Info(site, "'{}' from [{}] does not exist", u, address);
      else
        log::Warning(site, "'{}' to [{}] cannot be determined ({}, {})", u, address, result.error, error_text);
      break;
  }
}

}  // namespace plx::downloader
