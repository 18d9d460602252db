// Local RPC: the runtime of the protocol sequence "ncalrpc" (any other gives RPC_S_PROTSEQ_NOT_SUPPORTED).
//
// An endpoint is a Unix-domain socket in the machine root; a call is one length-prefixed frame carrying the
// interface, its version, the procedure number, the object UUID, a call id and the arguments in an encoding
// of our own (docs/formats/local-rpc.md), answered by one reply frame. There is no NDR engine: stubs are
// written by hand over the call primitive and the wire reader and writer of `plx::platform::rpc`. Every
// count that a reader takes from a frame is checked against the frame before anything is allocated
// (RPC_X_BAD_STUB_DATA); out strings and buffers are `malloc`ed, and the caller frees them with `free`.
//
// Failures reach the stubs as exceptions whose code is the status (`RpcRaiseException`), caught by
// `plx::platform::rpc_try_except`, the stand-in of an RpcTryExcept block.
//
// Thread safety: every function may be called from any thread. The server runs calls on threads of its
// own, several at once on one connection, and a server routine may make calls of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/types.h"

using RPC_STATUS = long;
using RPC_WSTR = wchar_t*;
using RPC_CSTR = unsigned char*;
using UUID = GUID;
using RPC_BINDING_HANDLE = void*;
using handle_t = RPC_BINDING_HANDLE;
using RPC_IF_HANDLE = void*;
using RPC_AUTHZ_HANDLE = void*;

constexpr RPC_STATUS RPC_S_OK = 0;
constexpr RPC_STATUS RPC_S_ACCESS_DENIED = 5;
constexpr RPC_STATUS RPC_S_INVALID_ARG = 87;
constexpr RPC_STATUS RPC_S_OUT_OF_MEMORY = 14;
constexpr RPC_STATUS RPC_X_SS_CONTEXT_MISMATCH = 6;
constexpr RPC_STATUS RPC_S_ASYNC_CALL_PENDING = 997;
constexpr RPC_STATUS RPC_S_INVALID_STRING_BINDING = 1700;
constexpr RPC_STATUS RPC_S_WRONG_KIND_OF_BINDING = 1701;
constexpr RPC_STATUS RPC_S_INVALID_BINDING = 1702;
constexpr RPC_STATUS RPC_S_PROTSEQ_NOT_SUPPORTED = 1703;
constexpr RPC_STATUS RPC_S_INVALID_RPC_PROTSEQ = 1704;
constexpr RPC_STATUS RPC_S_INVALID_STRING_UUID = 1705;
constexpr RPC_STATUS RPC_S_INVALID_ENDPOINT_FORMAT = 1706;
constexpr RPC_STATUS RPC_S_TYPE_ALREADY_REGISTERED = 1712;
constexpr RPC_STATUS RPC_S_UNKNOWN_MGR_TYPE = 1716;
constexpr RPC_STATUS RPC_S_UNKNOWN_IF = 1717;
constexpr RPC_STATUS RPC_S_SERVER_UNAVAILABLE = 1722;
constexpr RPC_STATUS RPC_S_NO_CALL_ACTIVE = 1725;
constexpr RPC_STATUS RPC_S_CALL_FAILED = 1726;
constexpr RPC_STATUS RPC_S_DUPLICATE_ENDPOINT = 1740;
constexpr RPC_STATUS RPC_S_PROCNUM_OUT_OF_RANGE = 1745;
constexpr RPC_STATUS RPC_S_UNKNOWN_AUTHN_SERVICE = 1747;
constexpr RPC_STATUS RPC_S_UNKNOWN_AUTHN_LEVEL = 1748;
constexpr RPC_STATUS RPC_S_UNKNOWN_AUTHZ_SERVICE = 1750;
constexpr RPC_STATUS EPT_S_NOT_REGISTERED = 1753;
constexpr RPC_STATUS RPC_S_CANNOT_SUPPORT = 1764;
constexpr RPC_STATUS RPC_S_NO_CONTEXT_AVAILABLE = 1765;
constexpr RPC_STATUS RPC_X_NO_MORE_ENTRIES = 1772;
constexpr RPC_STATUS RPC_X_SS_IN_NULL_CONTEXT = 1775;
constexpr RPC_STATUS RPC_X_NULL_REF_POINTER = 1780;
constexpr RPC_STATUS RPC_X_BAD_STUB_DATA = 1783;
constexpr RPC_STATUS RPC_S_CALL_IN_PROGRESS = 1791;
constexpr RPC_STATUS RPC_S_CALL_CANCELLED = 1818;
constexpr RPC_STATUS RPC_S_SEC_PKG_ERROR = 1825;
constexpr RPC_STATUS RPC_S_INVALID_ASYNC_HANDLE = 1914;

