#include "telemetry/records/dump/dump_file.h"

#include "framework/strings/conversions.h"
#include "platform/windows.h"

namespace plx::tolbin_client {

void WriteDumpTrailer(std::ostream& out, const net::HttpResponse& response) {
  out << "---------------\n";
  out << "URL: " << (response.request ? response.request->url.GetOrigin() : std::string()) << "\n";
  out << "IP: " << (response.request ? strings::to_narrow_utf8(response.request->serverAddress) : std::string())
      << "\n";
  out << "Status: " << response.statusCode << "\n";
}

void WriteDumpFile(const std::wstring& path, const std::string& text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  if (!text.empty()) WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace plx::tolbin_client
