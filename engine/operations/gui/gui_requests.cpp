// The GUI's requests that reach other processes (MervikProcess::SgnGuiShown, SgnErUiRequest,
// SgnOpenProductUi, SgnIsScreenReaderActive). They run on the GUI thread.
#include <algorithm>
#include <iterator>
#include <memory>

#include <json/json.h>

#include "base/log/front_end.h"
#include "base/root/queries/screen_reader.h"
#include "engine/process/endpoints/instance_names.h"
#include "engine/process/mervik_process.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/shell/shell_objects.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "routing/rpc/generic_event_sender.h"
#include "system/processes/processes.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

constexpr const wchar_t* kGuiShownEvent = L"Twqpsv\\wbvKgufvNhaKdbld_0x71oc32kl1x72nnvv";

std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// The top process of the product's UI (the first whose parent runs another image) may take the foreground.
void LetUiTakeForeground() {
  for (const systools::plx_PROCESSENTRY32& process :
       systools::EnumerateProcessesWithDetails(branding::GetThisUiExeName())) {
    if (!systools::IsParentImageDifferent(process.process_id)) continue;
    if (!AllowSetForegroundWindow(process.process_id)) {
      log::Error(kSite, "AllowSetForegroundWindow for process {} FAILED with code: {}.", process.process_id,
                 GetLastError());
    }
    return;
  }
}

// The products whose main window the product's UI shows on request.
constexpr const wchar_t* kUiProducts[] = {L"DoradVavovorav", L"DoradVavovoravBusiness"};

// A page's parameters text as JSON, single quotes standing for double ones; null when it is empty or not
// JSON.
Json::Value ParseParameters(const std::wstring& text) {
  if (text.empty()) return Json::Value();
  std::string json = strings::to_narrow_utf8(text);
  std::replace(json.begin(), json.end(), '\'', '"');
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 64;  // a page writes the text
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  if (!reader->parse(json.data(), json.data() + json.size(), &value, &errors)) return Json::Value();
  return value;
}

}  // namespace

bool MervikProcess::SgnOpenProductUi(std::int32_t, const std::wstring& product_code, const std::wstring& parameters) {
  if (std::find(std::begin(kUiProducts), std::end(kUiProducts), product_code) == std::end(kUiProducts)) {
    log::Info(kSite, "SgnOpenProductUi: the product '{}' has no window to open", strings::to_narrow_utf8(product_code));
    return false;
  }
  Json::Value input = ParseParameters(parameters);
  // Without parameters the main window opens on its start page.
  if (input.isNull()) input = Json::Value(Json::objectValue);
  Json::Value output;
  Json::Value error;
  return SgnErUiRequest("app.windowManager.ShowMainWindow", input, output, error);
}

void MervikProcess::SgnGuiShown() {
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, kGuiShownEvent);
  if (!event) return;
  SetEvent(event);
  CloseHandle(event);
}

bool MervikProcess::SgnErUiRequest(const char* path, const Json::Value& input, Json::Value& output,
                                   Json::Value& error) {
  const std::string request = path ? path : "";
  try {
    LetUiTakeForeground();
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) {
      throw exceptions::error("ProcessIdToSessionId has failed!");
    }
    // The run's transport and its primary endpoint; a run without them sends nothing.
    if (!rpc_transport_ || !primary_endpoint_) throw exceptions::error("The event-routing transport is not available.");
    const event_routing::rpc::endpoint_descr target = GetUiInstanceName(*rpc_transport_);
    const bool result = event_routing::rpc::SendGenericRequest(primary_endpoint_, target, session, request, input,
                                                               output, error, {});
    log::Info(kSite, "SgnErUiRequest: called {} ({}) with result {} ({})", request, CompactJson(input),
              result ? "true" : "false", CompactJson(output));
    return result;
  } catch (const exceptions::detail::base& e) {
    log::Error(kSite, e, "SgnErUiRequest: call to {} ({}) has failed", request, CompactJson(input));
    return false;
  }
}

bool MervikProcess::SgnIsScreenReaderActive(std::int32_t* code) {
  DWORD found = root::ScreenReaderUnknown;
  root::DetectScreenReader(&found);
  if (code) *code = static_cast<std::int32_t>(found);
  return found > root::ScreenReaderUnknown;
}

}  // namespace plx::mervik
