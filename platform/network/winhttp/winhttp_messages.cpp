// The message table of "winhttp.dll": the English texts of the WinHTTP error codes, which FormatMessage gives
// with FORMAT_MESSAGE_FROM_HMODULE and that module's handle.
#include <unordered_map>

#include "platform/network/detail/winhttp_messages.h"

namespace plx::platform::detail {

namespace {

struct message {
  DWORD code;
  const wchar_t* text;
};

const message k_messages[] = {
    {12001, L"No more handles could be generated at this time."},
    {12002, L"The operation timed out"},
    {12004, L"An internal error occurred in the Microsoft Internet extensions."},
    {12005, L"The URL is invalid."},
    {12006, L"The URL does not use a recognized protocol"},
    {12007, L"The server name or address could not be resolved"},
    {12008, L"A protocol with the required capabilities was not found"},
    {12009, L"The option is invalid."},
    {12010, L"The length is incorrect for the option type"},
    {12011, L"The option value cannot be set"},
    {12012, L"Microsoft Internet Extension support has been shut down"},
    {12013, L"The user name was not allowed"},
    {12014, L"The password was not allowed"},
    {12015, L"The login request was denied"},
    {12016, L"The requested operation is invalid."},
    {12017, L"The operation has been canceled"},
    {12018, L"The supplied handle is the wrong type for the requested operation."},
    {12019, L"The handle is in the wrong state for the requested operation"},
    {12020, L"The request cannot be made on a Proxy session"},
    {12021, L"The registry value could not be found"},
    {12022, L"The registry parameter is incorrect"},
    {12023, L"Direct Internet access is not available"},
    {12024, L"No context value was supplied"},
    {12025, L"An asynchronous request could not be completed without a status callback"},
    {12026, L"The request cannot be completed because an operation is still pending"},
    {12027, L"The format of the request is invalid"},
    {12028, L"The requested item could not be found"},
    {12029, L"A connection with the server could not be established"},
    {12030, L"The connection with the server was terminated abnormally"},
    {12031, L"The connection with the server was reset"},
    {12032, L"The action must be retried"},
    {12033, L"The proxy request is invalid"},
    {12034, L"User interaction is required to complete the operation"},
    {12036, L"The handle already exists"},
    {12037, L"The date in the certificate is invalid or has expired"},
    {12038, L"The host name in the certificate is invalid or does not match"},
    {12039, L"A redirect request will change a non-secure to a secure connection"},
    {12040, L"A redirect request will change a secure to a non-secure connection"},
    {12041, L"Mixed secure and non-secure connections"},
    {12042, L"Changing to non-secure post"},
    {12043, L"Data is being posted on a non-secure connection"},
    {12044, L"A certificate is required to complete client authentication"},
    {12045, L"The certificate authority is invalid or incorrect"},
    {12046, L"Client authentication has not been correctly installed"},
    {12047, L"An error has occurred in a Wininet asynchronous thread. You may need to restart"},
    {12048, L"The protocol scheme has changed during the redirect operation"},
    {12049, L"There are operations awaiting retry"},
    {12050, L"The operation must be retried"},
    {12051, L"There are no new cache containers"},
    {12052, L"A security zone check indicates the operation must be retried"},
    {12056, L"The certificate has been revoked"},
    {12057, L"The revocation status of the certificate could not be checked"},
    {12100, L"This call cannot be made before the handle has been opened"},
    {12101, L"This call cannot be made before the request has been sent"},
    {12102, L"This call cannot be made after the request has been sent"},
    {12103, L"This call cannot be made after the handle has been opened"},
    {12150, L"The requested header was not found"},
    {12151, L"The server does not support the requested protocol level"},
    {12152, L"The server returned an invalid or unrecognized response"},
    {12153, L"The supplied HTTP header is invalid"},
    {12154, L"The request for a HTTP header is invalid"},
    {12155, L"The HTTP header already exists"},
    {12156, L"The HTTP redirect request failed"},
    {12157, L"An error occurred in the secure channel support"},
    {12160, L"The HTTP request was not redirected"},
    {12161, L"A cookie from the server must be confirmed by the user"},
    {12162, L"A cookie from the server has been declined acceptance"},
    {12163, L"The Internet connection has been lost"},
    {12164, L"The website or server indicated is unreachable"},
    {12165, L"The designated proxy server cannot be reached"},
    {12166, L"There was an error in the automatic configuration script"},
    {12167, L"The automatic configuration script could not be downloaded"},
    {12168, L"The HTTP request needs to be redirected"},
    {12169, L"The server certificate is invalid"},
    {12170, L"The server certificate has been revoked"},
    {12171, L"The request failed a security check"},
    {12172, L"Initialization of the WinHTTP support has not been completed"},
    {12175, L"A security error occurred"},
    {12176, L"The automatic configuration script is of a type that is not supported"},
    {12177, L"The automatic configuration script failed while it ran"},
    {12178, L"The automatic proxy service failed"},
    {12179, L"The certificate is not valid for the requested use"},
    {12180, L"No automatic configuration script was found for the proxy"},
    {12181, L"The response contains more headers than allowed"},
    {12182, L"The response headers are larger than allowed"},
    {12183, L"A chunk size line of the response is larger than allowed"},
    {12184, L"The response to drain was larger than allowed"},
    {12185, L"The client certificate has no private key"},
    {12186, L"The private key of the client certificate cannot be accessed"},
    {12187, L"The client certificate is not valid for the requested use"},
    {12188, L"The revocation status of the server certificate is unknown"},
    {12189, L"The server's certificate could not be verified in time"},
    {12190, L"The HTTP/2 protocol failed on this connection"},
    {12191, L"The request must be made again over HTTP/1.1"},
    {12192, L"The response contains an invalid or unsupported encoding"},
};

}  // namespace

const wchar_t* winhttp_message(DWORD code) {
  static const auto* index = [] {
    auto* m = new std::unordered_map<DWORD, const wchar_t*>;
    for (const message& e : k_messages) m->emplace(e.code, e.text);
    return m;
  }();
  auto it = index->find(code);
  return it == index->end() ? nullptr : it->second;
}

}  // namespace plx::platform::detail
