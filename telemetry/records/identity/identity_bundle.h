// The identity bundle of a registered product: the ready-made identity, product and context messages of
// both record formats, built once from the product's `ITolbinProductIdentity`. The v3 format copies its
// product and identity into each record; the v4 format copies the messages each event's mask selects.
//
// Threading: the messages are never changed once built (a change makes a new message and replaces the
// pointer), so bundles are shared between threads without locks; owners lock their own state to replace one.
#pragma once

#include <memory>
#include <string>

#include "plx/framework/gpb/tolbin/dorad_analytics_sender.pb.h"
#include "telemetry/client/identities.h"
#include "telemetry/messages/ostrel/ostrel.pb.h"

namespace plx::tolbin_client {

struct IdentityBundle {
  std::shared_ptr<const tolbin_data::proto::Product> v3_product;
  std::shared_ptr<const tolbin_data::proto::Identity> v3_identity;
  std::shared_ptr<const ostrel::proto::Product> v4_product;
  std::shared_ptr<const ostrel::proto::Identity> v4_identity;
  std::shared_ptr<const ostrel::proto::Installation> installation;
  std::shared_ptr<const ostrel::proto::Corvil> corvil;
  std::shared_ptr<const ostrel::proto::Browser> browser;
  std::shared_ptr<const ostrel::proto::ABTest> ab_test;
  std::shared_ptr<const ostrel::proto::SMB> smb;
  std::shared_ptr<const ostrel::proto::Migration> migration;
  std::shared_ptr<const ostrel::proto::Settings> settings;
};

IdentityBundle BuildIdentityBundle(const ITolbinProductIdentity& identity);

// Member by member: both empty, or both present with the same serialized bytes.
bool operator==(const IdentityBundle& a, const IdentityBundle& b);

// Writes the user's ids (UTF-8; an empty text leaves its field unset) into copies of both identities;
// false when there is no v3 identity or it holds these ids already.
bool WriteUserIds(IdentityBundle& bundle, const std::string& uuid, const std::string& be_application_id);

}  // namespace plx::tolbin_client
