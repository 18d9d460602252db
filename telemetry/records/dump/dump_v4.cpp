// The printers of format 3's messages (see message_dump.h).
#include <google/protobuf/unknown_field_set.h>

#include "telemetry/records/dump/dump_lines.h"
#include "telemetry/records/dump/message_dump.h"

namespace plx::tolbin_client {

using namespace dump_lines;

namespace {

namespace v4 = ostrel::proto;

void Print(std::ostream& out, const std::string& prefix, const v4::Event& e) {
  Scalar(out, prefix, "type: ", e.has_type(), e.type());
  Scalar(out, prefix, "subtype: ", e.has_subtype(), e.subtype());
  Scalar(out, prefix, "time: ", e.has_time(), e.time());
}

void Print(std::ostream& out, const std::string& prefix, const v4::Installation& i) {
  Scalar(out, prefix, "aiid: ", i.has_aiid(), i.aiid());
  Scalar(out, prefix, "time: ", i.has_time(), i.time());
  Scalar(out, prefix, "action: ", i.has_action(), i.action());
}

void Print(std::ostream& out, const std::string& prefix, const v4::Corvil& c) {
  Scalar(out, prefix, "id: ", c.has_id(), c.id());
  Scalar(out, prefix, "name: ", c.has_name(), c.name());
  Scalar(out, prefix, "version: ", c.has_version(), c.version());
}

void Print(std::ostream& out, const std::string& prefix, const v4::Browser& b) {
  Scalar(out, prefix, "type: ", b.has_type(), b.type());
  Scalar(out, prefix, "version: ", b.has_version(), b.version());
  Scalar(out, prefix, "lang: ", b.has_lang(), b.lang());
}

void Print(std::ostream& out, const std::string& prefix, const v4::ABTest& a) { Strings(out, prefix, "test", a.test()); }

void Print(std::ostream& out, const std::string& prefix, const v4::SMB& s) {
  Scalar(out, prefix, "managed_state: ", s.has_managed_state(), s.managed_state());
}

void Print(std::ostream& out, const std::string& prefix, const v4::Migration& m) {
  Scalar(out, prefix, "migrid: ", m.has_migrid(), m.migrid());
  Scalar(out, prefix, "brcm2qnd_migrated: ", m.has_brcm2qnd_migrated(), m.brcm2qnd_migrated());
}

void Print(std::ostream& out, const std::string& prefix, const v4::ModuleDetails& m) {
  Scalar(out, prefix, "application_module: ", m.has_application_module(), m.application_module());
  Scalar(out, prefix, "kyrning_skup: ", m.has_kyrning_skup(), m.kyrning_skup());
}

template <class Message>
void Print(std::ostream& out, const std::string& prefix, const Message& m) {
  DumpMessage(out, prefix, m);
}

const auto kPrint = [](std::ostream& out, const std::string& prefix, const auto& m) { Print(out, prefix, m); };

}  // namespace

void DumpMessage(std::ostream& out, const std::string& prefix, const v4::InternalRecordWin& r) {
  Sub(out, prefix, "event", r.has_event(), r.event(), kPrint);
  Sub(out, prefix, "identity", r.has_identity(), r.identity(), kPrint);
  Sub(out, prefix, "product", r.has_product(), r.product(), kPrint);
  Sub(out, prefix, "platform", r.has_platform(), r.platform(), kPrint);
  Sub(out, prefix, "installation", r.has_installation(), r.installation(), kPrint);
  Sub(out, prefix, "corvil", r.has_corvil(), r.corvil(), kPrint);
  Sub(out, prefix, "geo", r.has_geo(), r.geo(), kPrint);
  Sub(out, prefix, "browser", r.has_browser(), r.browser(), kPrint);
  Sub(out, prefix, "ab_test", r.has_ab_test(), r.ab_test(), kPrint);
  Sub(out, prefix, "smb", r.has_smb(), r.smb(), kPrint);
  Sub(out, prefix, "migration", r.has_migration(), r.migration(), kPrint);
  if (!r.has_placeholder()) {
    out << prefix << "placeholder: __null__\n";
  } else {
    out << prefix << "placeholder\n";
    google::protobuf::UnknownFieldSet fields;
    fields.ParseFromString(r.placeholder().unknown_fields());
    DumpUnknownFields(out, prefix + " | ", fields);
  }
}

void DumpMessage(std::ostream& out, const std::string& prefix, const v4::Identity& i) {
  Scalar(out, prefix, "guid: ", i.has_guid(), i.guid());
  Scalar(out, prefix, "hwid: ", i.has_hwid(), i.hwid());
  Scalar(out, prefix, "uuid: ", i.has_uuid(), i.uuid());
  Scalar(out, prefix, "be_application_id: ", i.has_be_application_id(), i.be_application_id());
  Scalar(out, prefix, "endpoint_id: ", i.has_endpoint_id(), i.endpoint_id());
  Scalar(out, prefix, "fingerprint: ", i.has_fingerprint(), i.fingerprint());
  Strings(out, prefix, "account_ids", i.account_ids());
}

void DumpMessage(std::ostream& out, const std::string& prefix, const v4::Product& p) {
  Scalar(out, prefix, "id: ", p.has_id(), p.id());
  Scalar(out, prefix, "edition: ", p.has_edition(), p.edition());
  Scalar(out, prefix, "mode: ", p.has_mode(), p.mode());
  Scalar(out, prefix, "state: ", p.has_state(), p.state());
  Scalar(out, prefix, "lang: ", p.has_lang(), p.lang());
  Scalar(out, prefix, "version_app: ", p.has_version_app(), p.version_app());
  Scalar(out, prefix, "version_gui: ", p.has_version_gui(), p.version_gui());
  Scalar(out, prefix, "build: ", p.has_build(), p.build());
  Scalar(out, prefix, "partner_id: ", p.has_partner_id(), p.partner_id());
  Scalar(out, prefix, "deal: ", p.has_deal(), p.deal());
  Scalar(out, prefix, "frontend_env: ", p.has_frontend_env(), p.frontend_env());
  Scalar(out, prefix, "backend_env: ", p.has_backend_env(), p.backend_env());
  Scalar(out, prefix, "ipm_product: ", p.has_ipm_product(), p.ipm_product());
  Scalar(out, prefix, "tenant_id: ", p.has_tenant_id(), p.tenant_id());
  Scalar(out, prefix, "repo_id: ", p.has_repo_id(), p.repo_id());
  Scalar(out, prefix, "internal_build: ", p.has_internal_build(), p.internal_build());
  // The dump keeps internal_name before policy_skup, against their field numbers.
  Scalar(out, prefix, "internal_name: ", p.has_internal_name(), p.internal_name());
  Scalar(out, prefix, "policy_skup: ", p.has_policy_skup(), p.policy_skup());
  Scalar(out, prefix, "sender_application_module: ", p.has_sender_application_module(),
         p.sender_application_module());
  for (int i = 0; i < p.modules_size(); ++i) {
    out << prefix << "modules[" << i << "]\n";
    Print(out, prefix + " | ", p.modules(i));
  }
}

void DumpMessage(std::ostream& out, const std::string& prefix, const v4::Platform& p) {
  Scalar(out, prefix, "os: ", p.has_os(), p.os());
  Scalar(out, prefix, "version: ", p.has_version(), p.version());
  Scalar(out, prefix, "build: ", p.has_build(), p.build());
  Scalar(out, prefix, "ubr: ", p.has_ubr(), p.ubr());
  Scalar(out, prefix, "architecture: ", p.has_architecture(), p.architecture());
  Scalar(out, prefix, "score: ", p.has_score(), p.score());
  Scalar(out, prefix, "lang: ", p.has_lang(), p.lang());
  Scalar(out, prefix, "time_zone: ", p.has_time_zone(), p.time_zone());
}

void DumpMessage(std::ostream& out, const std::string& prefix, const v4::Geo& g) {
  static const char digits[] = "0123456789abcdef";
  out << prefix << "ip:";
  if (!g.has_ip()) {
    out << "__null__";
  } else {
    for (const char c : g.ip()) {
      const auto b = static_cast<unsigned char>(c);
      out << ' ' << digits[b >> 4] << digits[b & 15];
    }
  }
  out << "\n";
}

}  // namespace plx::tolbin_client