constexpr unsigned RPC_IF_AUTOLISTEN = 0x0001;
constexpr unsigned long RPC_C_OPT_CALL_TIMEOUT = 12;
constexpr unsigned RPC_C_LISTEN_MAX_CALLS_DEFAULT = 1234;
constexpr unsigned RPC_C_PROTSEQ_MAX_REQS_DEFAULT = 10;
constexpr unsigned RPC_C_EP_ALL_ELTS = 0;
constexpr unsigned RPC_C_EP_MATCH_BY_IF = 1;
constexpr unsigned RPC_C_VERS_ALL = 1;

// Authentication of a binding (RpcBindingSetAuthInfoExA). Over "ncalrpc" the caller is always known to the
// server from the socket, whatever a client asks for here.
constexpr unsigned long RPC_C_AUTHN_LEVEL_DEFAULT = 0;
constexpr unsigned long RPC_C_AUTHN_LEVEL_PKT_PRIVACY = 6;
constexpr unsigned long RPC_C_AUTHN_NONE = 0;
constexpr unsigned long RPC_C_AUTHN_WINNT = 10;
constexpr unsigned long RPC_C_AUTHN_DEFAULT = 0xFFFFFFFF;
constexpr unsigned long RPC_C_AUTHZ_NONE = 0;
constexpr unsigned long RPC_C_AUTHZ_NAME = 1;
constexpr unsigned long RPC_C_SECURITY_QOS_VERSION = 1;
constexpr unsigned long RPC_C_SECURITY_QOS_VERSION_3 = 3;
constexpr unsigned long RPC_C_QOS_CAPABILITIES_DEFAULT = 0;
constexpr unsigned long RPC_C_QOS_CAPABILITIES_MUTUAL_AUTH = 0x1;
constexpr unsigned long RPC_C_QOS_IDENTITY_STATIC = 0;
constexpr unsigned long RPC_C_QOS_IDENTITY_DYNAMIC = 1;
constexpr unsigned long RPC_C_IMP_LEVEL_DEFAULT = 0;
constexpr unsigned long RPC_C_IMP_LEVEL_IDENTIFY = 2;
constexpr unsigned long RPC_C_IMP_LEVEL_DELEGATE = 4;

struct RPC_SECURITY_QOS {
  unsigned long Version;
  unsigned long Capabilities;
  unsigned long IdentityTracking;
  unsigned long ImpersonationType;
};

// The third version of the record: with mutual authentication, `Sid` names the account the server must run as.
struct RPC_SECURITY_QOS_V3_W {
  unsigned long Version;
  unsigned long Capabilities;
  unsigned long IdentityTracking;
  unsigned long ImpersonationType;
  unsigned long AdditionalSecurityInfoType;
  union {
    void* HttpCredentials;
  } u;
  void* Sid;
};
using RPC_SECURITY_QOS_V3 = RPC_SECURITY_QOS_V3_W;

struct RPC_VERSION {
  USHORT MajorVersion;
  USHORT MinorVersion;
};

struct RPC_SYNTAX_IDENTIFIER {
  GUID SyntaxGUID;
  RPC_VERSION SyntaxVersion;
};

