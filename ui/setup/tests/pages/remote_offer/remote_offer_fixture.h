// The remote offer page under test over the real engine and its selections (the page commands' fixture): the
// local in-product-messaging server answers the page's offer document (element 431) before the command page
// it serves for the rest, the offers hold the partner's browser (1), toolbar (3) and the maker's browser (4),
// and the page is shown without the engine thread waiting, its answer read on the GUI thread.
//
// Thread safety: the test's thread is the engine thread; the store, products and elements are read and changed
// on the GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/setup/pages/remote_offer/px_behav_remote_offer.h"
#include "ui/setup/tests/app/commands_fixture.h"

namespace plx::setup_testing {

class remote_offer_test : public commands_test {
 protected:
  // Override to answer the offer document otherwise (held, delayed); any number of GETs by default, the tests
  // count them.
  virtual testing::net::remote_offer_options offer_options() const { return any_number(); }

  // Override to answer another document as the page's offer (declared before the command page).
  virtual void declare_offer() { testing::net::serve_offer_page(ipm, offer_options()); }

  void SetUp() override {
    declare_offer();
    commands_test::SetUp();
  }
  void TearDown() override {
    ipm.release_held();
    commands_test::TearDown();
  }

  // Sets a product's offer (nothing when the offers lack it) and its "ShowInIntroTimeout".
  void offer(std::int32_t id, bool offered, bool try_offer, std::int32_t time_limit_ms = -1) {
    gui([&] {
      const auto product = store().offer_manager->GetProduct(id);
      if (!product) return;
      product->offered = offered;
      product->try_offer = try_offer;
      product->state = -1;
      if (time_limit_ms >= 0) store().offer_options[product->GetName()].show_in_intro_timeout = time_limit_ms;
    });
  }
  std::int32_t state_of(std::int32_t id) {
    std::int32_t state = -100;
    gui([&] {
      if (const auto p = store().offer_manager->GetProduct(id)) state = p->state;
    });
    return state;
  }
  bool hidden(const wchar_t* id) { return has(id, "hidden"); }

  // The GETs of the offer document so far.
  std::size_t offer_requests() const {
    std::size_t n = 0;
    for (const std::string& query : testing::net::ipm_queries(ipm))
      if (testing::net::query_value(query, "p_elm") == "431") ++n;
    return n;
  }
  // Whether the page has answered next within the GUI wait.
  bool answers_next() {
    return eventually([&] { return frame_answer() == plx::mervik::kGuiNext; });
  }
  // The offer frame's document, once one has loaded into it (null before).
  static HELEMENT offer_document() {
    HELEMENT document = nullptr;
    if (HELEMENT frame = window()->GetElementById(L"remote_offer")) HTMLayoutGetNthChild(frame, 0, &document);
    return document;
  }
  bool offer_shown() {
    bool shown = false;
    gui([&] { shown = offer_document() && !has_on_gui(L"remote_offer", "hidden"); });
    return shown;
  }
  // The element `id` of the offer document (null when none).
  static HELEMENT in_offer(const wchar_t* id) {
    return plx::ui::window::FirstSelected(offer_document(), (std::wstring(L"#") + id).c_str());
  }

 private:
  static bool has_on_gui(const wchar_t* id, const char* name) {
    LPCWSTR value = nullptr;
    HELEMENT e = window()->GetElementById(id);
    return e && HTMLayoutGetAttributeByName(e, name, &value) == HL_OK && value;
  }
};

}  // namespace plx::setup_testing
