// The printers of format 1's messages (see message_dump.h).
#include "telemetry/records/dump/message_dump.h"

#include "telemetry/records/dump/dump_lines.h"

namespace plx::tolbin_client {

using namespace dump_lines;

void DumpMessage(std::ostream& out, const std::string& prefix, const tolbin_data::proto::Record& r) {
  Sub(out, prefix, "connection", r.has_connection(), r.connection(),
      [](auto& o, const auto& p, const auto& m) { DumpMessage(o, p, m); });
  Scalar(out, prefix, "proto_version: ", r.has_proto_version(), r.proto_version());
  for (int i = 0; i < r.event_size(); ++i) {
    out << prefix << "event[" << i << "]\n";
    DumpMessage(out, prefix + " | ", r.event(i));
  }
  Sub(out, prefix, "product", r.has_product(), r.product(),
      [](auto& o, const auto& p, const auto& m) { DumpMessage(o, p, m); });
  Sub(out, prefix, "identity", r.has_identity(), r.identity(),
      [](auto& o, const auto& p, const auto& m) { DumpMessage(o, p, m); });
}

void DumpMessage(std::ostream& out, const std::string& prefix, const tolbin_data::proto::Connection& c) {
  if (c.has_ip()) {
    out << prefix << "IP: ";
    for (std::size_t i = 0; i < c.ip().size(); ++i) {
      out << (i ? "." : "") << static_cast<unsigned>(static_cast<unsigned char>(c.ip()[i]));
    }
    out << "\n";
  }
  if (c.has_ip6()) {
    out << prefix << "IPv6: " << std::hex;
    for (std::size_t i = 0; i < c.ip6().size(); i += 2) {
      unsigned pair = static_cast<unsigned char>(c.ip6()[i]) << 8;
      if (i + 1 < c.ip6().size()) pair |= static_cast<unsigned char>(c.ip6()[i + 1]);
      out << (i ? ":" : "") << pair;
    }
    out << std::dec << "\n";
  }
  if (c.has_send_time()) {
    const std::string text = LocalCTime(c.send_time());
    if (text.empty()) {
      out << "\n";
    } else {
      out << prefix << "Send time (converted to local time): " << text;
    }
  }
}

void DumpMessage(std::ostream& out, const std::string& prefix, const tolbin_data::proto::Event& e) {
  out << prefix << "type: ";
  for (int i = 0; i < e.type_size(); ++i) out << (i ? "." : "") << e.type(i);
  out << "\n";
  const std::string time = LocalCTime(e.time());
  out << prefix << "time: " << (time.empty() ? "\n" : time);
  if (e.params_size() == 0) {
    out << prefix << "params: __null__\n";
  } else {
    out << prefix << "params\n";
    for (const auto& param : e.params()) {
      out << prefix << " | " << param.key() << ": ";
      if (param.has_value()) {
        out << '"' << param.value() << '"';
      } else if (param.has_num_value()) {
        out << param.num_value() << " (0x" << std::hex << param.num_value() << std::dec << ")";
      }
      out << "\n";
    }
  }
  if (!e.has_blob()) {
    out << prefix << "blob: __null__\n";
  } else {
    out << prefix << "blob\n";
    DumpPayload(out, prefix + " | ", e.blob());
  }
}

void DumpMessage(std::ostream& out, const std::string& prefix, const tolbin_data::proto::Product& p) {
  Scalar(out, prefix, "code: ", p.has_code(), p.code());
  Scalar(out, prefix, "variant: ", p.has_variant(), p.variant());
  Scalar(out, prefix, "version: ", p.has_version(), p.version());
  Scalar(out, prefix, "internal_version: ", p.has_internal_version(), p.internal_version());
  Scalar(out, prefix, "build_variant: ", p.has_build_variant(), p.build_variant());
  Scalar(out, prefix, "partner_id: ", p.has_partner_id(), p.partner_id());
  Scalar(out, prefix, "platform: ", p.has_platform(), p.platform());
  Scalar(out, prefix, "architecture: ", p.has_architecture(), p.architecture());
  Scalar(out, prefix, "platform_version: ", p.has_platform_version(), p.platform_version());
  Scalar(out, prefix, "backend_environment: ", p.has_backend_environment(), p.backend_environment());
  Scalar(out, prefix, "tolbin_client_version: ", p.has_tolbin_client_version(), p.tolbin_client_version());
  Scalar(out, prefix, "product_language: ", p.has_product_language(), p.product_language());
  Scalar(out, prefix, "tenant_id: ", p.has_tenant_id(), p.tenant_id());
  Scalar(out, prefix, "repo_id: ", p.has_repo_id(), p.repo_id());
  Scalar(out, prefix, "internal_build: ", p.has_internal_build(), p.internal_build());
}

void DumpMessage(std::ostream& out, const std::string& prefix, const tolbin_data::proto::Identity& i) {
  Scalar(out, prefix, "uuid: ", i.has_uuid(), i.uuid());
  Scalar(out, prefix, "hwid: ", i.has_hwid(), i.hwid());
  Scalar(out, prefix, "guid: ", i.has_guid(), i.guid());
  Scalar(out, prefix, "vpn_name: ", i.has_vpn_name(), i.vpn_name());
  Scalar(out, prefix, "endpoint_id: ", i.has_endpoint_id(), i.endpoint_id());
  Scalar(out, prefix, "fingerprint: ", i.has_fingerprint(), i.fingerprint());
  Strings(out, prefix, "account_ids", i.account_ids());
}

}  // namespace plx::tolbin_client