struct RPC_IF_ID {
  UUID Uuid;
  USHORT VersMajor;
  USHORT VersMinor;
};

// One call as the server stub sees it. `Buffer` holds the arguments; the stub answers with
// `plx::platform::rpc::reply` (or, for an asynchronous procedure, through `begin_async_reply`).
struct RPC_MESSAGE {
  RPC_BINDING_HANDLE Handle;  // the server binding of the call
  const unsigned char* Buffer;
  unsigned BufferLength;
  unsigned ProcNum;
  const struct RPC_SERVER_INTERFACE* RpcInterfaceInformation;
  void* ManagerEpv;  // the manager entry points chosen by the object's type
  void* ReservedForRuntime;
};
using PRPC_MESSAGE = RPC_MESSAGE*;

using RPC_DISPATCH_FUNCTION = void (*)(PRPC_MESSAGE message);
struct RPC_DISPATCH_TABLE {
  unsigned DispatchTableCount;
  const RPC_DISPATCH_FUNCTION* DispatchTable;
  LONG_PTR Reserved;
};

struct RPC_SERVER_INTERFACE {
  unsigned Length;
  RPC_SYNTAX_IDENTIFIER InterfaceId;
  RPC_SYNTAX_IDENTIFIER TransferSyntax;
  const RPC_DISPATCH_TABLE* DispatchTable;
  unsigned RpcProtseqEndpointCount;
  void* RpcProtseqEndpoint;
  void* DefaultManagerEpv;
  const void* InterpreterInfo;
  unsigned Flags;
};

struct RPC_CLIENT_INTERFACE {
  unsigned Length;
  RPC_SYNTAX_IDENTIFIER InterfaceId;
  RPC_SYNTAX_IDENTIFIER TransferSyntax;
  const RPC_DISPATCH_TABLE* DispatchTable;
  unsigned RpcProtseqEndpointCount;
  void* RpcProtseqEndpoint;
  ULONG_PTR Reserved;
  const void* InterpreterInfo;
  unsigned Flags;
};

struct RPC_BINDING_VECTOR {
  ULONG Count;
  RPC_BINDING_HANDLE BindingH[1];
};

struct UUID_VECTOR {
  ULONG Count;
  UUID* Uuid[1];
};

using RPC_EP_INQ_HANDLE = void*;
using RPC_IF_CALLBACK_FN = RPC_STATUS (*)(RPC_IF_HANDLE interface_handle, void* context);
using RPC_MGR_EPV = void;

enum RPC_NOTIFICATION_TYPES : int {
  RpcNotificationTypeNone = 0,
  RpcNotificationTypeEvent = 1,
};

enum RPC_ASYNC_EVENT : int {
  RpcCallComplete = 0,
};

struct RPC_ASYNC_STATE {
  unsigned Size;
  ULONG Signature;
  LONG Lock;
  ULONG Flags;
  void* StubInfo;
  void* UserInfo;
  void* RuntimeInfo;
  RPC_ASYNC_EVENT Event;
  RPC_NOTIFICATION_TYPES NotificationType;
  union {
    HANDLE hEvent;
    void* Reserved;
  } u;
  LONG_PTR Reserved[4];
};
using PRPC_ASYNC_STATE = RPC_ASYNC_STATE*;

// UUIDs: random, version 4. Texts are the lower-case 36-character form without braces.
RPC_STATUS WINAPI UuidCreate(UUID* uuid);
RPC_STATUS WINAPI UuidToStringW(const UUID* uuid, RPC_WSTR* text);
// A null text gives the nil UUID.
RPC_STATUS WINAPI UuidFromStringW(RPC_WSTR text, UUID* uuid);
RPC_STATUS WINAPI RpcStringFreeW(RPC_WSTR* text);

// "[object@]protseq:[address][[endpoint[,options]]]"; any of the parts may be null.
RPC_STATUS WINAPI RpcStringBindingComposeW(RPC_WSTR object_uuid, RPC_WSTR protseq, RPC_WSTR network_address,
                                           RPC_WSTR endpoint, RPC_WSTR options, RPC_WSTR* string_binding);
