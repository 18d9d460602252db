// The text dump of telemetry messages: one line per field, each line starting with a prefix that grows by
// " | " per level of nesting, "__null__" for an absent value. `DumpMessage` prints the messages of both
// formats; `DumpUnknownFields` prints parsed fields without a schema (a length-delimited field that parses
// as a message nested at most kMaxDumpDepth levels, deeper bytes as hex); `DumpHex` prints bytes.
//
// Threading: the printers keep no state besides the stream and run on the caller's thread.
#pragma once

#include <ostream>
#include <string>

#include "plx/framework/gpb/tolbin/dorad_analytics_sender.pb.h"
#include "telemetry/messages/ostrel/ostrel.pb.h"

namespace google::protobuf {
class UnknownFieldSet;
}

namespace plx::tolbin_client {

// Levels of nested unknown fields printed as fields; the bytes below them are printed by DumpHex.
inline constexpr int kMaxDumpDepth = 32;

void DumpMessage(std::ostream& out, const std::string& prefix, const tolbin_data::proto::Record& record);
void DumpMessage(std::ostream& out, const std::string& prefix, const tolbin_data::proto::Connection& connection);
void DumpMessage(std::ostream& out, const std::string& prefix, const tolbin_data::proto::Event& event);
void DumpMessage(std::ostream& out, const std::string& prefix, const tolbin_data::proto::Product& product);
void DumpMessage(std::ostream& out, const std::string& prefix, const tolbin_data::proto::Identity& identity);

void DumpMessage(std::ostream& out, const std::string& prefix, const ostrel::proto::InternalRecordWin& record);
void DumpMessage(std::ostream& out, const std::string& prefix, const ostrel::proto::Identity& identity);
void DumpMessage(std::ostream& out, const std::string& prefix, const ostrel::proto::Product& product);
void DumpMessage(std::ostream& out, const std::string& prefix, const ostrel::proto::Platform& platform);
void DumpMessage(std::ostream& out, const std::string& prefix, const ostrel::proto::Geo& geo);

void DumpUnknownFields(std::ostream& out, const std::string& prefix, const google::protobuf::UnknownFieldSet& fields);
void DumpHex(std::ostream& out, const std::string& prefix, const std::string& bytes);

// Seconds since 1970 (UTC) as the C library's ctime renders them in local time, with its line end; empty
// when the time cannot be rendered.
std::string LocalCTime(std::int64_t seconds);

// A payload's fields as the dump prints them: the bytes parsed as fields, or hex when they do not parse.
void DumpPayload(std::ostream& out, const std::string& prefix, const std::string& bytes);

}  // namespace plx::tolbin_client
