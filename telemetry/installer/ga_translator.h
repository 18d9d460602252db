// The installer's web-analytics translator: turns the installer's hits (events of type 1.2.x, built by
// offers/ga_installation.h) into the parameter text of a measurement-protocol hit, picks their tracking id by
// the running brand and hit kind, and samples every hit in. Third number 8 is the installation event; every
// other third number takes the screen-view parameters. docs/formats/web-analytics.md lists the keys.
//
// Threading: called on the web-analytics consumer's queue; no state changes after construction.
#pragma once

#include <string>

#include "framework/mi/implementations.h"
#include "telemetry/webanalytics/consumer/interfaces.h"

namespace plx::mervik {

// The deployment values of the translator: the tracking ids by brand and hit kind, the document hosts.
inline constexpr char kGaTrackingIdMain[] = "UA-2000001-1";
inline constexpr char kGaTrackingIdMainInstallation[] = "UA-2000001-2";
inline constexpr char kGaTrackingIdSister[] = "UA-2000002-1";
inline constexpr char kGaTrackingIdSisterInstallation[] = "UA-2000002-2";
inline constexpr char kGaDocumentHostMain[] = "setup.dorad.test";
inline constexpr char kGaDocumentHostSister[] = "setup.xal.dorad.test";

class GaTranslator final : public mi::Exportable<event_manager::google_analytics::IEventTranslator> {
 public:
  static constexpr const char* type_name = "plx::mervik::GaTranslator";

  // A fresh fallback client id and the running Windows version's "major.minor".
  GaTranslator();

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  // Divisor 1, bucket 0 for an installer hit.
  bool GetSampling(const event_manager::IEvent& event, std::int32_t& divisor, std::int32_t& bucket) override;
  bool GetTrackingId(const event_manager::IEvent& event, std::string& tracking_id) override;
  void OnNewProductIdentity(const std::shared_ptr<const event_manager::IProductIdentity>&) override {}
  void OnNewUserIdentity(std::int32_t, const std::shared_ptr<const event_manager::IUserIdentity>&) override {}
  // Empty for an event that is no installer hit or lacks a required parameter.
  std::string Translate(const event_manager::IEvent& event, const std::string& tracking_id) override;

  const std::string& fallback_client_id() const { return fallback_client_id_; }

 private:
  std::string fallback_client_id_;
  std::string os_version_;
};

// "en-US" of 1033: the locale's ISO 639 and ISO 3166 names; a part that cannot be read is left out.
std::string GaLanguageText(std::int64_t language);

}  // namespace plx::mervik