// Each output may be null; those that are not receive a runtime string (an empty one for an absent part).
RPC_STATUS WINAPI RpcStringBindingParseW(RPC_WSTR string_binding, RPC_WSTR* object_uuid, RPC_WSTR* protseq,
                                         RPC_WSTR* network_address, RPC_WSTR* endpoint, RPC_WSTR* options);
// Without an endpoint the binding is partial: its first call finds the endpoint in the endpoint mapper by the
// call's interface (the first live registration of that UUID and major version with a minor version at least
// the caller's, and the binding's object UUID unless that is nil) and keeps it; EPT_S_NOT_REGISTERED when
// none is registered.
RPC_STATUS WINAPI RpcBindingFromStringBindingW(RPC_WSTR string_binding, RPC_BINDING_HANDLE* binding);
// The narrow forms: texts in the system's narrow code page (ASCII in every binding the system makes).
RPC_STATUS WINAPI RpcStringBindingComposeA(RPC_CSTR object_uuid, RPC_CSTR protseq, RPC_CSTR network_address,
                                           RPC_CSTR endpoint, RPC_CSTR options, RPC_CSTR* string_binding);
RPC_STATUS WINAPI RpcBindingFromStringBindingA(RPC_CSTR string_binding, RPC_BINDING_HANDLE* binding);
RPC_STATUS WINAPI RpcStringFreeA(RPC_CSTR* text);
// Records the binding's authentication; RPC_S_INVALID_BINDING for no client binding, RPC_S_UNKNOWN_AUTHN_LEVEL
// above RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_S_UNKNOWN_AUTHN_SERVICE for a service other than none, NTLM or the
// default, RPC_S_UNKNOWN_AUTHZ_SERVICE above RPC_C_AUTHZ_NAME, RPC_S_INVALID_ARG for a QOS record of a version
// other than 1 and 3, an impersonation level above delegate, or mutual authentication without a V3 record
// whose `Sid` is valid. Identities (`identity`) are not supported: not null gives RPC_S_INVALID_ARG.
// With mutual authentication (RPC_SECURITY_QOS_V3 cast to the QOS pointer) a call through the binding, or
// through a context handle opened by one, reaches only a server process whose token user is `Sid` (the
// socket's peer, looked up in the machine's process table) and otherwise fails with RPC_S_SEC_PKG_ERROR
// before anything is sent. Setting the authentication again without it drops the requirement.
RPC_STATUS WINAPI RpcBindingSetAuthInfoExA(RPC_BINDING_HANDLE binding, RPC_CSTR server_principal,
                                           unsigned long authn_level, unsigned long authn_service, void* identity,
                                           unsigned long authz_service, RPC_SECURITY_QOS* qos);
RPC_STATUS WINAPI RpcBindingSetAuthInfoExW(RPC_BINDING_HANDLE binding, RPC_WSTR server_principal,
                                           unsigned long authn_level, unsigned long authn_service, void* identity,
                                           unsigned long authz_service, RPC_SECURITY_QOS* qos);
// For the server binding of a call: the object UUID and endpoint through which the call arrived.
RPC_STATUS WINAPI RpcBindingToStringBindingW(RPC_BINDING_HANDLE binding, RPC_WSTR* string_binding);
RPC_STATUS WINAPI RpcBindingFree(RPC_BINDING_HANDLE* binding);
// Binding options are for ncacn_* bindings only: every binding here is ncalrpc, so any option answers
// RPC_S_CANNOT_SUPPORT and changes nothing (RPC_S_INVALID_BINDING for no client binding). Local calls know no
// call time-out: a call that must be bounded is made asynchronous and waited for with its bound.
RPC_STATUS WINAPI RpcBindingSetOption(RPC_BINDING_HANDLE binding, unsigned long option, ULONG_PTR value);
// Local RPC has no cancel of synchronous calls: a call the thread is making goes on as if never cancelled.
// RPC_S_ACCESS_DENIED for a thread handle without THREAD_SET_CONTEXT, RPC_S_INVALID_ARG for no thread
// handle, else RPC_S_OK (whether or not the thread is in a call). RpcAsyncCancelCall cancels a local call.
RPC_STATUS WINAPI RpcCancelThreadEx(void* thread, long timeout_seconds);
// The binding of a client's context handle (owned by the handle: never freed by the caller).
RPC_STATUS WINAPI RpcSsGetContextBinding(void* context_handle, RPC_BINDING_HANDLE* binding);
RPC_STATUS WINAPI RpcIfInqId(RPC_IF_HANDLE interface_handle, RPC_IF_ID* id);

