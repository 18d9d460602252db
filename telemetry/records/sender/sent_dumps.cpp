// Dumps of what the sender delivered, for diagnosis: the request body before gzip and a text rendering of
// request and reply, in the "Dumps" folder of the storage folder.
#include <exception>

#include "base/random/random.h"
#include "framework/strings/conversions.h"
#include "telemetry/client/client_log.h"
#include "telemetry/records/sender/record_sender.h"
#include "telemetry/records/store/record_files.h"

namespace plx::tolbin_client {

void RecordSender::DumpSentData(const RecordPtr& record, const Bytes& body, const net::HttpResponse& response,
                                const Bytes& reply) {
  if (storage_folder_.empty()) {
    ClientLog().warning() << "Storage path was not set so dumps cannot be stored.";
    return;
  }
  // The collector has the record: a failing dump must not make it be sent again.
  try {
    const std::wstring status = response.statusCode == 200 ? L"OK" : std::to_wstring(response.statusCode);
    GUID guid{};
    const std::wstring name =
        status + L"-" + record->GetTypeName() + L"-" + strings::to_wide_utf8(crypto::FormatGuid(crypto::create_guid(guid)));
    const std::wstring folder = storage_folder_ + L"\\Dumps";
    WriteWholeFile(folder, name, body);
    if (text_dump_) record->WriteDump(folder + L"\\" + name + L".txt", body, response, reply);
  } catch (const std::exception& e) {
    ClientLog().warning() << "plx::tolbin_client::RecordSender::DumpSentData failed: " << e.what();
  }
}

}  // namespace plx::tolbin_client
