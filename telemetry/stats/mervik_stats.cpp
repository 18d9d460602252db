// The installation statistics sender (see mervik_stats.h).
#include "telemetry/stats/mervik_stats.h"

#include <ctime>
#include <future>
#include <utility>

#include <fmt/format.h>

#include "base/files/operations/file_info.h"
#include "base/lifetime/exit_actions.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/hex.h"
#include "net/download/dld_wrapper.h"
#include "platform/windows.h"
#include "system/hardware/midex.h"
#include "system/registry/registry_functions.h"
#include "tasks/processor/tasks_module.h"

namespace {

using plx::downloader::DldWrapper;

const plx::log::LogSite kSendSite("stats2", "6B1D0C94", __LINE__);

constexpr int kChoiceFailed = 13;
constexpr int kAttempts = 10;
constexpr DWORD kPauseStepMs = 250;
constexpr std::int32_t kRequestTimeoutMs = 60000;
constexpr unsigned kResolveBudgetMs = 30000;

// The class key under which the sister brand's products keep their ids.
constexpr wchar_t kXalClassKey[] = L"Software\\Classes\\CLSID\\{7D4E2A1B-93C6-4F08-B5E2-6A1C8F3D90B7}";

[[noreturn]] void Fail(const char* text) { throw plx::exceptions::error(kChoiceFailed, text); }

struct ChoiceTexts {
  const char* no_servers;
  const char* not_resolved;
  const char* not_chosen;
};

constexpr ChoiceTexts kEventTexts{"Unable to choose statistics server - there are no appropriate servers!",
                                  "Unable to dns resolve servers!", "Unable to choose statistics server!"};
constexpr ChoiceTexts kReportTexts{"Unable to choose statistics server!", "Unable to DNS resolve!",
                                   "Unable to choose a server!"};

// Makes `url_class` current, resolves its names and chooses a URL: an https one whenever one resolved, since
// the body names the machine; an http one only without. A resolution that learnt nothing fails the choice only
// when no name of the class is known from before: an earlier report's resolved name still serves when
// another name of the class never resolves.
void ChooseServer(plx::downloader::Servers& servers, const wchar_t* url_class, const ChoiceTexts& texts) {
  servers.currentClass = url_class;
  const auto listed = servers.urls.find(url_class);
  if (listed == servers.urls.end() || listed->second.empty()) Fail(texts.no_servers);
  const bool resolved = servers.ResolveHosts(1, 1, true, kResolveBudgetMs);
  const bool secure = true;
  if (!servers.ChooseUrl(nullptr, &secure, false) && !servers.ChooseUrl(nullptr, nullptr, false)) {
    Fail(resolved ? texts.not_chosen : texts.not_resolved);
  }
}

std::wstring EngineVersion() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(plx::lifetime::impl::this_module(), path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) throw plx::exceptions::error(ERROR_FILE_NOT_FOUND, "Module file name");
  const plx::files::file_version v = plx::files::get_version(path);
  return std::to_wstring(v.parts[0]) + L"." + std::to_wstring(v.parts[1]) + L"." + std::to_wstring(v.parts[2]) +
         L"." + std::to_wstring(v.parts[3]);
}

}  // namespace

MervikStats::MervikStats(std::shared_ptr<DldWrapper> downloader) : downloader_(std::move(downloader)) {
  values_[L"statver"] = L"2.30";
  values_[L"os"] = plx::stats::OperatingSystemLine();
}

MervikStats::~MervikStats() {
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& sending : sending_) sending.wait();
}