// Listens on the endpoint for the life of the process. RPC_S_DUPLICATE_ENDPOINT when a live process of the
// machine (this one included) serves the name; the socket of a process that ended is taken over.
RPC_STATUS WINAPI RpcServerUseProtseqEpW(RPC_WSTR protseq, unsigned max_calls, RPC_WSTR endpoint,
                                         void* security_descriptor);
// `manager_type` null or nil: the entry points of objects without a type. `manager_epv` null: the
// interface's default entry points.
RPC_STATUS WINAPI RpcServerRegisterIf2(RPC_IF_HANDLE interface_handle, UUID* manager_type, RPC_MGR_EPV* manager_epv,
                                       unsigned flags, unsigned max_calls, unsigned max_rpc_size,
                                       RPC_IF_CALLBACK_FN* callback);
// `manager_type` null: every manager of the interface. New calls no longer reach it; the function returns
// once every call of the interface in progress (on the removed managers) has completed, so a routine that
// unregisters its own interface waits for itself forever. With `rundown_context_handles` the rundown routine
// then runs for every context handle still open on the interface.
RPC_STATUS WINAPI RpcServerUnregisterIfEx(RPC_IF_HANDLE interface_handle, UUID* manager_type,
                                          int rundown_context_handles);
// `type` null or nil takes the object's type away.
RPC_STATUS WINAPI RpcObjectSetType(UUID* object, UUID* type);

// Caller identity, for the binding of the current call (null: the calling thread's call).
RPC_STATUS WINAPI I_RpcBindingInqLocalClientPID(RPC_BINDING_HANDLE binding, ULONG* pid);
// Client side: the process that serves the endpoint of a client binding with an endpoint, as its connection
// learns it; RPC_S_INVALID_BINDING for another binding or a partial one, RPC_S_SERVER_UNAVAILABLE when nobody
// serves the endpoint.
RPC_STATUS WINAPI I_RpcBindingInqServerPID(RPC_BINDING_HANDLE binding, ULONG* pid);
RPC_STATUS WINAPI RpcImpersonateClient(RPC_BINDING_HANDLE binding);
RPC_STATUS WINAPI RpcRevertToSelf();

// The endpoint mapper: one directory of the machine shared by its processes; entries of processes that
// ended are not listed.
RPC_STATUS WINAPI RpcEpRegisterW(RPC_IF_HANDLE interface_handle, RPC_BINDING_VECTOR* bindings, UUID_VECTOR* objects,
                                 RPC_WSTR annotation);
RPC_STATUS WINAPI RpcEpUnregister(RPC_IF_HANDLE interface_handle, RPC_BINDING_VECTOR* bindings, UUID_VECTOR* objects);
RPC_STATUS WINAPI RpcMgmtEpEltInqBegin(RPC_BINDING_HANDLE ep_binding, unsigned long inquiry_type, RPC_IF_ID* if_id,
                                       unsigned long vers_option, UUID* object, RPC_EP_INQ_HANDLE* context);
// Any output may be null; the binding is freed with RpcBindingFree, the annotation with RpcStringFreeW.
RPC_STATUS WINAPI RpcMgmtEpEltInqNextW(RPC_EP_INQ_HANDLE context, RPC_IF_ID* if_id, RPC_BINDING_HANDLE* binding,
                                       UUID* object, RPC_WSTR* annotation);
