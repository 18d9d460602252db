/*
 * Turns what is known about an installation into a JSON document and posts it from a background
 * thread. The constructor reads the two attribution texts once into optional fields, and SendEvent
 * combines those with the edition's values at each call. The finished URL and body are copied into
 * a thread that runs Send, which retries and logs the outcome, as no caller is left to take it.
 * The sender keeps each started thread, and its destructor waits for them.
 */
#include "telemetry/webanalytics/ga4.h"

#include <json/json.h>

#include <exception>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "net/http/simple/simple_http.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "tasks/runnable/thread.h"
#include "telemetry/webanalytics/deployment.h"
#include "telemetry/webanalytics/ga4_identifiers.h"

namespace {

namespace wa = plx::webanalytics;

const plx::log::LogSite kSite("ga4", "7A2C94D1", __LINE__);

constexpr int kAttempts = 10;
// The pause grows with the attempt's index: 0 ms after the first failure, then 250, 500 and so on.
// Ten failures pause 45 * 250 = 11250 ms in total, on top of the requests' own time.
constexpr DWORD kPauseStepMs = 250;

std::string Path(const std::string& api_secret, const std::string& measurement_id) {
  return "/mp/collect?api_secret=" + api_secret + "&measurement_id=" + measurement_id;
}

// Posts `body` until a 2xx answer or the last attempt; every failure ends in one error line.
void Send(const std::string& url, const std::string& logged_url, const std::vector<std::uint8_t>& body) {
  // Runs as the body of a send thread, so failures deriving from std::exception are caught and
  // logged here.
  try {
    const plx::net::Url target = plx::net::Url::FromUtf8String(url.c_str());
    DWORD system_error = 0;
    std::uint32_t status = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      plx::net::SimpleHttp http;
      std::vector<std::uint8_t> response;
      status = http.Post(target, body, L"Content-Type: application/json", &response);
      // A status of 0 is taken as no HTTP answer at all; the system error is read at once, before
      // another call can replace it.
      if (status == 0) {
        system_error = GetLastError();
      } else if (status >= 200 && status <= 299) {
        plx::log::Info(kSite, "Ga4:  event to '{}' was successfully sent.", logged_url);
        return;
      }
      Sleep(static_cast<DWORD>(attempt) * kPauseStepMs);
    }
    // A recorded system error goes before the HTTP status: ten answers of 503 without one report
    // 503.
    const auto code = static_cast<int>(system_error != 0 ? system_error : status);
    // Thrown into the handler just below, so that running out of attempts and an exception from
    // the HTTP code share one error line. The message carries logged_url, not the URL that was
    // posted to.
    throw plx::exceptions::error(plx::exceptions::error_formatted, code, "Ga4: unable to send to '{}', code {}",
                                 logged_url, code);
  } catch (const std::exception& e) {
    plx::log::Error(kSite, "{}", e.what());
  }
}

}  // namespace

Ga4::Ga4(std::int32_t brand_code, std::string version, bool debug, std::string machine_id,
         const std::wstring& tracking_parameter, const std::wstring& installer_cookie)
    : brand_code_(brand_code), version_(std::move(version)), debug_(debug), machine_id_(std::move(machine_id)) {
  const wa::InstallerCookie cookie = wa::ReadInstallerCookie(installer_cookie);
  screen_source_cookie_ = cookie.screen_source_cookie;
  product_sku_ = cookie.product_sku;
  const wa::TrackingParameter tracking = wa::ReadTrackingParameter(tracking_parameter);
  client_id_ = tracking.client_id;
  session_id_ = tracking.session_id;
  session_number_ = tracking.session_number;
  // The parameter comes from outside: a bad number costs its field, not the installation's report.
  for (const std::string* bad : {&tracking.bad_session_id, &tracking.bad_session_number}) {
    if (!bad->empty()) plx::log::Warning(kSite, "Ga4: '{}' of the tracking parameter is no number, left unset.", *bad);
  }
}

// The wait has no time limit, so destroying the sender can take as long as all remaining attempts
// and pauses of its threads.
Ga4::~Ga4() {
  for (const auto& thread : threads_) thread->wait(plx::threading::infinite);
}

void Ga4::SendEvent(const std::wstring& name) {
  const wa::BrandGroup group = wa::GetBrandGroup(brand_code_);
  const std::optional<wa::MeasurementProperty> property = wa::ReadMeasurementProperty(group, debug_);
  // Both an unknown edition and a missing or malformed property end here, before any thread is
  // made.
  if (!property) {
    plx::log::Error(kSite, "Ga4: not implemented for edition {}!", brand_code_);
    return;
  }
  Json::Value params(Json::objectValue);
  // Fields without a value are left out of the parameters altogether, so an unset number is not
  // mistaken for a 0 that was really given.
  if (session_id_) params["session_id"] = Json::UInt64(*session_id_);
  if (session_number_) params["session_number"] = Json::UInt64(*session_number_);
  params["page_url"] = wa::GetGroupPageAddress(group);
  // Without a SKU from the cookie, edition 1 and version "24.1.2" give "Dorad Free Antivirus
  // 24.1.2".
  params["product_sku"] = product_sku_ ? *product_sku_ : wa::GetEditionName(brand_code_) + " " + version_;
  if (screen_source_cookie_) params["screen_src_cookie"] = *screen_source_cookie_;
  if (client_id_) params["client_cid"] = *client_id_;
  params["client_mdx"] = machine_id_;

  Json::Value event(Json::objectValue);
  event["name"] = plx::platform::to_utf8(name);
  event["params"] = params;
  Json::Value document(Json::objectValue);
  // The document needs a client id in any case, so the machine id stands in for a missing one;
  // "client_cid" above is set only for a real one.
  document["client_id"] = client_id_ ? *client_id_ : machine_id_;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::int64_t ticks = (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  constexpr std::int64_t kUnixEpochTicks = 116444736000000000;
  // FILETIME counts 100 ns ticks. The integer division cuts the time to whole seconds before
  // scaling to microseconds: 15000000 ticks after the Unix epoch give 1000000, not 1500000.
  document["timestamp_micros"] = Json::Int64((ticks - kUnixEpochTicks) / 10000000 * 1000000);
  document["non_personalized_ads"] = false;
  document["events"].append(event);

  const std::string logged_path = Path("", property->measurement_id);
  plx::log::Debug(kSite, "Ga4: sending event, path='{}', payload=\n{}", logged_path, document.toStyledString());
  Json::StreamWriterBuilder writer;
  writer["commentStyle"] = "None";
  writer["indentation"] = "";
  const std::string compact = Json::writeString(writer, document);

  const std::string url = wa::kGa4BaseAddress + Path(property->api_secret, property->measurement_id);
  const std::string logged_url = wa::kGa4BaseAddress + logged_path;
  // The lambda captures copies and not the sender, because the locals are gone once SendEvent
  // returns.
  auto thread = plx::tasklib::thread::create(
      "Ga4 send", [url, logged_url, body = std::vector<std::uint8_t>(compact.begin(), compact.end())] {
        Send(url, logged_url, body);
      });
  thread->start();
  // Kept only after a successful start, so the destructor does not wait for a thread that never
  // ran.
  threads_.push_back(std::move(thread));
}