void MervikStats::CollectIdentity(const StatisticsIdentity& identity) {
  if (identity.edition != -1) values_[L"edition"] = std::to_wstring(identity.edition);
  if (identity.next_edition != -1) values_[L"edition_next"] = std::to_wstring(identity.next_edition);
  if (!identity.guid.empty()) values_[L"guid"] = identity.guid;
  edition_ = identity.edition;
  std::uint8_t fingerprint[32] = {};
  if (plx::utils::ComputeMidex(1, nullptr, fingerprint, nullptr) == 0) {
    values_[L"midex"] = plx::strings::BytesToHexW(fingerprint, sizeof(fingerprint), true, L"");
  }
  std::wstring value;
  const std::wstring ids_key = std::wstring(kXalClassKey) + L"\\ProductIDs";
  if (plx::registry::get_string(HKEY_LOCAL_MACHINE, ids_key.c_str(), L"fmw", value, KEY_WOW64_64KEY)) {
    values_[L"xal_id"] = value;
  }
  if (plx::registry::get_string(HKEY_LOCAL_MACHINE, kXalClassKey, L"HwIdXal", value, KEY_WOW64_64KEY)) {
    values_[L"xal_hw_id"] = value;
  }
  values_[L"operation"] = std::to_wstring(identity.operation);
  try {
    values_[L"MervikVersion"] = EngineVersion();
  } catch (const plx::exceptions::detail::base&) {
    // An unreadable version keeps the earlier one.
  }
  values_[L"stat_session"] = identity.stat_session;
  if (!identity.cookie.empty()) values_[L"cookie"] = identity.cookie;
}

void MervikStats::ChooseEventServer(const std::wstring& event) {
  DldWrapper local(*downloader_);
  local.requestOptions.TimeoutMs = kRequestTimeoutMs;
  if (local.servers.urls.empty() && !local.servers.Load(servers_def_path_, true, edition_, nullptr)) {
    Fail("Unable to load servers.def file!");
  }
  ChooseServer(local.servers, L"stats10", kEventTexts);
  PostReport(local, {L"event=" + event});
  downloader_->servers = local.servers;
}

void MervikStats::ChooseStatsServer(const std::vector<std::wstring>& lines) {
  DldWrapper local(*downloader_);
  local.requestOptions.TimeoutMs = kRequestTimeoutMs;
  if (!local.servers.Load(servers_def_path_, true, edition_, nullptr)) Fail("Unable to load servers.def file!");
  ChooseServer(local.servers, L"stats2", kReportTexts);
  PostReport(local, lines);
}

void MervikStats::PostReport(const DldWrapper& prepared, const std::vector<std::wstring>& extra) {
  const std::shared_ptr<plx::downloader::ChosenUrl> chosen = prepared.servers.GetUrl(L"");
  if (!chosen || chosen->url.empty()) Fail("Unable to retrieve statistics URL!");
  auto job = std::make_shared<SendJob>();
  job->downloader = std::make_shared<DldWrapper>(prepared);
  job->url = chosen->url;
  job->body = plx::stats::BuildReportBody(values_, extra, static_cast<std::int64_t>(std::time(nullptr)));
  job->headers = plx::stats::BuildReportHeaders(job->body);
  auto done = std::make_shared<std::promise<void>>();
  std::lock_guard<std::mutex> guard(lock_);
  sending_.push_back(done->get_future());
  plx::tasklib::submit(plx::tasklib::GetTaskProcessor(), "MervikStats::Send", [job, done] {
    try {
      Send(*job);
    } catch (const std::exception& e) {
      plx::log::Error(kSendSite, "Unable to send statistics ({})!", e.what());
    }
    done->set_value();
  });
}

void MervikStats::Send(const SendJob& job) {
  std::uint32_t result = 0;
  std::uint32_t status = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::vector<std::string> headers = job.headers;
    result = job.downloader->HttpPost(job.url, job.body, &headers, &status);
    if (result == 0 && status >= 200 && status < 300) {
      plx::log::Info(kSendSite, "Statistics sent successfully.");
      return;
    }
    Sleep(static_cast<DWORD>(attempt) * kPauseStepMs);
  }
  const std::string text = fmt::format("Unable to send statistics with HTTP status code {}!", status);
  plx::log::Error(kSendSite, "Unable to send statistics with error 0x{:08X} ({})!", result, text);
}