RPC_STATUS WINAPI RpcMgmtEpEltInqDone(RPC_EP_INQ_HANDLE* context);

// Asynchronous calls. Completion sets the state's event (RpcNotificationTypeEvent).
RPC_STATUS WINAPI RpcAsyncInitializeHandle(PRPC_ASYNC_STATE state, unsigned size);
// Client: RPC_S_ASYNC_CALL_PENDING before the reply; then the outputs are written and `reply` receives the
// procedure's 32-bit result. Server: sends the reply with `reply` as the result.
RPC_STATUS WINAPI RpcAsyncCompleteCall(PRPC_ASYNC_STATE state, void* reply);
// Client: tells the server of the cancel (RpcServerTestCancel there answers RPC_S_OK from then on). Abortive:
// the call completes at once with RPC_S_CALL_CANCELLED and a late reply is dropped; otherwise the call goes on
// until the server answers. Server: RPC_S_OK, nothing changes.
RPC_STATUS WINAPI RpcAsyncCancelCall(PRPC_ASYNC_STATE state, BOOL abort);
// Server: whether the client cancelled the call of `binding` (null: the calling thread's call): RPC_S_OK when
// it did, RPC_S_CALL_IN_PROGRESS while not, RPC_S_NO_CALL_ACTIVE for a null binding on a thread in no call,
// RPC_S_INVALID_BINDING for a binding that is no server call's.
RPC_STATUS WINAPI RpcServerTestCancel(RPC_BINDING_HANDLE binding);

// Raises the status as an exception (RaiseException); never returns.
[[noreturn]] void WINAPI RpcRaiseException(RPC_STATUS status);

namespace plx::platform {

// The RpcTryExcept block: runs `body`; 0 when it returned, else the code of the exception raised inside it
// on this thread (by the runtime or RaiseException). C++ exceptions pass through.
unsigned long rpc_try_except(const std::function<void()>& body);

namespace rpc {

// The opaque 20-byte context handle on the wire.
struct context_wire {
  std::uint8_t bytes[20]{};
  bool null() const;
};

// Arguments and results in the runtime's encoding: little-endian integers; a string or buffer is a presence
// byte (0 for a null pointer), then its count and its units; wide strings travel as UTF-16LE.
class wire_writer {
 public:
  void put_u8(std::uint8_t value);
  void put_u32(std::uint32_t value);
  void put_i32(std::int32_t value) { put_u32(static_cast<std::uint32_t>(value)); }
  void put_string(const char* text);
  void put_wstring(const wchar_t* text);
  void put_bytes(const void* bytes, std::uint32_t count);
  void put_context(const context_wire& handle);
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  void room(std::size_t more);
  std::vector<std::uint8_t> bytes_;
};

// Every read raises RPC_X_BAD_STUB_DATA when the input lacks the bytes it announces.
class wire_reader {
 public:
  wire_reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t get_u8();
  std::uint32_t get_u32();
  std::int32_t get_i32() { return static_cast<std::int32_t>(get_u32()); }
  // `malloc`ed, NUL-terminated; null for a null pointer.
  char* get_string();
  wchar_t* get_wstring();
  // `malloc`ed; null with count 0 for a null pointer.
  unsigned char* get_bytes(std::uint32_t& count);
  context_wire get_context();
  // RPC_X_BAD_STUB_DATA when bytes are left over.
  void finish() const;
  std::size_t remaining() const { return size_ - at_; }

