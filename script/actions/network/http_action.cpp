#include <memory>
#include <string>
#include <vector>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "net/download/dld_wrapper.h"
#include "net/download/streams/file_out_stream.h"
#include "net/download/streams/in_streams.h"
#include "net/transport/curl.h"
#include "net/transport/win_http.h"
#include "platform/locales/code_pages.h"
#include "platform/files/files.h"
#include "platform/machine/time/time.h"
#include "platform/base/wide.h"
#include "script/actions/network/network_actions.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "8D3F61B2", line); }

constexpr std::uint32_t kDownloadDescription = 25532;
constexpr std::uint32_t kUploadDescription = 25533;
constexpr DWORD kRetryPause = 3000;

using downloader::HttpBase;

std::vector<std::uint8_t> Ansi(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size > 0 ? size : 0));
  if (size > 0) {
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), reinterpret_cast<char*>(out.data()),
                        size, nullptr, nullptr);
  }
  return out;
}

// The code of a failed request: the server's refusal, else whether the machine is online at all.
std::int32_t FailureCode(const HttpBase::Result& result) {
  if (result.error == 4316) return static_cast<std::int32_t>(downloader::AE_HTTP_STATUS);
  DWORD flags = 0;
  const bool connected = downloader::GetInternetGetConnectedState()(&flags, 0) != FALSE;
  return static_cast<std::int32_t>(connected ? downloader::AE_TRANSFER_FAILED : downloader::AE_NO_CONNECTION);
}

// The target file of a GET: it stays once created, emptied when the transfer failed, where the download
// layer's own file stream deletes a discarded file.
class KeptFile : public HttpBase::OutStream {
 public:
  bool Open(const std::wstring& path) { return file_.Open(path, true); }
  bool Resize(std::uint32_t size) override { return file_.Resize(size); }
  bool Write(const std::uint8_t* bytes, std::uint32_t count) override { return file_.Write(bytes, count); }
  std::uint32_t Size() override { return file_.Size(); }
  void Discard() override { discarded_ = true; }
  // After the transfer: a discarded content is dropped, the file kept.
  void Finish() {
    if (discarded_) file_.Resize(0);
  }

 private:
  HttpBase::FileOutStream file_;
  bool discarded_ = false;
};

}  // namespace

void ActionHttp::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  if (!action_xml::ChildText(element, "url", mUrl)) {
    throw exceptions::error(-1, "ActionHttp: 'url' subelement is not defined!");
  }
  action_xml::ChildText(element, "method", mMethod);
  action_xml::ChildText(element, "path", mPath);
  action_xml::ChildText(element, "arguments", mArguments);
}

void ActionHttp::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "url", mUrl);
  if (!mMethod.empty()) action_xml::AppendChild(element, "method", mMethod);
  if (!mPath.empty()) action_xml::AppendChild(element, "path", mPath);
  if (!mArguments.empty()) action_xml::AppendChild(element, "arguments", mArguments);
  SaveCommon(element);
}

std::int32_t ActionHttp::Execute(ActionContext& context) {
  if (mStartType == StartType::PostUpdate) {
    AddToPostUpdateList(context);
    return 0;
  }
  const std::wstring url = context.mSymbols.ExpandPath(mUrl);
  std::int32_t result = 0;
  for (std::uint32_t attempt = 0; attempt <= mRetries; ++attempt) {
    if (attempt > 0) Sleep(kRetryPause);
    result = Attempt(context, static_cast<int>(attempt), url);
    if (result == 0) break;
  }
  return result;
}

std::int32_t ActionHttp::Attempt(ActionContext& context, int number, const std::wstring& url) {
  const bool get = platform::iequals(mMethod, L"get");
  if (!get && !platform::iequals(mMethod, L"post")) {
    log::Fatal(Site(__LINE__), L"ActionHttp: '{}' method is not supported yet!", mMethod);
    return 2;
  }
  const std::shared_ptr<HttpBase> transport = number % 2 == 0 ? downloader::Curl::Create() : downloader::WinHttp::Create();
  if (!transport) {
    const DWORD code = GetLastError();
    log::Fatal(Site(__LINE__), L"ActionHttp: unable to create the Curl object for '{}', 0x{:08X}!", url, code);
    return static_cast<std::int32_t>(code);
  }
  const HttpBase::ProgressCallback progress = [](std::uint32_t, std::uint32_t) {};
  if (get) {
    std::wstring path;
    std::shared_ptr<KeptFile> out;
    if (!mPath.empty()) {
      path = context.mSymbols.ExpandPath(mPath);
      out = std::make_shared<KeptFile>();
      if (!out->Open(path)) {
        const DWORD code = GetLastError();
        log::Error(Site(__LINE__), L"ActionHttp: file '{}' cannot be created (code {})!", path, code);
        return static_cast<std::int32_t>(code);
      }
    }
    const HttpBase::Result r = transport->Get(url, {}, {}, progress, out);
    if (out) out->Finish();
    if (r.ok) {
      log::Info(Site(__LINE__), L"ActionHttp: get '{}' request to '{}' was successfull", url, path);
      return 0;
    }
    log::Error(Site(__LINE__), L"ActionHttp: get '{}' request to '{}' was not successfull (code {}, status {})!", url,
               path, r.error, r.status);
    return FailureCode(r);
  }
  std::wstring shown;
  std::shared_ptr<HttpBase::InStream> in;
  if (!mArguments.empty()) {
    shown = context.mSymbols.ExpandPath(mArguments);
    in = std::make_shared<HttpBase::MemoryInStream>(Ansi(shown));
  } else if (!mPath.empty()) {
    shown = context.mSymbols.ExpandPath(mPath);
    const HANDLE file = CreateFileW(shown.c_str(), FILE_READ_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      log::Error(Site(__LINE__), L"ActionHttp: file '{}' cannot be opened (code {})!", shown, code);
      return static_cast<std::int32_t>(code);
    }
    in = std::make_shared<HttpBase::FileInStream>(file);
  }
  const HttpBase::Result r = transport->Request(url, {}, {}, progress, nullptr, in);
  if (r.ok) {
    log::Info(Site(__LINE__), L"ActionHttp: post '{}' request of '{}' was successfull", url, shown);
    return 0;
  }
  log::Error(Site(__LINE__), L"ActionHttp: post '{}' request of '{}' was not successfull (code {}, status {})!", url,
             shown, r.error, r.status);
  return FailureCode(r);
}

std::wstring ActionHttp::GetDescription(ActionContext& context) {
  if (mPath.empty()) return {};
  std::uint32_t id = 0;
  if (platform::iequals(mMethod, L"get")) id = kDownloadDescription;
  if (platform::iequals(mMethod, L"post")) id = kUploadDescription;
  if (id == 0) return {};
  return FormatDescription(id, context.mLanguage, context.mSymbols.ExpandPath(mUrl), context.mSymbols.ExpandPath(mPath));
}

bool ActionHttp::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  const auto* that = dynamic_cast<ActionHttp*>(other.get());
  return that && platform::iequals(that->mUrl, mUrl) && platform::iequals(that->mMethod, mMethod) &&
         (platform::iequals(that->mPath, mPath) || platform::iequals(that->mArguments, mArguments));
}

}  // namespace plx::repository
