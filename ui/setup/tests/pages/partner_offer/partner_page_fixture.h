// The partner offer pages under test: the frame page test's window showing pages 11 to 13 over an offers
// store whose browser (1) and toolbar (3) products the behaviours take when the GUI starts, on a machine of a
// chosen Windows version, with the run's events recorded and an offer session id set.
//
// Thread safety: the test's thread is the engine thread; products and elements are read and changed on the
// GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/environment/os_version.h"
#include "offers/product_manager.h"
#include "telemetry/installer/events/installer_events.h"
#include "telemetry/installer/events/offer_session.h"
#include "ui/setup/tests/pages/frame_page_fixture.h"

namespace plx::setup_testing {

inline constexpr char k_offer_session[] = "partner-pages-session";

// An offer choice event as its message tells it.
struct offer_choice {
  std::uint32_t product = 0;
  std::uint32_t choice = 0;
  std::string session;
  bool operator==(const offer_choice&) const = default;
};
inline void PrintTo(const offer_choice& c, std::ostream* out) {
  *out << "{" << c.product << ", " << c.choice << ", " << c.session << "}";
}

class partner_page_test : public frame_page_test {
 protected:
  // Override for another Windows version; the products the offers hold when the GUI starts.
  virtual std::pair<DWORD, DWORD> windows_version() const { return {10, 0}; }
  virtual std::vector<std::int32_t> products() const { return {1, 3}; }

  platform::machine_profile profile() const override {
    platform::machine_profile p = frame_page_test::profile();
    const auto [major, minor] = windows_version();
    p.major_version = major;
    p.minor_version = minor;
    if (major < 10) p.build_number = 9600;
    return p;
  }

  void SetUp() override {
    storage.edition = 1;
    storage.offer_manager = std::make_shared<plx::offering::ProductManager>();
    for (const std::int32_t id : products()) ASSERT_TRUE(storage.offer_manager->CreateProduct(id));
    plx::antivirus::events::OfferSessionId() = k_offer_session;
    // The version record of an earlier machine of this process is not this machine's.
    plx::environment::detail::forget_version_record();
    frame_page_test::SetUp();
  }
  void TearDown() override {
    frame_page_test::TearDown();
    plx::antivirus::events::OfferSessionId().clear();
    plx::environment::detail::forget_version_record();
  }

  // Product `id` (null when the store has none); change its fields on the GUI thread only.
  std::shared_ptr<plx::offering::Product> product(std::int32_t id) const { return storage.offer_manager->GetProduct(id); }
  // Sets a product's offer as the offer decision would have left it.
  void offer(std::int32_t id, bool offered, bool try_offer, std::int32_t state) {
    gui([&] {
      if (const auto p = product(id)) {
        p->offered = offered;
        p->try_offer = try_offer;
        p->state = state;
      }
    });
  }
  std::int32_t state_of(std::int32_t id) {
    std::int32_t state = -100;
    gui([&] {
      if (const auto p = product(id)) state = p->state;
    });
    return state;
  }
  bool checked(const wchar_t* id) {
    bool on = false;
    gui([&] {
      UINT bits = 0;
      if (HELEMENT e = window()->GetElementById(id); e && HTMLayoutGetElementState(e, &bits) == HL_OK)
        on = (bits & STATE_CHECKED) != 0;
    });
    return on;
  }
  bool hidden(const wchar_t* id) { return has(id, "hidden"); }

  // Every offer choice event (1.13.3) of the run so far, in order.
  std::vector<offer_choice> choice_events() {
    std::vector<offer_choice> found;
    for (const auto& event : all_gui_events()) {
      const plx::event_manager::EventType type = event->GetType();
      if (type.first != 1 || type.second != 13 || type.third != 3) continue;
      plx::antivirus::events::Offers message;
      EXPECT_TRUE(message.ParseFromArray(event->GetData().data(), static_cast<int>(event->GetData().size())));
      found.push_back({message.product_id(), message.offer_result(), message.offer_run_id()});
    }
    return found;
  }
};

}  // namespace plx::setup_testing
