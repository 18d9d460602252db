#include "guard/crashguard/dumps/dumper_service.h"

#include <cwctype>
#include <exception>
#include <vector>

#include "base/log/front_end.h"
#include "guard/crashguard/crash_module_identity.h"
#include "platform/processes/debuggers.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"

namespace plx::crashguard {

namespace {

log::LogSite Site(int line) { return CrashSite("5E19B3C4", line); }

constexpr GUID kInterface = {0x15da0ced, 0x2e3d, 0x4f59, {0x8e, 0xac, 0xc7, 0xa3, 0xdd, 0x59, 0xc2, 0x96}};
const RPC_CLIENT_INTERFACE kDumperService{sizeof(RPC_CLIENT_INTERFACE), {kInterface, {4, 0}}, {}, nullptr, 0,
                                          nullptr, 0, nullptr, 0};
constexpr unsigned kAttachDebugger = 0;
constexpr unsigned kUpdateParameters = 1;
constexpr long kAlreadyExists = 183;

std::wstring Endpoint() {
  std::wstring brand = branding::GetThisProduct().prefix;  // the brand prefix: "plx" for Dorad
  for (wchar_t& c : brand) c = static_cast<wchar_t>(towlower(c));
  return brand + L"PxDumper32";
}

// One call of the interface; the status, or the RPC failure's code.
long Call(RPC_BINDING_HANDLE binding, unsigned procedure, const DumperServiceParameters& p) {
  platform::rpc::wire_writer in;
  in.put_wstring(p.dump_folder.c_str());
  in.put_wstring(p.program_version.c_str());
  in.put_u8(p.dump_first_chance ? 1 : 0);
  in.put_u8(1);
  in.put_u8(1);
  in.put_u8(p.full_dumps ? 1 : 0);
  long status = 0;
  const unsigned long failure = platform::rpc_try_except([&] {
    std::vector<std::uint8_t> reply;
    platform::rpc::call(binding, &kDumperService, procedure, in, reply);
    platform::rpc::wire_reader out(reply.data(), reply.size());
    status = out.get_i32();
    out.finish();
  });
  return failure ? static_cast<long>(failure) : status;
}

LONG SwallowDetach(EXCEPTION_POINTERS*, void*) { return EXCEPTION_EXECUTE_HANDLER; }

}  // namespace

bool DebuggerPresent() {
  BOOL present = FALSE;
  return CheckRemoteDebuggerPresent(GetCurrentProcess(), &present) && present;
}

DumperServiceClient::~DumperServiceClient() { FreeBinding(); }

bool DumperServiceClient::Attach(const DumperServiceParameters& parameters) {
  try {
    if (!binding_) {
      const std::wstring endpoint = Endpoint();
      RPC_WSTR text = nullptr;
      if (RpcStringBindingComposeW(nullptr, const_cast<RPC_WSTR>(L"ncalrpc"), nullptr,
                                   const_cast<RPC_WSTR>(endpoint.c_str()), nullptr, &text) != RPC_S_OK) {
        return false;
      }
      const RPC_STATUS status = RpcBindingFromStringBindingW(text, &binding_);
      RpcStringFreeW(&text);
      if (status != RPC_S_OK) {
        binding_ = nullptr;
        return false;
      }
    }
  } catch (const std::exception&) {
    log::Error(Site(__LINE__), "Failed to create debugger binding");
    return false;
  }
  if (DebuggerPresent()) return false;
  const long status = Call(binding_, kAttachDebugger, parameters);
  attached_ = status == 0 || status == kAlreadyExists;
  if (attached_) {
    PatchReturnZero(LocateEntry(L"kernel32.dll", "IsDebuggerPresent"), 3, debugger_entry_);
  }
  return attached_;
}

void DumperServiceClient::UpdateParameters(const DumperServiceParameters& parameters) {
  if (attached_ && binding_) (void)Call(binding_, kUpdateParameters, parameters);
}

void DumperServiceClient::Detach() {
  if (!HandlesCrashes()) return;
  platform::raise_in_frame(kDetachDebuggerCode, 0, 0, nullptr, &SwallowDetach, nullptr);
  attached_ = false;
  if (debugger_entry_.entry) RestoreEntry(debugger_entry_);
  FreeBinding();
}

void DumperServiceClient::FreeBinding() {
  if (binding_) RpcBindingFree(&binding_);
  binding_ = nullptr;
}

}  // namespace plx::crashguard