 private:
  const std::uint8_t* take(std::size_t count);
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Client side. A context handle names the connection that opened it; calls through it use that connection.
// Once that connection has ended, a call reconnects to the endpoint of the handle's binding as a call through
// a binding handle does: a server that does not know the handle (a new process serving the name) refuses it
// with RPC_X_SS_CONTEXT_MISMATCH, and nobody listening gives RPC_S_SERVER_UNAVAILABLE.
using client_context = void*;

// One synchronous call through a binding handle; raises on failure. `reply` receives the reply's bytes.
void call(RPC_BINDING_HANDLE binding, const RPC_CLIENT_INTERFACE* interface_spec, unsigned procedure,
          const wire_writer& arguments, std::vector<std::uint8_t>& reply);
// The same through a context handle (raises RPC_X_SS_IN_NULL_CONTEXT for a null one, as does context_of).
void call_in_context(client_context context, const RPC_CLIENT_INTERFACE* interface_spec, unsigned procedure,
                     const wire_writer& arguments, std::vector<std::uint8_t>& reply);
// Starts an asynchronous call; `outputs` reads the reply after its 32-bit result when the caller completes
// the call. Raises when the call cannot be started.
void call_async(PRPC_ASYNC_STATE state, RPC_BINDING_HANDLE binding, const RPC_CLIENT_INTERFACE* interface_spec,
                unsigned procedure, const wire_writer& arguments, std::function<void(wire_reader&)> outputs);
void call_async_in_context(PRPC_ASYNC_STATE state, client_context context, const RPC_CLIENT_INTERFACE* interface_spec,
                           unsigned procedure, const wire_writer& arguments, std::function<void(wire_reader&)> outputs);
// For an asynchronous call started with RpcNotificationTypeNone, whose reply the thread waiting for it here
// reads itself while no other thread reads the connection (the reply then wakes that thread alone): waits
// until the call is done (WAIT_OBJECT_0; complete it with RpcAsyncCompleteCall), `stop` (may be null) is
// signalled (WAIT_OBJECT_0 + 1) or `timeout_ms` machine milliseconds pass (WAIT_TIMEOUT; INFINITE: none).
// A call left waiting is cancelled by its caller. WAIT_FAILED for a state of no such call.
DWORD wait_for_reply(PRPC_ASYNC_STATE state, HANDLE stop, DWORD timeout_ms);
// Makes the waits in wait_for_reply given `stop` look at it again: whoever signals a stop event that such
// waits use calls this next (the runtime does not watch the event otherwise).
void wake_reply_waits(HANDLE stop);
// The context handle opened by a call through `binding` (null for a null wire handle).
client_context take_context(RPC_BINDING_HANDLE binding, const context_wire& handle);
// Updates the client's handle after a call that passed it in and out: a null wire handle frees it.
void update_context(client_context* context, const context_wire& handle);
context_wire context_of(client_context context);
// RpcSsDestroyClientContext: frees the client's handle without telling the server.
void destroy_context(client_context* context);

// Server side.
using context_rundown = void (*)(void* value);
wire_reader arguments(PRPC_MESSAGE message);
// The synchronous reply of the call (the last call wins).
void reply(PRPC_MESSAGE message, wire_writer&& results);
// For an asynchronous procedure: the state that the manager routine completes with RpcAsyncCompleteCall
// (from any thread); `outputs` writes the outputs after the result at that moment.
PRPC_ASYNC_STATE begin_async_reply(PRPC_MESSAGE message, std::function<void(wire_writer&)> outputs);
// A new context handle of the call's interface for `value`; `rundown` runs when the client's connection
// ends or the interface is unregistered with run-down.
context_wire new_context(PRPC_MESSAGE message, void* value, context_rundown rundown);
// The value of a handle the client passed; raises RPC_X_SS_CONTEXT_MISMATCH for a handle unknown on the
// connection or opened by another interface.
void* context_value(PRPC_MESSAGE message, const context_wire& handle);
// Closes a handle (the procedure set its value to null): it is forgotten without its rundown.
void close_context(PRPC_MESSAGE message, const context_wire& handle);
// Test tooling: ends the connection of the call this server thread is running, as a broken connection
// would (its client's calls on it fail with RPC_S_CALL_FAILED); the process goes on serving.
void drop_current_connection();

}  // namespace rpc
}  // namespace plx::platform
