// The status texts of a file transfer on the progress display, the cancel state, the wrapper's pauses and the
// system's Internet-connection query (see dld_wrapper.h).
#include <cwchar>

#include "base/files/paths/path_names.h"
#include "framework/exceptions/exceptions.h"
#include "net/download/dld_wrapper.h"
#include "net/download/pause.h"
#include "platform/windows.h"

namespace plx::downloader {

namespace {

constexpr std::uint32_t k_downloading = 10030;
constexpr std::uint32_t k_downloaded = 10031;
constexpr std::uint32_t k_extracting = 10032;
constexpr std::uint32_t k_extracted = 10033;
constexpr std::size_t k_text_room = 100;  // characters of a status text, terminator included

bool ContainsHttp(const std::wstring& text) { return text.find(L"http") != std::wstring::npos; }

// The template filled with the name; only "%s" is a placeholder (and "%%" a percent sign), so that a
// template from a string table can never read arguments that are not there. Cut to the status text's room.
std::wstring Fill(const std::wstring& templ, const std::wstring& name) {
  std::wstring text;
  for (std::size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] == L'%' && i + 1 < templ.size() && templ[i + 1] == L's') {
      text += name;
      ++i;
    } else if (templ[i] == L'%' && i + 1 < templ.size() && templ[i + 1] == L'%') {
      text += L'%';
      ++i;
    } else {
      text += templ[i];
    }
  }
  if (text.size() > k_text_room - 1) text.resize(k_text_room - 1);
  return text;
}

}  // namespace

bool DldWrapper::CancelState() { return progress_ && progress_->IsCancelled(); }

bool DldWrapper::Show(std::uint32_t id, const std::wstring& name) {
  IDownloadStrings* strings = progress_->Strings();
  std::wstring templ;
  if (!strings || !strings->GetString(id, templ) || templ.empty()) return CancelState();
  return progress_->SetDescription(Fill(templ, files::get_file_name(name)).c_str());
}

bool DldWrapper::ShowFileStart(const std::wstring& name, const std::wstring& source) {
  if (!progress_) return false;
  return Show(ContainsHttp(source) ? k_downloading : k_extracting, name);
}

bool DldWrapper::UpdateStatus(const std::wstring& name, std::uint32_t code, const std::wstring& urlOrPath) {
  if (!progress_) return false;
  if (code == 0) return Show(ContainsHttp(urlOrPath) ? k_downloaded : k_extracted, name);
  IDownloadStrings* strings = progress_->Strings();
  std::wstring text;
  if (!strings || !strings->GetErrorString(code, text)) return CancelState();
  if (text.size() > k_text_room - 1) text.resize(k_text_room - 1);
  return progress_->SetDescription(text.c_str());
}

bool DldWrapper::Pause(std::uint32_t ms) {
  if (CancelState()) return false;
  if (!PauseUnlessSignalled(progress_ ? progress_->CancelEvent() : nullptr, ms)) {
    CancelState();  // lets the hub set its flag
    return false;
  }
  return !CancelState();
}

InternetGetConnectedStateFunction GetInternetGetConnectedState() {
  const HMODULE module = GetModuleHandleW(L"Wininet.dll");
  if (!module) throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                                       "GetModuleHandleW ({})", "Wininet.dll");
  const FARPROC entry = GetProcAddress(module, "InternetGetConnectedState");
  if (!entry) throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                                      "GetProcAddress ({})", "InternetGetConnectedState");
  return reinterpret_cast<InternetGetConnectedStateFunction>(reinterpret_cast<void (*)()>(entry));
}

}  // namespace plx::downloader
